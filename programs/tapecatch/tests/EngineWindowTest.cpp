// The status window's form on the collector engine itself, through the program's adapter, fed by the fake
// workstation over a socket on 127.0.0.1 on the Qt loop: the instrument gets its light and name, its ticks
// turn the light green, the writer's notifications reach the log, and a close stops the collection and ends
// once the engine has stored what it wrote.
#include "platform/QtLoop.h"
#include "programs/tapecatch/EngineCollector.h"
#include "programs/tapecatch/fTapecatchUI.h"
#include "providers/tws/EngineRegistry.h"
#include "testing/ThreadState.h"
#include "testing/fakes/SampleWorkstation.h"
#include "ui/common/tests/support/TestApplication.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#ifndef TAPECATCH_SAMPLE
#error "TAPECATCH_SAMPLE names the sample tick file"
#endif

namespace {

namespace fs = std::filesystem;
using tapecatch::fTapecatchUI;

// Members are built in the order they are declared, so the fixture holds one of these as its first
// member. The application then exists before the loop, the form and whatever else needs it.
struct ApplicationFirst {
    ApplicationFirst() { uicommontest::application("tapecatch_tests"); }
};

class EngineWindowTest : public ::testing::Test {
protected:
    EngineWindowTest() {
        brokerlink::EngineRegistry::reset();
        // mkdtemp writes the unique suffix over the X characters in place, so the pattern has to
        // be a mutable local string. The result is copied into folder before the pattern goes
        // away.
        std::string pattern = (fs::temp_directory_path() / "tapecatch-engine-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        // The answers are set up under the workstation's mutex, and before the test body starts
        // the collection, so the first request already finds them.
        std::lock_guard lock(workstation.mutex());
        testsupport::answerAsSampleSource(workstation.core());
    }
    ~EngineWindowTest() override {
        // The form is released before the engine it shows, and both before the registry is reset.
        // The folder goes last, once this fixture no longer holds the engine that was given it as
        // output path.
        form.reset();
        engine.reset();
        brokerlink::EngineRegistry::reset();
        std::error_code ignored;
        // The overload with an error code does not throw for a file that can't be removed, which
        // matters in a destructor.
        fs::remove_all(folder, ignored);
    }
    // Polls the condition between short turns of the loop and asks once more at the end, so a
    // condition met in the last turn still counts. The limit is widened to 64 bits before it
    // becomes microseconds: 20000 gives 20,000,000.
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
        const int64_t end = loop.monotonicMicros() + int64_t(timeoutMs) * 1000;
        while (!done() && loop.monotonicMicros() < end)
            loop.runFor(5);
        return done();
    }
    bool logged(const std::string& text) const { return form->LogText.Text().find(text) != std::string::npos; }

    ApplicationFirst app;
    platform::QtLoop loop;
    testsupport::ThreadStateGuard threadState;
    testsupport::SocketWorkstation workstation{23};
    std::string folder;
    std::shared_ptr<tapecatch::Collector> engine = tapecatch::createEngineCollector();
    std::shared_ptr<fTapecatchUI> form = fTapecatchUI::create();
};

TEST_F(EngineWindowTest, TheWindowFollowsTheEngineFromItsStartToItsStop) {
    form->tapecatch(engine);
    engine->instruments({{"KX", "KXM7", "FUT", "200706", "GLOBEX", "USD", 0, ""}});
    engine->server("127.0.0.1");
    engine->port(workstation.port());
    engine->clientId("5");
    engine->writeBars(false);
    engine->outputPath(folder);
    engine->outputFormat("Korvane V4");
    engine->startCollection();

    ASSERT_TRUE(runUntil([&] { return form->ShortNameText[0].Text() == "KXM7"; })) << form->LogText.Text();
    EXPECT_EQ(form->lightsInUse(), 1);
    EXPECT_TRUE(logged("Connected ok to realtime data source")) << form->LogText.Text();
    EXPECT_EQ(form->ConnectionStatusText.BackColor(), tapecatch::ColorGreen);
    // The light is still grey here because no tick has been sent, so the green seen later must
    // come from the ticks below.
    EXPECT_EQ(form->DataLightText[0].BackColor(), uicommon::SystemColorButtonFace);

    // Ticks need a subscription to belong to, so the test waits for one. The lock lives inside the
    // condition and is free again while the loop runs.
    ASSERT_TRUE(runUntil([&] {
        std::lock_guard lock(workstation.mutex());
        return !testsupport::sampleSubscriptions(workstation.core()).empty();
    }));
    const auto ticks = testsupport::readSampleTicks(TAPECATCH_SAMPLE);
    {
        std::lock_guard lock(workstation.mutex());
        // The sample file must hold at least 20 ticks. The block ends the lock before the loop
        // runs again.
        for (size_t i = 0; i < 20; ++i)
            testsupport::sendSampleTick(workstation.core(), ticks[i]);
    }
    ASSERT_TRUE(runUntil([&] { return form->DataLightText[0].BackColor() == tapecatch::ColorGreen; }));
    ASSERT_TRUE(runUntil([&] { return logged("Writing tickdata for KXM7 to " + folder); })) << form->LogText.Text();
    EXPECT_TRUE(logged("Tickfile writer ready for KXM7")) << form->LogText.Text();

    bool closed = false;
    // Closing happens in two steps: the engine has stopped collecting as soon as this returns,
    // while the callback is awaited on the loop.
    form->close([&] { closed = true; });
    EXPECT_FALSE(engine->collecting());
    ASSERT_TRUE(runUntil([&] { return closed; }));
    EXPECT_FALSE(logged("Still writing")) << form->LogText.Text();
}

} // namespace
