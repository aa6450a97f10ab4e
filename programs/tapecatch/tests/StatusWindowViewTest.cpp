// The status window's Qt view (offscreen, or a real display under xvfb-run): the widgets follow the form,
// Stop reaches the engine, the log shows its newest line, a close waits for the writes, and the window's
// picture at the default and a 1.5 times larger font, with what is cut or overlaps.
#include "FakeCollector.h"

#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "platform/QtLoop.h"
#include "programs/tapecatch/fTapecatchUIWindow.h"
#include "testing/ThreadState.h"
#include "testing/fakes/FakeContractInfoProvider.h"
#include "testing/fakes/FakeRealtimeDataProvider.h"
#include "ui/common/OleColor.h"
#include "ui/common/tests/support/CaptionCheck.h"
#include "ui/common/tests/support/TestApplication.h"

#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using tapecatch::fTapecatchUI;
using tapecatch::fTapecatchUIWindow;
using tapecatchtest::FakeCollector;
using tapecatchtest::FakeTickerListener;

// Shows a real window over the form and the fake engine, and compares widget colours, texts and
// states with what the engine's events should have caused. Events go from engine to form to
// widgets, and a mouse click goes the other way. Here time is real: the tests let the event loop
// run with qWait. Qt needs its application before widgets can be made, so this wrapper creates it
// in a constructor and lets a fixture have it as its first member.
struct ApplicationFirst {
    ApplicationFirst() { uicommontest::application("tapecatch_tests"); }
};

class StatusWindowViewTest : public ::testing::Test {
protected:
    StatusWindowViewTest() {
        root = korvane::createKorvaneAPI();
        root->ServiceProviders()->add(contracts);
        root->ServiceProviders()->add(realtime);
    }
    // The body runs before the members are destroyed, so the tickers stop while the root, the
    // providers and the loop still exist.
    ~StatusWindowViewTest() override {
        for (const auto& t : tickers)
            t->StopTicker();
        realtime->readers.clear();
    }

    // A form over the engine, with listeners for these local symbols, the first `on` of them receiving data,
    // and a few lines in the log.
    std::shared_ptr<fTapecatchUI> busyForm(const std::vector<std::string>& symbols, size_t on) {
        // The form is attached before anything is raised, since it hears only the events that
        // follow.
        auto form = fTapecatchUI::create();
        form->tapecatch(engine);
        engine->connected();
        for (size_t i = 0; i < symbols.size(); ++i) {
            // Replaced for each symbol before its ticker starts, so that each contract gets its
            // own local symbol and the name fields differ.
            contracts->localSymbols = {symbols[i]};
            auto t = root->Tickers()->add(false);
            t->StartTicker(root->newContractSpecifier(symbols[i], "ES", "GLOBEX", korvane::SecTypeFuture));
            // Kept so that the destructor can stop it.
            tickers.push_back(t);
            auto l = std::make_shared<FakeTickerListener>(t->Contract());
            listeners.push_back(l);
            engine->TickerListenerAdded(std::shared_ptr<tapecatch::TickerListener>(l));
            // On a new form lights are handed out in turn, so listener i has light i. With `on` as
            // 2, lights 0 and 1 turn green and the rest keep the button colour.
            if (i < on) l->on();
        }
        engine->NotifyMessage(2104, "Market data farm connection is OK:usfuture");
        engine->Info({nullptr, 0, platform::Variant(std::string("Writing tickdata for ESM7 to /data/ESM7.tck"))});
        return form;
    }

    // Members are made in the order they are declared and destroyed in reverse, so the application
    // exists before the loop and outlives everything below it. Moving this line down would break
    // that.
    ApplicationFirst app;
    platform::QtLoop loop;
    testsupport::ThreadStateGuard threadState;
    std::shared_ptr<korvane::KorvaneAPI> root;
    std::shared_ptr<testsupport::FakeContractInfoProvider> contracts =
        std::make_shared<testsupport::FakeContractInfoProvider>("contracts");
    std::shared_ptr<testsupport::FakeRealtimeDataProvider> realtime =
        std::make_shared<testsupport::FakeRealtimeDataProvider>("realtime");
    std::vector<std::shared_ptr<korvane::Ticker>> tickers;
    std::vector<std::shared_ptr<FakeTickerListener>> listeners;
    std::shared_ptr<FakeCollector> engine = std::make_shared<FakeCollector>();
};

const std::vector<std::string> kSymbols = {"ESM7", "NQM7", "YMM7", "ZNU7", "CLN7", "GCQ7"};

