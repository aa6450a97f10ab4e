// The engine on the virtual clock: the broker's workstation and the quote program faked on the manual loop,
// the sample tick file replayed, an information base in a temporary folder.
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/core/TickfileSpecifier.h"
#include "api/replay/Tapemill.h"
#include "api/ticker/Tickers.h"
#include "collector/tests/CollectorTestSupport.h"
#include "platform/ErrorNumbers.h"
#include "platform/ManualLoop.h"
#include "providers/infobase/InfobaseContractInfoServiceProvider.h"
#include "providers/infobase/InfobaseTickfileServiceProvider.h"
#include "providers/infobase/InstrumentLookup.h"
#include "providers/tws/EngineRegistry.h"
#include "spinterfaces/TickfileFormatIds.h"
#include "testing/ErrorAssertions.h"
#include "testing/ThreadState.h"
#include "testing/fakes/FakeQuoteProgram.h"
#include "testing/fakes/FakeWorkstation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <thread>

namespace {

using kvtapecatch::InstrumentSpecifier;
using kvtapecatch::test::EngineEvents;
using kvtapecatch::test::InformationBase;
using kvtapecatch::test::tickfilesIn;
using kvtapecatch::test::tickRecords;
using testsupport::Fields;

const std::vector<kvtapecatch::test::Instrument> futures = {
    {"ESM7", "ES", "FUT", "200706", "GLOBEX"},
    {"NQM7", "NQ", "FUT", "200706", "GLOBEX"},
    {"KXM7", "KX", "FUT", "200706", "GLOBEX"},
};

InstrumentSpecifier line(const std::string& symbol, const std::string& local) {
    return {symbol, local, "FUT", "200706", "GLOBEX", "USD", 0, ""};
}

class EngineTest : public ::testing::Test {
protected:
    EngineTest() {
        brokerlink::EngineRegistry::reset();
        loop.setNow(platform::makeDate(2007, 4, 13, 9, 0, 0));
        folder = base.db().folder() + "/ticks";
        engine->outputPath(folder);
        engine->connectionRetryIntervalSecs(1);
    }
    ~EngineTest() override {
        events.reset();
        if (engine->collecting()) {
            engine->stopCollection();
            run([&] { return engine->tickers().empty(); }, 5000);
        }
        engine.reset();
        brokerlink::EngineRegistry::reset();
    }

    // Runs the loop, the fakes and the clock until the condition holds or `ms` of virtual time pass (the
    // database's worker threads need some wall time as well).
    bool run(const std::function<bool()>& done, int ms = 3000) {
        const auto wallEnd = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (int t = 0; t <= ms; t += 10) {
            settle();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > wallEnd) return false;
            loop.advance(10);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        settle();
        return done();
    }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            loop.runPending();
            loop.doEvents();
            tws.pump();
            qt.pump();
            loop.doEvents();
        }
    }
    void start() {
        events = std::make_unique<EngineEvents>(*engine);
        engine->startCollection();
    }
    void stopAndStore() {
        engine->stopCollection();
        ASSERT_TRUE(run([&] { return events->stored; }, 10000)) << ::testing::PrintToString(events->lines);
        run([] { return false; }, 100); // the bar writers' grace after their release
    }
    // The workstation knows ES and NQ of June 2007 and answers each subscription with nothing.
    void scriptWorkstation() {
        tws.core.onMessage = [this](testsupport::FakeWorkstation& w, const Fields& m) {
            if (m[0] == "9") {
                const std::string& local = m.at(9);
                if (local == "ESM7" || local == "NQM7")
                    w.send({"10", "2", local.substr(0, 2), "FUT", "20070615", "0", "", "GLOBEX", "USD", local,
                            local.substr(0, 2), local.substr(0, 2), "1", "0.25", "50", "LMT,MKT,STP", "GLOBEX", "1"});
                else
                    w.send({"4", "2", "-1", "200", "No security definition has been found for the request"});
            } else if (m[0] == "1") {
                tickerIds[m.at(10)] = m.at(2);
            }
        };
    }
    // Sends the quotes as the workstation writes them: "bid 50.25 300", "ask ...", "trade ...".
    void quote(const std::string& local, const std::vector<std::string>& quotes) {
        for (const auto& q : quotes) {
            std::istringstream in(q);
            std::string kind, price, size;
            in >> kind >> price >> size;
            const std::string type = kind == "bid" ? "1" : kind == "ask" ? "2" : "4";
            tws.core.send({"1", "3", tickerIds.at(local), type, price, size, "1"});
            settle();
            loop.advance(250);
        }
        settle();
    }

    platform::ManualLoop loop;
    testsupport::ThreadStateGuard threadState;
    InformationBase base{futures};
    testsupport::ManualWorkstation tws{loop, "127.0.0.1", 7496};
    testsupport::ManualQuoteProgram qt{loop};
    std::shared_ptr<kvtapecatch::Tapecatch> engine = kvtapecatch::createTapecatch();
    std::unique_ptr<EngineEvents> events;
    std::map<std::string, std::string> tickerIds;
    std::string folder;
};

