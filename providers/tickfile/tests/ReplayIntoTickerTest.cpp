// The shipped sample morning replayed end to end: the trading library's replay controller, this provider's
// reader, the reader adapter's pacing and a ticker, on the virtual clock.
#include "api/common/QuoteListener.h"
#include "api/contracts/Contract.h"
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/replay/Tapemill.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "api/timeframes/Timeframe.h"
#include "api/timeframes/Timeframes.h"
#include "platform/Error.h"
#include "providers/tickfile/TickfileServiceProvider.h"
#include "studies/common/StudyLib.h"
#include "studies/framework/Bar.h"
#include "studies/framework/Bars.h"
#include "studies/framework/GlobalsClass.h"
#include "testing/ThreadState.h"
#include "testing/fakes/FakeContractInfoProvider.h"
#include "velmora/CollectionChangeListener.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// The base fixture supplies the loop whose clock the tests advance by hand, so no replay waits for
// real time.
class ReplayIntoTicker : public testsupport::ThreadStateTest {};

TEST_F(ReplayIntoTicker, TheSampleMorningReachesTheTickerTradeByTrade) {
    const std::string path = std::string(TAPEREEL_SAMPLE_DATA) + "/tickfiles/KXM7-20070413-083000.tck";
    // The expected prices are taken from the file's text without the reader under test, so a fault
    // in the reader can't hide in both lists.
    std::vector<double> recorded;
    {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            const auto t = line.find(",T,");
            if (t == std::string::npos) continue;
            // The price runs from just after ",T," to the next comma:
            // "39185.6,20070413142400,T,1452,3" gives 1452.
            recorded.push_back(std::stod(line.substr(t + 3, line.find(',', t + 3) - (t + 3))));
        }
    }
    // Without this, a sample that can't be opened would leave the list empty, and a replay without
    // trades would match it.
    ASSERT_GT(recorded.size(), 1000u);

    auto root = korvane::createKorvaneAPI();
    // The file names its contract; the look-up that settles it is answered for that local symbol.
    root->ServiceProviders()->add(
        std::make_shared<testsupport::FakeContractInfoProvider>("contracts", std::vector<std::string>{"KXM7"}));
    root->ServiceProviders()->add(tapereel::createTickfileServiceProvider());

    auto mill = root->Tickers()->createTapemill();
    std::vector<double> trades;
    std::vector<platform::Connection> connections;
    int completed = 0;
    std::string query;
    // The trade handler is connected as soon as the ticker is allocated, so that the first trade
    // is counted too. Its connection goes into the outer list because it has to outlive this
    // handler.
    connections.push_back(mill->TickerAllocated.connect([&](const std::shared_ptr<korvane::Ticker>& t) {
        connections.push_back(t->trade.connect([&](const korvane::QuoteEvent& ev) { trades.push_back(ev.price); }));
    }));
    // The continue mode is left as it comes in; only the contract's presence is noted, which shows
    // that the look-up was settled before the replay asked.
    connections.push_back(mill->QueryReplayNextTickfile.connect(
        [&](int32_t, const std::string& name, int32_t size, const std::shared_ptr<korvane::Contract>& c,
            korvane::ReplayContinueModes&) { query = name + " " + std::to_string(size) + (c ? " contract" : ""); }));
    connections.push_back(mill->ReplayCompleted.connect([&] { ++completed; }));
    std::vector<std::string> notes;
    connections.push_back(mill->Notification.connect([&](const korvane::NotificationEvent& ev) {
        notes.push_back(std::to_string(ev.eventCode) + " " + platform::CStr(ev.eventMessage));
    }));

    korvane::TickfileSpecifier spec;
    spec.filename = path;
    mill->TickfileSpecifier(spec);
    mill->StartReplay();
    // The steps are bounded so that a replay that never completes fails on the count below instead
    // of hanging the test.
    for (int i = 0; i < 100 && completed == 0; ++i)
        loop.advance(100);

    EXPECT_EQ(completed, 1);
    EXPECT_NE(query.find(" contract"), std::string::npos) << query;
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.front(), "909 Connected to tickfile: " + path);
    // Exact equality of the two lists covers the values, their order and their number: a lost,
    // doubled or rounded price fails.
    EXPECT_EQ(trades, recorded);
    // The ticker made for the replay must be gone from the collection once the replay has
    // completed.
    EXPECT_EQ(root->Tickers()->Count(), 0);
    // The handlers refer to locals, and notes is declared after connections, so it would be
    // destroyed first. Clearing the list here drops the handlers while everything they refer to
    // still exists.
    connections.clear();
}