TEST_F(StatusWindowViewTest, TheWidgetsFollowTheFormAndStopReachesTheEngine) {
    engine->startCollection();
    fTapecatchUIWindow window(busyForm(kSymbols, 2));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Korvane Tapecatch Version 2.5"));
    EXPECT_EQ(window.shortName(1)->text(), QStringLiteral("NQM7"));
    EXPECT_TRUE(window.shortName(1)->isReadOnly());
    EXPECT_EQ(window.light(0)->palette().color(QPalette::Base), QColor(0, 255, 0));
    // Light 2 had no signal. The form's system colour has to come out as the window's own button
    // colour, not as a fixed one.
    EXPECT_EQ(window.light(2)->palette().color(QPalette::Base), window.palette().color(QPalette::Button));
    EXPECT_EQ(window.connectionLight()->palette().color(QPalette::Base), QColor(0, 255, 0));
    engine->ConnectionClosed();
    EXPECT_EQ(window.connectionLight()->palette().color(QPalette::Base), QColor(255, 0, 0));
    EXPECT_FALSE(window.stopButton()->isEnabled());
    // Enables Stop again after the closed connection. Without it the mouse click below would land
    // on a disabled button and do nothing.
    engine->connected();

    // The log shows its newest line at the bottom.
    for (int i = 0; i < 50; ++i)
        window.form().log("line " + std::to_string(i));
    // The form's text separates lines with CR LF and begins with one. In the view each pair must
    // be a single line feed, with no stray carriage return left.
    const QString shown = window.logView()->toPlainText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("\n")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("  line 49")));
    EXPECT_FALSE(shown.contains(QLatin1Char('\r')));
    // Fifty lines overflow the view, so a scroll bar at its maximum means that the newest line is
    // in sight.
    EXPECT_EQ(window.logView()->verticalScrollBar()->value(), window.logView()->verticalScrollBar()->maximum());

    engine->calls.clear();
    // Clicks the widget instead of calling the form, to cover the connection between the two.
    QTest::mouseClick(window.stopButton(), Qt::LeftButton);
    EXPECT_EQ(engine->calls, std::vector<std::string>{"stopCollection"});
    EXPECT_FALSE(window.stopButton()->isEnabled());
    EXPECT_TRUE(window.logView()->toPlainText().endsWith(QStringLiteral("  Data collection stopped by user")));
}

TEST_F(StatusWindowViewTest, ClosingWaitsForTheWritesThenCloses) {
    engine->startCollection();
    fTapecatchUIWindow window(busyForm({"ESM7"}, 1));
    int finished = 0;
    window.onFinished([&] { ++finished; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The window has to refuse this first close and stay visible until the form reports that its
    // writes are stored.
    window.close();
    // Lets pending events run, so that a window closing too early would be caught by the next
    // check.
    QTest::qWait(20);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(engine->calls.back(), "stopCollection");
    EXPECT_EQ(finished, 0);
    engine->WritesStored();
    // The window may close in a later turn of the loop, so events are processed again before
    // looking.
    QTest::qWait(20);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(finished, 1);
}

TEST_F(StatusWindowViewTest, TheWindowAtBothFontSizes) {
    for (const double scale : {1.0, 1.5}) {
        // The check gets a maker and not a finished window, so the window is built inside it, once
        // for each scale. Four of the six tickers receive data, which puts both light colours in
        // the picture.
        const auto report = uicommontest::checkCaptions(
            [&]() -> std::unique_ptr<QWidget> {
                auto window = std::make_unique<fTapecatchUIWindow>(busyForm(kSymbols, 4));
                return window;
            },
            scale, QStringLiteral("Tapecatch"));
        EXPECT_FALSE(report.screenshot.isEmpty()) << scale;
        for (const auto& problem : report.problems)
            ADD_FAILURE() << "Tapecatch@" << scale << "x " << problem;
    }
    // The window keeps its designed size at the default font, and grows with a larger one.
    fTapecatchUIWindow window(busyForm({"ESM7"}, 0));
    // The form's 5250 by 2250 units come to 350 by 150 pixels, at 15 units to the pixel. These are
    // lower bounds, as the layout may need more room.
    EXPECT_GE(window.width(), 350);
    EXPECT_GE(window.height(), 150);
}

// On a display server (xvfb-run), the window as a real one, grabbed from the screen.
TEST_F(StatusWindowViewTest, ARealWindowOnTheScreen) {
    // Grabbing from the screen needs a real X11 display, so the test is skipped on any other
    // platform, the offscreen one included.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "no display server";
    fTapecatchUIWindow window(busyForm(kSymbols, 4));
    // Two widths right and one height down: 10,500 and 2,250 units, or 700 and 150 pixels, as
    // checked below. It is set before the window is shown, so it must hold for the first
    // appearance.
    window.form().Move(2 * window.form().Width(), window.form().Height());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Exposed doesn't mean fully painted, so the window gets a moment before its picture is taken.
    QTest::qWait(200);
    // Without a window manager the frame is a guess of Qt's: the window's own corner is near the cell's.
    EXPECT_NEAR(window.pos().x(), 700, 30);
    EXPECT_NEAR(window.pos().y(), 150, 30);
    const QPixmap picture = window.screen()->grabWindow(window.winId());
    ASSERT_FALSE(picture.isNull());
    // The variable names the folder for the picture; when it is unset or empty, "screenshots"
    // under the current folder is used.
    const QString named = qEnvironmentVariable("TK_SCREENSHOT_DIR");
    const QString dir = named.isEmpty() ? QDir::current().filePath(QStringLiteral("screenshots")) : named;
    // Also true when the folder already exists, so repeated runs pass and write the picture to the
    // same name.
    ASSERT_TRUE(QDir().mkpath(dir));
    EXPECT_TRUE(picture.save(QDir(dir).filePath(QStringLiteral("Tapecatch-window.png")), "PNG"));
}

} // namespace
