// The engine on the virtual clock: the broker's workstation and the quote program faked on the manual loop,
// the sample tick file replayed, an information base in a temporary folder.
#include "api/contracts/Contracts.h"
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
#include "providers/tickfile/TickfileServiceProvider.h"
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
#include <sstream>
#include <thread>
#include <tuple>

namespace {

using kvtapecatch::InstrumentSpecifier;
using kvtapecatch::test::EngineEvents;
using kvtapecatch::test::InformationBase;
using kvtapecatch::test::tickfilesIn;
using kvtapecatch::test::tickRecords;
using testsupport::Fields;

// The short names equal the local symbols, so a test can name an instrument either way. KXM7 is
// there for the replay of the sample file.
const std::vector<kvtapecatch::test::Instrument> futures = {
    {"ESM7", "ES", "FUT", "200706", "GLOBEX"},
    {"NQM7", "NQ", "FUT", "200706", "GLOBEX"},
    {"KXM7", "KX", "FUT", "200706", "GLOBEX"},
};

// Only the symbols vary. The month and exchange match the rows of the information base above, so
// line("ES", "ESM7") describes an instrument that it holds.
InstrumentSpecifier line(const std::string& symbol, const std::string& local) {
    return {symbol, local, "FUT", "200706", "GLOBEX", "USD", 0, ""};
}

// Keeps the engine, the fakes and the clock on one manual loop, so time passes only when a test
// advances it. The order of the members matters: the loop comes before the fakes that refer to it,
// and the information base sets the shared connection before the engine is created.
class CollectorTest : public ::testing::Test {
protected:
    CollectorTest() {
        brokerlink::EngineRegistry::reset();
        // The virtual day is that of the sample file and lies before the June 2007 expiry of the
        // contracts.
        loop.setNow(platform::makeDate(2007, 4, 13, 9, 0, 0));
        folder = base.db().folder() + "/ticks";
        engine->outputPath(folder);
        engine->connectionRetryIntervalSecs(1);
    }
    ~CollectorTest() override {
        // A test that ended early may leave the engine collecting. It is stopped and the loop run
        // until its tickers are gone, and only then released. The recorder has already been
        // dropped, so the wait looks at the tickers and not at the stored flag.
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
        // A second limit in wall time, so that a condition that never holds cannot stall the
        // suite. It applies whatever `ms` says, so even a run of 600000 virtual ms ends after
        // about 30 real seconds.
        const auto wallEnd = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (int t = 0; t <= ms; t += 10) {
            // Work already pending is done before the first check, so a condition that can hold
            // now costs no virtual time.
            settle();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > wallEnd) return false;
            loop.advance(10);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        // The last step moved the clock after its check, so what that made due is run before the
        // final answer.
        settle();
        return done();
    }
    // One pass is not enough for an exchange: a request from the engine reaches a fake, and its
    // reply has to come back through the loop. Three passes cover such a round trip. The clock is
    // not advanced here.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            loop.runPending();
            loop.doEvents();
            tws.pump();
            qt.pump();
            loop.doEvents();
        }
    }
    // The recorder is connected first, since startCollection may raise events before it returns. A
    // second start replaces the recorder, so its lines and flags begin empty.
    void start() {
        events = std::make_unique<EngineEvents>(*engine);
        engine->startCollection();
    }
    // Needs the recorder that start() makes, because it waits for the stored flag. A failed
    // assertion leaves this helper alone, and the calling test goes on.
    void stopAndStore() {
        engine->stopCollection();
        ASSERT_TRUE(run([&] { return events->stored; }, 10000)) << ::testing::PrintToString(events->lines);
        // The condition is never true, so this simply lets 100 ms of virtual time pass.
        run([] { return false; }, 100); // the bar writers' grace after their release
    }
    // The workstation knows ES and NQ of June 2007 and answers each subscription with nothing.
    void scriptWorkstation() {
        tws.core.onMessage = [this](testsupport::FakeWorkstation& w, const Fields& m) {
            if (m[0] == "9") {
                const std::string& symbol = m.at(2);
                // Compares the beginning of the expiry only, so both "200706" and a full date such
                // as "20070615" are accepted.
                if ((symbol == "ES" || symbol == "NQ") && m.at(4).rfind("200706", 0) == 0)
                    w.send({"10", "2", symbol, "FUT", "20070615", "0", "", "GLOBEX", "USD", symbol + "M7", symbol,
                            symbol, "1", "0.25", "50", "LMT,MKT,STP", "GLOBEX", "1"});
                else
                    w.send({"4", "2", "-1", "200", "No security definition has been found for the request"});
            } else if (m[0] == "1") {
                // Remembers the id that the engine chose, under the local symbol. A new
                // subscription overwrites the old id, so quotes sent after a reconnection go to
                // the current one.
                tickerIds[m.at(10)] = m.at(2);
            }
        };
    }
    // Sends the quotes as the workstation writes them: "bid 50.25 300", "ask ...", "trade ...".
    void quote(const std::string& local, const std::vector<std::string>& quotes) {
        // The symbol must have subscribed already, since at() throws for an unknown one.
        for (const auto& q : quotes) {
            std::istringstream in(q);
            std::string kind, price, size;
            in >> kind >> price >> size;
            // Any kind other than bid or ask is sent as a trade.
            const std::string type = kind == "bid" ? "1" : kind == "ask" ? "2" : "4";
            tws.core.send({"1", "3", tickerIds.at(local), type, price, size, "1"});
            settle();
            // Spaces the ticks a quarter of a second apart: three quotes take 750 ms, well within
            // one minute bar and the ten seconds after which a signal ends.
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
    // The price is carried over as text, so a quote has to be written as the file will show it:
    // "trade 50.50 2" becomes "T 50.50 2", whereas "50.5" would not match.
    std::vector<std::string> out;
    for (const auto& q : quotes) {
        std::istringstream in(q);
        std::string kind, price, size;
        in >> kind >> price >> size;
        out.push_back(std::string(kind == "bid" ? "B" : kind == "ask" ? "A" : "T") + " " + price + " " + size);
    }
    return out;
}

TEST_F(CollectorTest, TwoInstrumentsAtTheWorkstationRecordTheirTicksAcrossAReconnection) {
    scriptWorkstation();
    engine->instruments({line("ES", "ESM7"), line("NQ", "NQM7")});
    engine->clientId("7");
    start();
    // The subscriptions alone are not enough to go on: the timeframes come after the listeners,
    // and the log of signals below needs both listeners to be announced.
    ASSERT_TRUE(run([&] { return tickerIds.size() == 2 && events->starting("TimeframeAdded").size() == 4; }))
        << ::testing::PrintToString(events->lines);
    EXPECT_EQ(tws.core.clientId, 7);
    // Per ticker: added, then its listener once the contract is known, then its two timeframes.
    const std::vector<std::string> es = {"TickerAdded", "TickerListenerAdded ESM7", "TimeframeAdded 1-Minutes ESM7",
                                         "TimeframeAdded 5-Minutes ESM7"};
    std::vector<std::string> esLines;
    // TickerAdded carries no symbol, so the filter lets through the line of either ticker, and one
    // of the two has to be removed.
    for (const auto& l : events->lines)
        if (l == "TickerAdded" || l.find("ESM7") != std::string::npos) esLines.push_back(l);
    esLines.erase(esLines.begin() + 1); // NQ's TickerAdded follows ES's at once
    EXPECT_EQ(esLines, es);
    EXPECT_EQ(events->starting("connected").size(), 1u);
    EXPECT_NE(std::find(events->logs.begin(), events->logs.end(), "Saving 5-Minutes bars for NQM7"),
              events->logs.end());
    // Covers the listeners announced up to now, so it is taken before the first quote.
    auto signals = events->watchSignals();

    const std::vector<std::string> esBefore = {"bid 50.25 300", "ask 50.50 200", "trade 50.25 2"};
    const std::vector<std::string> nqBefore = {"bid 1800.25 10", "trade 1800.50 1"};
    quote("ESM7", esBefore);
    quote("NQM7", nqBefore);
    // Several quotes for one instrument switch its signal on once.
    EXPECT_EQ(signals->signals, (std::vector<std::string>{"on ESM7", "on NQM7"}));

    // The workstation goes away and comes back: the tickers go on, subscribed again by the provider.
    events->lines.clear();
    // Without this the ids from before the drop would satisfy the wait at once, and the quotes
    // would go to dead subscriptions.
    tickerIds.clear();
    tws.drop();
    ASSERT_TRUE(run([&] { return tickerIds.size() == 2 && events->has("connected"); }))
        << ::testing::PrintToString(events->lines);
    // An exact match: the tickers, listeners and timeframes are not announced a second time.
    EXPECT_EQ(events->lines, (std::vector<std::string>{"connectionToTWSClosed True", "Reconnecting", "connected"}));
    for (const auto& t : engine->tickers())
        EXPECT_EQ(t->State(), korvane::TickerStateRunning);

    const std::vector<std::string> esAfter = {"bid 50.50 100", "trade 50.75 4"};
    const std::vector<std::string> nqAfter = {"ask 1801.00 7"};
    quote("ESM7", esAfter);
    quote("NQM7", nqAfter);
    // Ten seconds without a tick end each signal.
    run([] { return false; }, 10500);
    // The last ES quote was sent 250 ms before the last NQ quote, so its signal ends first. The
    // drop in between raised no further signals.
    EXPECT_EQ(signals->signals, (std::vector<std::string>{"on ESM7", "on NQM7", "off ESM7", "off NQM7"}));
    stopAndStore();

    // One file per instrument must hold both stretches in order: three records and then two for
    // ESM7, two and then one for NQM7.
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

TEST_F(CollectorTest, BadInstrumentsAreReportedAndSkippedWhileTheOthersRecord) {
    scriptWorkstation();
    // The faulty line stands between two sound ones, which shows that the engine goes on to the
    // rest of the list after an error.
    engine->instruments(
        {line("ES", "ESM7"), {"ES", "ESM7", "FUT", "200706", "NOSUCH", "USD", 0, ""}, line("NQ", "NQM7")});
    engine->shortNames({"XXZ9"});
    start();
    ASSERT_TRUE(run([&] { return tickerIds.size() == 2 && events->starting("errorMessage").size() == 2; }))
        << ::testing::PrintToString(events->lines) << tws.core.protocolError;
    // The comparison is exact, so it also fixes the order: the fault in the instrument list comes
    // before the unknown short name.
    EXPECT_EQ(events->starting("errorMessage"),
              (std::vector<std::string>{"errorMessage -2147220478 'NOSUCH' is not a valid exchange code",
                                        "errorMessage 905 No instrument has the short name 'XXZ9'"}));
    // Two listeners for four requested instruments: the faulty ones did not get that far.
    EXPECT_EQ(events->starting("TickerListenerAdded").size(), 2u);
    // Without a client id one is drawn, and every provider shares the one connection it names.
    EXPECT_EQ(tws.core.connections, 1);
    EXPECT_GT(tws.core.clientId, 0);
    quote("ESM7", {"trade 50.25 1"});
    quote("NQM7", {"trade 1800.25 2"});
    stopAndStore();
    EXPECT_EQ(tickRecords(tickfilesIn(folder, "ESM7").at(0)), std::vector<std::string>{"T 50.25 1"});
    EXPECT_EQ(tickRecords(tickfilesIn(folder, "NQM7").at(0)), std::vector<std::string>{"T 1800.25 2"});
}

// The bar store refuses an instrument it does not hold as a fatal error, which would take every provider with
// it: such an instrument is recorded without its bars, and said so.
TEST_F(CollectorTest, AnInstrumentThatTheInformationBaseLacksIsRecordedWithoutBars) {
    // Removed before the start, so that the engine does not find it when it sets up the
    // recordings.
    base.db().exec("DELETE FROM instrument WHERE SHORTNAME = 'NQM7'");
    scriptWorkstation();
    engine->instruments({line("ES", "ESM7"), line("NQ", "NQM7")});
    start();
    // The two timeframes are those of ESM7, while NQM7 subscribes but gets none.
    ASSERT_TRUE(run([&] { return tickerIds.size() == 2 && events->starting("TimeframeAdded").size() == 2; }))
        << ::testing::PrintToString(events->lines);
    EXPECT_EQ(events->starting("errorMessage"),
              std::vector<std::string>{
                  "errorMessage 910 Bars of NQM7 are not stored: the information base holds no such instrument"});
    quote("ESM7", {"trade 50.25 1"});
    quote("NQM7", {"trade 1800.25 2"});
    stopAndStore();
    EXPECT_EQ(tickRecords(tickfilesIn(folder, "ESM7").at(0)), std::vector<std::string>{"T 50.25 1"});
    EXPECT_EQ(tickRecords(tickfilesIn(folder, "NQM7").at(0)), std::vector<std::string>{"T 1800.25 2"});
    // The count runs over all instruments, so the single bar is that of the one ESM7 trade, and
    // NQM7 added nothing.
    EXPECT_EQ(base.barCount(1), 1);
}

// Recording into the information base, the same instrument is not followed at all.
TEST_F(CollectorTest, AnInstrumentThatTheInformationBaseLacksIsNotRecordedIntoIt) {
    base.db().exec("DELETE FROM instrument WHERE SHORTNAME = 'NQM7'");
    scriptWorkstation();
    engine->instruments({line("ES", "ESM7"), line("NQ", "NQM7")});
    // This format sends the ticks to the information base, where tickRows can count them.
    engine->outputFormat("Korvane SQLDB");
    engine->writeBars(false);
    start();
    // One subscription, where the test above had two: here NQM7 is left out altogether and not
    // merely its bars.
    ASSERT_TRUE(run([&] { return tickerIds.size() == 1; })) << ::testing::PrintToString(events->lines);
    EXPECT_EQ(events->starting("errorMessage"),
              std::vector<std::string>{
                  "errorMessage 905 Ticks of NQM7 are not recorded: the information base holds no such instrument"});
    quote("ESM7", {"trade 50.25 1", "bid 50.00 3"});
    stopAndStore();
    // A row holds a minute of ticks, so the trade and the bid 250 ms later share one.
    EXPECT_EQ(base.tickRows(), 1);
    // The missing instrument was caught beforehand and did not come up as an error of a provider.
    EXPECT_TRUE(events->providerErrors.empty()) << ::testing::PrintToString(events->providerErrors);
}

TEST_F(CollectorTest, AWorkstationThatNeverAnswersIsOneConnectFailure) {
    tws.refuse(true);
    engine->instruments({line("ES", "ESM7")});
    start();
    // With a retry interval of one second, five seconds leave room for several attempts.
    run([] { return false; }, 5000); // several attempts, one a second
    // The prefix also matches "connected" and "connectionToTWSClosed", so the single line shows
    // besides that no connection was reported as made or closed.
    EXPECT_EQ(events->starting("connect"),
              (std::vector<std::string>{"connectFailed Connection is forcefully rejected"}))
        << ::testing::PrintToString(events->lines);
    // The attempts went on, as the provider errors show, although the failure was announced once.
    EXPECT_GE(events->providerErrors.size(), 2u);
    // Stopping must complete even when nothing was connected or recorded.
    stopAndStore();
}

TEST_F(CollectorTest, SettingsThatCannotWorkAreRefusedByTheStart) {
    struct Case {
        const char* what;
        std::function<void(kvtapecatch::Tapecatch&)> set;
        std::string description;
    };
    // The setters run outside the expected error, so each of these values has to be accepted when
    // set and refused at the start.
    const std::vector<Case> cases = {
        {"17 instruments",
         [](kvtapecatch::Tapecatch& e) {
             // Instruments and short names count together towards the limit: 16 and 1 make 17, one
             // too many.
             e.instruments(std::vector<InstrumentSpecifier>(16, line("ES", "ESM7")));
             e.shortNames({"NQM7"});
         },
         "Attempting to collect data for more than 16 instruments"},
        {"client id", [](kvtapecatch::Tapecatch& e) { e.clientId("12x"); },
         "Client id '12x' is not a whole number from 0 to 2147483647"},
        {"port", [](kvtapecatch::Tapecatch& e) { e.port(0); }, "Port 0 is not a port number"},
        {"format", [](kvtapecatch::Tapecatch& e) { e.outputFormat("Korvane V9"); },
         "'Korvane V9' is not a tick-file format that can be written"},
        {"no files", [](kvtapecatch::Tapecatch& e) { e.source(kvtapecatch::TapecatchSourceTickfiles); },
         "No tick files to replay"},
    };
    for (const auto& c : cases) {
        // A new engine for each case keeps one bad setting from hiding the next.
        auto e = kvtapecatch::createTapecatch();
        c.set(*e);
        testsupport::expectError([&] { e->startCollection(); }, platform::errors::InvalidArgument,
                                 "Kvtapecatch.Tapecatch::startCollection", c.description);
        // A refused start must leave the engine as it was, neither collecting nor holding tickers.
        EXPECT_FALSE(e->collecting()) << c.what;
        EXPECT_TRUE(e->tickers().empty()) << c.what;
    }
    // Once started, the settings stay as they are until the stop.
    engine->instruments({line("ES", "ESM7")});
    start();
    // The refusal is expected from the setter itself here, since the engine is already collecting.
    testsupport::expectError([&] { engine->port(7497); }, platform::errors::InvalidState, "Kvtapecatch.Tapecatch::port",
                             "Collection is already started");
    stopAndStore();
}

TEST_F(CollectorTest, AnEngineLetGoWhileCollectingClosesItsRecordings) {
    scriptWorkstation();
    engine->instruments({line("ES", "ESM7")});
    engine->writeBars(false);
    start();
    ASSERT_TRUE(run([&] { return tickerIds.size() == 1; })) << ::testing::PrintToString(events->lines);
    quote("ESM7", {"trade 50.25 1", "bid 50.00 4"});
    // A weak pointer, so that the test does not itself keep the ticker alive.
    std::weak_ptr<korvane::Ticker> ticker = engine->tickers().at(0);
    // The recorder holds shared pointers to the listeners and must go too, or they would outlive
    // the engine.
    events.reset();
    engine.reset();
    run([] { return false; }, 100);
    // Either outcome will do: the ticker is gone, or something still holds it but it has stopped.
    // It is locked only when it has not expired.
    EXPECT_TRUE(ticker.expired() || ticker.lock()->State() == korvane::TickerStateStopped);
    // Both ticks are in the file although stopCollection was not called.
    EXPECT_EQ(tickRecords(tickfilesIn(folder, "ESM7").at(0)), (std::vector<std::string>{"T 50.25 1", "B 50.00 4"}));
    // The destructor of the fixture asks the engine whether it is collecting, so the pointer must
    // not be null.
    engine = kvtapecatch::createTapecatch(); // for the fixture
}

// The quote program knows its symbols by the instruments' short names.
TEST_F(CollectorTest, TheQuoteProgramRecordsTheSameFileContentsAndReconnects) {
    qt.core.onRequest = [](testsupport::FakeQuoteProgram&, const std::string&) {};
    engine->source(kvtapecatch::TapecatchSourceQuoteProgram);
    engine->port(16240);
    engine->shortNames({"ESM7", "NQM7"});
    engine->instruments({line("ZZ", "ZZM7")}); // no contract anywhere: that one is skipped
    engine->writeBars(false);
    start();
    // The two short names subscribe and the unknown contract reports its error; these may come in
    // either order, so both are awaited.
    ASSERT_TRUE(run([&] {
        return qt.core.requestsWith("<ReqType>SUB</ReqType>") == 2 && !events->starting("errorMessage").empty();
    })) << ::testing::PrintToString(events->lines)
        << ::testing::PrintToString(events->notifications);
    EXPECT_TRUE(events->has("connected"));
    EXPECT_EQ(
        events->starting("errorMessage"),
        std::vector<std::string>{"errorMessage 914 Ambiguous contract specification: localsymbol=ZZM7; "
                                 "symbol=ZZ; sectype=Future; expiry=200706; exchange=GLOBEX; currencycode=USD; "});
    // Sends a bid of size 3 and then a trade as separate records, 100 ms apart. For example,
    // 50.25, 50.5 and 2 become "B 50.25 3" and "T 50.50 2" in the file.
    auto send = [&](const std::string& symbol, double bid, double last, int32_t size) {
        qt.core.send(testsupport::QtRecord().text(1, symbol).number(2, bid).integer(9, 3).frame());
        settle();
        loop.advance(100);
        qt.core.send(testsupport::QtRecord().text(1, symbol).number(4, last).integer(11, size).frame());
        settle();
        loop.advance(100);
    };
    send("ESM7", 50.25, 50.5, 2);
    send("NQM7", 1800.25, 1800.5, 1);
    events->lines.clear();
    qt.drop();
    // The fake goes on counting over the drop: two requests from before and two new ones.
    ASSERT_TRUE(run([&] { return qt.core.requestsWith("<ReqType>SUB</ReqType>") == 4 && events->has("connected"); }))
        << ::testing::PrintToString(events->lines);
    // The closing is announced as ConnectionClosed here, where the workstation tests expect
    // connectionToTWSClosed.
    EXPECT_EQ(events->lines, (std::vector<std::string>{"ConnectionClosed", "Reconnecting", "connected"}));
    send("ESM7", 50.5, 50.75, 4);
    stopAndStore();
    EXPECT_EQ(tickRecords(tickfilesIn(folder, "ESM7").at(0)),
              (std::vector<std::string>{"B 50.25 3", "T 50.50 2", "B 50.50 3", "T 50.75 4"}));
    // NQM7 gets no quotes after the reconnection, so its file ends with the first pair.
    EXPECT_EQ(tickRecords(tickfilesIn(folder, "NQM7").at(0)), (std::vector<std::string>{"B 1800.25 3", "T 1800.50 1"}));
    EXPECT_TRUE(tickfilesIn(folder, "ZZM7").empty());
}

// The sample morning replayed by the engine into the information base.
class CollectorReplayTest : public CollectorTest {
protected:
    // Returns when the writes are stored, so the tables can be counted straight after. A failed
    // assertion inside ends this helper but not the test that called it.
    void replaySample(bool ticks, bool bars) {
        korvane::TickfileSpecifier file;
        file.filename = std::string(KVTAPECATCH_SAMPLE_DATA) + "/tickfiles/KXM7-20070413-083000.tck";
        file.tickfileFormatID = korvanesp::formatIdentifier("KorvaneV4");
        engine->source(kvtapecatch::TapecatchSourceTickfiles);
        engine->tickfileSpecifiers({file});
        engine->replaySpeed(0);
        engine->outputFormat("Korvane SQLDB");
        engine->writeTicks(ticks);
        engine->writeBars(bars);
        start();
        // The end of the replay shows as ConnectionClosed. Ten minutes of virtual time are
        // allowed, but the wall limit in run() still applies.
        ASSERT_TRUE(run([&] { return events->has("ConnectionClosed"); }, 600000))
            << ::testing::PrintToString(events->lines) << ::testing::PrintToString(events->notifications);
        stopAndStore();
    }
    // Every tick a replay of the source delivers, as "kind price size".
    std::vector<std::string> heard(const korvane::TickfileSpecifier& spec) {
        // A separate root with its own providers, apart from the engine under test. It has one for
        // tick files and one for the information base, so the same function can replay either
        // source and the results can be compared.
        auto root = korvane::createKorvaneAPI();
        root->ServiceProviders()->add(tapereel::createTickfileServiceProvider());
        root->ServiceProviders()->add(vaultine::createTickfileServiceProvider());
        root->ServiceProviders()->add(vaultine::createContractInfoServiceProvider());
        auto mill = root->Tickers()->createTapemill();
        mill->replaySpeed(0);
        std::vector<std::string> out;
        std::vector<platform::Connection> c;
        bool done = false;
        // The handlers are attached as the ticker is allocated, before its first tick. They join
        // the same list, so one clear() disconnects them all.
        c.push_back(mill->TickerAllocated.connect([&](const std::shared_ptr<korvane::Ticker>& t) {
            c.push_back(t->bid.connect([&](const korvane::QuoteEvent& q) {
                out.push_back("B " + platform::CStr(q.price) + " " + std::to_string(q.size));
            }));
            c.push_back(t->ask.connect([&](const korvane::QuoteEvent& q) {
                out.push_back("A " + platform::CStr(q.price) + " " + std::to_string(q.size));
            }));
            c.push_back(t->trade.connect([&](const korvane::QuoteEvent& q) {
                out.push_back("T " + platform::CStr(q.price) + " " + std::to_string(q.size));
            }));
            c.push_back(t->volumeEvent.connect(
                [&](const korvane::QuoteEvent& q) { out.push_back("V " + std::to_string(q.size)); }));
        }));
        c.push_back(mill->ReplayCompleted.connect([&] { done = true; }));
        mill->TickfileSpecifier(spec);
        mill->StartReplay();
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void.
        EXPECT_TRUE(run([&] { return done; }, 600000));
        mill->stopReplay();
        // The handlers refer to local variables, so they are disconnected before the loop runs
        // once more.
        c.clear();
        run([] { return false; }, 100);
        return out;
    }
};

TEST_F(CollectorReplayTest, TheSampleRecordedIntoTheInformationBaseReplaysAsTheSameTicksWithItsBarsStored) {
    replaySample(true, true);
    EXPECT_EQ(events->starting("TimeframeAdded"),
              (std::vector<std::string>{"TimeframeAdded 1-Minutes KXM7", "TimeframeAdded 5-Minutes KXM7"}));
    EXPECT_TRUE(events->starting("errorMessage").empty()) << ::testing::PrintToString(events->lines);

    korvane::TickfileSpecifier file = engine->tickfileSpecifiers().at(0);
    const auto original = heard(file);
    // Guards the comparison below, which two empty lists would also pass.
    ASSERT_GT(original.size(), 5000u);
    korvane::TickfileSpecifier stored;
    stored.tickfileFormatID = vaultine::formatId();
    auto root = korvane::createKorvaneAPI();
    // This root serves to look up the contract, which the specifier of the stored ticks needs in
    // place of a file name.
    root->ServiceProviders()->add(vaultine::createContractInfoServiceProvider());
    auto list =
        root->NewContracts(root->newContractSpecifier("KXM7", "KX", "GLOBEX", korvane::SecTypeFuture, "USD", "200706"));
    bool loaded = false;
    // Connected before Load, so that the signal cannot be missed. The connection is kept in a
    // variable until the end of the test.
    auto c = list->NoMoreContractDetails.connect([&] { loaded = true; });
    list->Load();
    ASSERT_TRUE(run([&] { return loaded; }));
    ASSERT_EQ(list->Count(), 1);
    // The items are numbered from 1.
    stored.Contract = list->item(1);
    // Stored ticks are chosen by contract and time span. The span must cover the whole sample, or
    // the list heard would be shorter than the original.
    stored.From = platform::makeDate(2007, 4, 13, 8, 30, 0);
    stored.To = platform::makeDate(2007, 4, 13, 12, 0, 0);
    // Compares kind, price, size and order of the ticks; their times are not part of the lines.
    EXPECT_EQ(heard(stored), original);

    // A bar for each minute and each five minutes of the morning that saw a trade.
    const auto ones = base.barCount(1), fives = base.barCount(5);
    EXPECT_GT(fives, 0);
    // A five-minute bar covers up to five one-minute bars, but a minute without a trade has none.
    // Four on average are therefore enough: 10 long bars ask for at least 40 short ones.
    EXPECT_GE(ones, 4 * fives);
}

TEST_F(CollectorReplayTest, AFileOfAnInstrumentTheInformationBaseLacksIsSkipped) {
    // Removed before the replay starts, so the contract of the file cannot be found.
    base.db().exec("DELETE FROM instrument WHERE SHORTNAME = 'KXM7'");
    replaySample(true, true);
    ASSERT_EQ(events->starting("errorMessage").size(), 1u) << ::testing::PrintToString(events->lines);
    // Only the beginning is compared, as the rest of the message spells out the contract.
    EXPECT_EQ(events->starting("errorMessage")[0].rfind("errorMessage 914 Ambiguous contract specification: ", 0), 0u);
    EXPECT_TRUE(events->providerErrors.empty()) << ::testing::PrintToString(events->providerErrors);
    // The replay still runs to its end, but leaves no ticks behind.
    EXPECT_EQ(base.tickRows(), 0);
}

TEST_F(CollectorReplayTest, NothingIsWrittenOfWhatIsSwitchedOff) {
    struct Case {
        bool ticks, bars;
    };
    // The same engine is started twice, first with bars alone and then with ticks alone, which
    // also shows that it can be used again after a stop.
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        replaySample(c.ticks, c.bars);
        // Compares two truths: rows must exist exactly when ticks were switched on.
        EXPECT_EQ(base.tickRows() > 0, c.ticks);
        EXPECT_EQ(base.barCount(1) > 0, c.bars);
        // With bars there are two timeframes, one for each length, and without them none. The
        // recorder is new for each pass, so the first pass does not add to the second.
        EXPECT_EQ(events->starting("TimeframeAdded").size(), c.bars ? 2u : 0u);
        // Emptied for the next pass, where bars left over from the first would look like bars
        // written while switched off.
        base.db().exec("DELETE FROM tickdata");
        base.db().exec("DELETE FROM bardata");
    }
}

} // namespace