TEST_F(ReplayIntoTicker, TheSampleMorningReplaysWithTheContractStoredInItWhenNoProviderKnowsIt) {
    const std::string path = std::string(TAPEREEL_SAMPLE_DATA) + "/tickfiles/KXM7-20070413-083000.tck";
    // No contract-information provider at all: asked to, the replay takes the contract the file stores;
    // left as it starts, it looks the contract up, finds none, and plays nothing.
    for (bool use : {true, false}) {
        SCOPED_TRACE(use ? "the file's contract" : "a look-up");
        auto root = korvane::createKorvaneAPI();
        root->ServiceProviders()->add(tapereel::createTickfileServiceProvider());
        auto mill = root->Tickers()->createTapemill();
        mill->useTickfileContracts(use);
        int64_t trades = 0;
        int completed = 0;
        // Stays null both when the query is never raised and when it is raised without a contract.
        std::shared_ptr<korvane::Contract> settled;
        std::vector<platform::Connection> connections;
        connections.push_back(mill->TickerAllocated.connect([&](const std::shared_ptr<korvane::Ticker>& t) {
            connections.push_back(t->trade.connect([&](const korvane::QuoteEvent&) { ++trades; }));
        }));
        connections.push_back(mill->QueryReplayNextTickfile.connect(
            [&](int32_t, const std::string&, int32_t, const std::shared_ptr<korvane::Contract>& c,
                korvane::ReplayContinueModes&) { settled = c; }));
        connections.push_back(mill->ReplayCompleted.connect([&] { ++completed; }));
        korvane::TickfileSpecifier spec;
        spec.filename = path;
        mill->TickfileSpecifier(spec);
        mill->StartReplay();
        // Only the first case has to complete. The other may use up all its steps, which is why it
        // is stopped explicitly below and its completion count is not checked.
        for (int i = 0; i < 100 && completed == 0; ++i)
            loop.advance(100);
        if (use) {
            EXPECT_EQ(completed, 1);
            EXPECT_EQ(trades, 1949);
            ASSERT_NE(settled, nullptr);
            EXPECT_EQ(settled->Description(), "Sample index future");
            EXPECT_EQ(settled->TickSize(), 0.25);
        } else {
            EXPECT_EQ(trades, 0);
            EXPECT_EQ(settled, nullptr);
            mill->stopReplay();
        }
        connections.clear();
    }
}

// The sample replayed into five-minute bars; a bar handler may throw on one bar. Gives the bars' closing
// times, the root's errors, and how often the replay said it had completed.
struct BarsRun {
    // The bars' closing values in the order of completion. A value is stored before the handler
    // throws, so the bar that throws is in the list as well.
    std::vector<double> bars;
    std::vector<std::string> errors;
    int completed = 0;
    // Counts removals from the provider collection; a client's exception must leave it at zero.
    int removed = 0;
};