// Each record as the V4 file holds it, from the quotes sent as "bid 50.25 300".
std::vector<std::string> asRecords(const std::vector<std::string>& quotes) {
    std::vector<std::string> out;
    for (const auto& q : quotes) {
        std::istringstream in(q);
        std::string kind, price, size;
        in >> kind >> price >> size;
        out.push_back(std::string(kind == "bid" ? "B" : kind == "ask" ? "A" : "T") + " " + price + " " + size);
    }
    return out;
}

TEST_F(EngineTest, TwoInstrumentsAtTheWorkstationRecordTheirTicksAcrossAReconnection) {
    scriptWorkstation();
    engine->instruments({line("ES", "ESM7"), line("NQ", "NQM7")});
    engine->clientId("7");
    start();
    ASSERT_TRUE(run([&] { return tickerIds.size() == 2 && events->starting("TimeframeAdded").size() == 4; }))
        << ::testing::PrintToString(events->lines);
    EXPECT_EQ(tws.core.clientId, 7);
    // Per ticker: added, then its listener once the contract is known, then its two timeframes.
    const std::vector<std::string> es = {"TickerAdded", "TickerListenerAdded ESM7", "TimeframeAdded 1-Minutes ESM7",
                                         "TimeframeAdded 5-Minutes ESM7"};
    std::vector<std::string> esLines;
    for (const auto& l : events->lines)
        if (l == "TickerAdded" || l.find("ESM7") != std::string::npos) esLines.push_back(l);
    esLines.erase(esLines.begin() + 1); // NQ's TickerAdded follows ES's at once
    EXPECT_EQ(esLines, es);
    EXPECT_EQ(events->starting("connected").size(), 1u);
    auto signals = events->watchSignals();

    const std::vector<std::string> esBefore = {"bid 50.25 300", "ask 50.50 200", "trade 50.25 2"};
    const std::vector<std::string> nqBefore = {"bid 1800.25 10", "trade 1800.50 1"};
    quote("ESM7", esBefore);
    quote("NQM7", nqBefore);
    EXPECT_EQ(signals->signals, (std::vector<std::string>{"on ESM7", "on NQM7"}));

    // The workstation goes away and comes back: the tickers go on, subscribed again by the provider.
    events->lines.clear();
    tickerIds.clear();
    tws.drop();
    ASSERT_TRUE(run([&] { return tickerIds.size() == 2 && events->has("connected"); }))
        << ::testing::PrintToString(events->lines);
    EXPECT_EQ(events->lines,
              (std::vector<std::string>{"connectionToTWSClosed True", "Reconnecting", "connected"}));
    for (const auto& t : engine->tickers())
        EXPECT_EQ(t->State(), korvane::TickerStateRunning);

    const std::vector<std::string> esAfter = {"bid 50.50 100", "trade 50.75 4"};
    const std::vector<std::string> nqAfter = {"ask 1801.00 7"};
    quote("ESM7", esAfter);
    quote("NQM7", nqAfter);
    // Ten seconds without a tick end each signal.
    run([] { return false; }, 10500);
    EXPECT_EQ(signals->signals, (std::vector<std::string>{"on ESM7", "on NQM7", "off ESM7", "off NQM7"}));
    stopAndStore();

    for (const auto& [local, before, after] :
         {std::tuple{"ESM7", esBefore, esAfter}, std::tuple{"NQM7", nqBefore, nqAfter}}) {
        const auto files = tickfilesIn(folder, local);
        ASSERT_EQ(files.size(), 1u) << local;
        auto expected = asRecords(before);
        for (const auto& r : asRecords(after))
            expected.push_back(r);
        EXPECT_EQ(tickRecords(files[0]), expected) << local;
    }
    // The bars of both lengths reached the bar store, the last one at the stop.
    EXPECT_GT(base.barCount(1), 0);
    EXPECT_GT(base.barCount(5), 0);
}

} // namespace
