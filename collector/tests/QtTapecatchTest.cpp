// The engine on the real event loop, fed by the fake workstation over a socket on 127.0.0.1, on the wall
// clock: two instruments recorded into tick files across a dropped connection.
#include "collector/tests/CollectorTestSupport.h"
#include "platform/QtLoop.h"
#include "providers/tws/EngineRegistry.h"
#include "testing/ThreadState.h"
#include "testing/fakes/FakeWorkstation.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>

namespace {

using testsupport::Fields;

// Runs the engine on a real Qt loop while the fake workstation is reached from this thread through
// its lock. The body of a test alternates between the two: runUntil lets the engine work, and
// atWorkstation scripts or inspects the other side.
class CollectorQtTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "kvtapecatch_qt_tests";
        static char* argv[] = {name, nullptr};
        // QCoreApplication keeps references to argc and argv, so they are static and outlive this
        // function.
        app = new QCoreApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app;
        app = nullptr;
    }
    CollectorQtTest() { brokerlink::EngineRegistry::reset(); }
    ~CollectorQtTest() override {
        // The recorder goes first because it holds connections to the engine's signals, and the
        // registry is reset once the engine has let go of it.
        events.reset();
        engine.reset();
        brokerlink::EngineRegistry::reset();
    }

    // Checks the condition between slices of 5 ms. The final call counts a condition that came
    // true in the last slice.
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
        const int64_t end = loop.monotonicMicros() + int64_t(timeoutMs) * 1000;
        while (!done() && loop.monotonicMicros() < end)
            loop.runFor(5);
        return done();
    }
    // Holds the workstation's lock while f runs and returns the result by value, so that nothing
    // is read after the unlock.
    template <typename F> auto atWorkstation(F f) {
        std::lock_guard lock(tws.mutex());
        return f(tws.core());
    }
    // Counts the subscriptions since the start, over all connections: two instruments give 2, and
    // 4 after one reconnection.
    size_t subscriptions() {
        return atWorkstation([](testsupport::FakeWorkstation& w) { return w.messagesWithId("1").size(); });
    }
    // A trade for the local symbol on its latest subscription.
    void trade(const std::string& local, const std::string& price, const std::string& size) {
        atWorkstation([&](testsupport::FakeWorkstation& w) {
            std::string id;
            // The last match wins, because after a reconnection the older subscription of the same
            // symbol is still in the list.
            for (const auto& m : w.messagesWithId("1"))
                if (m.at(10) == local) id = m.at(2);
            w.send({"1", "3", id, "4", price, size, "1"});
        });
        loop.runFor(20);
    }

    static QCoreApplication* app;
    platform::QtLoop loop;
    testsupport::ThreadStateGuard threadState;
    kvtapecatch::test::InformationBase base{
        {{"ESM7", "ES", "FUT", "200706", "GLOBEX"}, {"NQM7", "NQ", "FUT", "200706", "GLOBEX"}}};
    testsupport::SocketWorkstation tws{23};
    std::shared_ptr<kvtapecatch::Tapecatch> engine = kvtapecatch::createTapecatch();
    std::unique_ptr<kvtapecatch::test::EngineEvents> events;
};

QCoreApplication* CollectorQtTest::app = nullptr;

TEST_F(CollectorQtTest, TwoInstrumentsRecordOverASocketAcrossADroppedConnection) {
    atWorkstation([](testsupport::FakeWorkstation& core) {
        core.pieceSize = 9;
        // Contract requests for the two known futures get their details, and other contract
        // requests get error 200.
        core.onMessage = [](testsupport::FakeWorkstation& w, const Fields& m) {
            if (m[0] != "9") return;
            const std::string& symbol = m.at(2);
            if ((symbol == "ES" || symbol == "NQ") && m.at(4) == "200706")
                w.send({"10", "2", symbol, "FUT", "20070615", "0", "", "GLOBEX", "USD", symbol + "M7", symbol, symbol,
                        "1", "0.25", "50", "LMT,MKT,STP", "GLOBEX", "1"});
            else
                w.send({"4", "2", "-1", "200", "No security definition has been found for the request"});
        };
    });
    const std::string folder = base.db().folder() + "/ticks";
    engine->outputPath(folder);
    engine->port(tws.port());
    engine->connectionRetryIntervalSecs(1);
    engine->instruments({{"ES", "ESM7", "FUT", "200706", "GLOBEX", "USD", 0, ""},
                         {"NQ", "NQM7", "FUT", "200706", "GLOBEX", "USD", 0, ""}});
    // The recorder is attached before the start, so that events raised during startCollection are
    // not lost.
    events = std::make_unique<kvtapecatch::test::EngineEvents>(*engine);
    engine->startCollection();
    // Two instruments with two bar lengths each make the four timeframes.
    ASSERT_TRUE(runUntil([&] { return subscriptions() == 2 && events->starting("TimeframeAdded").size() == 4; }))
        << ::testing::PrintToString(events->lines);
    trade("ESM7", "1500.25", "1");
    trade("NQM7", "1800.50", "2");

    // Cleared so that the comparison below sees the reconnection alone. Being exact, it also shows
    // that no ticker was added anew.
    events->lines.clear();
    tws.drop();
    ASSERT_TRUE(runUntil([&] { return subscriptions() == 4 && events->has("connected"); }))
        << ::testing::PrintToString(events->lines);
    EXPECT_EQ(events->lines, (std::vector<std::string>{"connectionToTWSClosed True", "Reconnecting", "connected"}));
    EXPECT_EQ(atWorkstation([](testsupport::FakeWorkstation& w) { return w.connections; }), 2);
    trade("ESM7", "1500.50", "3");
    trade("NQM7", "1800.75", "4");
    // Waits for the last trade to reach the second ticker, NQM7, since stopping earlier could lose
    // it. The price 1800.75 is exact in binary, so the comparison by == holds.
    ASSERT_TRUE(runUntil([&] { return engine->tickers().at(1)->TradePrice() == 1800.75; }));

    engine->stopCollection();
    ASSERT_TRUE(runUntil([&] { return events->stored; })) << ::testing::PrintToString(events->lines);
    loop.runFor(100); // the bar writers' grace after their release
    using kvtapecatch::test::tickfilesIn;
    using kvtapecatch::test::tickRecords;
    // The trades from before and after the drop stand in the same file, and the sizes below show
    // that the drop did not begin a second one.
    EXPECT_EQ(tickRecords(tickfilesIn(folder, "ESM7").at(0)), (std::vector<std::string>{"T 1500.25 1", "T 1500.50 3"}));
    EXPECT_EQ(tickRecords(tickfilesIn(folder, "NQM7").at(0)), (std::vector<std::string>{"T 1800.50 2", "T 1800.75 4"}));
    EXPECT_EQ(tickfilesIn(folder, "ESM7").size(), 1u);
    EXPECT_EQ(tickfilesIn(folder, "NQM7").size(), 1u);
}

} // namespace