// Bars are counted from 1, so a throwOnBar of 0 never matches and gives an undisturbed run. The
// caller's loop drives the clock, and each call builds its own root and ticker.
BarsRun replayIntoBars(platform::ManualLoop& loop, int throwOnBar) {
    BarsRun run;
    // The study library is registered outside the root, so it has to be taken out again before
    // returning; otherwise the next run would add it a second time.
    indicore::AddStudyLibrary(indicata::createStudyLib());
    auto root = korvane::createKorvaneAPI();
    root->ServiceProviders()->add(tapereel::createTickfileServiceProvider());
    auto mill = root->Tickers()->createTapemill();
    mill->useTickfileContracts(true);
    std::vector<platform::Connection> connections;
    connections.push_back(root->Error.connect([&](const velmora::ErrorEvent& e) {
        run.errors.push_back(std::to_string(e.errorCode) + " " + e.errorMessage);
    }));
    connections.push_back(
        root->ServiceProviders()->CollectionChanged.connect([&](const velmora::CollectionChangeEvent& ev) {
            run.removed += ev.changeType == velmora::CollectionItemRemoved;
        }));
    // Doubles as the mark that the timeframe has been added: once it is set, later state changes
    // are ignored.
    std::shared_ptr<korvane::Timeframe> bars;
    connections.push_back(mill->TickerAllocated.connect([&](const std::shared_ptr<korvane::Ticker>& t) {
        // The handler belongs to the ticker's own event, so a strong pointer in it could keep the
        // ticker alive through itself. The weak one is locked for each call.
        connections.push_back(t->stateChange.connect([&, weak = std::weak_ptr(t)](const velmora::StateChangeEvent& ev) {
            auto ticker = weak.lock();
            // The timeframe is added at the first change to the running state, and only once, so
            // each bar is reported by a single handler.
            if (ev.State != korvane::TickerStateRunning || bars || !ticker) return;
            bars = ticker->Timeframes()->add(5, velmora::TimePeriodMinutes, "", 0);
            connections.push_back(
                bars->tradeBars()->BarCompleted.connect([&](const std::shared_ptr<indicore::Bar>& bar) {
                    run.bars.push_back(bar->closeValue());
                    // The size already includes the current bar: with throwOnBar 3 the third value
                    // is stored, the size is 3 and the handler throws. Later bars make the size
                    // larger, so it throws only once.
                    if (static_cast<int>(run.bars.size()) == throwOnBar)
                        throw platform::Error(1001, "client", "no study value yet");
                }));
        }));
    }));
    connections.push_back(mill->ReplayCompleted.connect([&] { ++run.completed; }));
    korvane::TickfileSpecifier spec;
    spec.filename = std::string(TAPEREEL_SAMPLE_DATA) + "/tickfiles/KXM7-20070413-083000.tck";
    mill->TickfileSpecifier(spec);
    mill->StartReplay();
    for (int i = 0; i < 200 && run.completed == 0; ++i)
        loop.advance(100);
    // The handlers write into run and the other locals by reference, so they are dropped before
    // the function returns.
    connections.clear();
    indicore::RemoveAllStudyLibraries();
    return run;
}

// A client's bar handler that throws is the client's: one Error with its text and the event the ticker was
// delivering, the replay goes on to its end (every later bar delivered), and no provider is removed.
TEST_F(ReplayIntoTicker, ABarHandlerThatThrowsIsReportedAndTheReplayGoesOn) {
    // The undisturbed run is the measure for the others: it gives the expected bars and the number
    // of the last one.
    const BarsRun clean = replayIntoBars(loop, 0);
    ASSERT_EQ(clean.completed, 1);
    ASSERT_TRUE(clean.errors.empty()) << clean.errors.front();
    // Keeps the two cases below apart: with more than ten bars, bar 3 can't also be the last.
    ASSERT_GT(clean.bars.size(), 10u);
    // A bar the ticks complete, and the last, which the ticker's stop at the end of the file completes.
    const struct {
        int bar;
        const char* event;
    } cases[] = {{3, "the studies' Trade input"}, {static_cast<int>(clean.bars.size()), "the ticker's stop"}};
    for (const auto& c : cases) {
        SCOPED_TRACE("throws on bar " + std::to_string(c.bar));
        // The baseline or the case before has used the thread's state, so each run starts from a
        // fresh one.
        testsupport::resetThreadState();
        const BarsRun run = replayIntoBars(loop, c.bar);
        EXPECT_EQ(run.errors, (std::vector<std::string>{"1001 no study value yet (thrown by a handler of " +
                                                        std::string(c.event) + ")"}));
        EXPECT_EQ(run.completed, 1);
        // The full list must match, the throwing bar included, so the exception neither drops nor
        // repeats a bar.
        EXPECT_EQ(run.bars, clean.bars);
        EXPECT_EQ(run.removed, 0);
    }
}

} // namespace
