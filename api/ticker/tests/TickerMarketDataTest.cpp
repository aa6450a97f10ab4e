// The tick path: the quote filter, volume reconciliation, price changes, the fan-out order and errors.
#include "api/ticker/tests/TickerFixture.h"
#include "platform/LibraryKeyInternal.h"
#include "studies/framework/InputStudy.h"
#include "studies/framework/StudyValueListener.h"

#include "velmora/CollectionChangeListener.h"

#include <gtest/gtest.h>

namespace tickertest {
namespace {

// Feeds quotes, trades, volumes and session prices into a ticker, through the fake reader or by
// calling the ticker directly, and checks the values it keeps and the calls its listeners hear.
// Several tests attach a recorder, clear the shared log once set-up is done and then compare the
// whole log, so the order of calls counts as much as their content. The volume tests use a
// narrower listener and replay a table of steps on one ticker. The last tests compare the ticker's
// own price texts with the general formatter's.
TEST_F(TickerTest, TheQuoteFilterTakesHalfThePreviousPriceAndNoNegativeSize) {
    auto t = running();
    const struct {
        double price;
        int32_t size;
        double askAfter;
    } steps[] = {
        {100, 5, 100}, {49.99, 1, 100}, {50, 1, 50}, {24.99, 1, 50}, {25, 1, 25}, {30, -1, 25}, {30, 0, 30},
    };
    // The rows share one ticker, so each is judged against the ask the row before it left. After
    // 100, 49.99 is under half and refused while exactly 50 passes; 24.99 and 25 repeat this from
    // 50. The size -1 stops a good price of 30, and the same price with size 0 is taken.
    for (const auto& s : steps) {
        reader().pushAsk(t0, s.price, s.size);
        EXPECT_EQ(t->AskPrice(), s.askAfter) << s.price << " x " << s.size;
    }
    EXPECT_EQ(t->AskSize(), 0);

    // A zero bid passes only while no positive bid was taken; a negative one never.
    reader().pushBid(t0, -1, 1);
    // Both values still read zero because the bid of -1 was refused whole, its size of 1 included.
    EXPECT_EQ(t->BidPrice(), 0);
    EXPECT_EQ(t->bidSize(), 0);
    reader().pushBid(t0, 0, 3);
    // An accepted zero bid leaves the price at 0, so only the size can show that it was taken.
    EXPECT_EQ(t->bidSize(), 3);
    reader().pushBid(t0, 10, 1);
    reader().pushBid(t0, 0, 7);
    EXPECT_EQ(t->BidPrice(), 10);
}

TEST_F(TickerTest, AFirstAskReportsUpAndASizeOfZeroSetsNoCell) {
    // Processed depth events make the ticker derive depth cells from its best quotes, which is why
    // cells are heard although no depth is pushed.
    auto t = running([](Ticker& ticker) { ticker.DOMEventsRequired(DOMProcessedEvents); });
    auto r = recorder();
    t->addQuoteListener(r);
    t->addMarketDepthListener(r);
    log->clear();
    reader().pushAsk(t0, 100, 5);
    reader().pushAsk(t0, 100.25, 0);
    // With no earlier quote, price and size both report up. The second ask is higher but smaller,
    // hence up/down; it empties the old cell at 100 and sets none at 100.25, as its size is 0.
    EXPECT_EQ(*log, (CallLog{"L.ask 100 '100.00' 5 up/up", "L.cell 0 100 5", "L.ask 100.25 '100.25' 0 up/down",
                             "L.cell 0 100 0"}));
}

// The volume sequence of the three settings: each row is a call and what the volume listener heard.
struct VolumeStep {
    char kind; // 'T' trade of `size` at 100, 'V' volume report
    int32_t size;
    std::vector<std::string> heard;
};

// Both callbacks append to one vector, so a test sees whether the trade came before its volume;
// other quote calls are left out.
class VolumeHeard : public QuoteListener {
public:
    void trade(const QuoteEvent& ev) override { heard.push_back("trade " + std::to_string(ev.size)); }
    void volume(const QuoteEvent& ev) override { heard.push_back("volume " + std::to_string(ev.size)); }
    std::vector<std::string> heard;
};

// The ticker carries its volume and offset from row to row, so rows cannot be reordered or run
// alone. The listener is emptied before each row, and an empty expected list therefore means
// silence.
void runVolumeSequence(Ticker& t, testsupport::FakeRealtimeDataReader& reader, const std::vector<VolumeStep>& steps) {
    auto listener = std::make_shared<VolumeHeard>();
    t.addQuoteListener(listener);
    for (const auto& s : steps) {
        listener->heard.clear();
        if (s.kind == 'T')
            reader.pushTrade(46023.5, 100, s.size);
        else
            reader.pushVolume(46023.5, s.size);
        EXPECT_EQ(listener->heard, s.heard) << s.kind << " " << s.size;
    }
}

TEST_F(TickerTest, VolumeReconciliation) {
    auto t = running();
    // Trades add their size and reports replace the total: 2, 10, then 10 + 3 = 13. The report of
    // 12 is one short of 13, so 1 is added to later ones: 15 counts as 16, and 17 as 18, whose
    // excess of 2 differs from the last trade size and implies no trade.
    runVolumeSequence(*t, reader(),
                      {{'T', 2, {"trade 2", "volume 2"}},
                       {'V', 10, {"volume 10"}},
                       {'T', 3, {"trade 3", "volume 13"}},
                       {'V', 13, {}},
                       {'V', 12, {}},                       // the offset becomes 1
                       {'V', 15, {"trade 3", "volume 16"}}, // excess 3 = last trade size: an implied trade
                       {'V', 17, {"volume 18"}},
                       {'V', 0, {}}});
    EXPECT_EQ(t->TradePrice(), 100);
    // The closing report of 0 was ignored and did not reset the total.
    EXPECT_EQ(t->volume(), 18);
}

TEST_F(TickerTest, VolumeReconciliationWithoutAdjustments) {
    // Without adjustments a report below the total is taken as it stands, so 13 falls to 12. The
    // trade of 1 after it gives 14, not 13: the lower report is not the base it is added to.
    auto t = running([](Ticker& ticker) { ticker.noVolumeAdjustments(true); });
    runVolumeSequence(*t, reader(),
                      {{'T', 2, {"trade 2", "volume 2"}},
                       {'V', 10, {"volume 10"}},
                       {'T', 3, {"trade 3", "volume 13"}},
                       {'V', 12, {"volume 12"}},
                       {'T', 1, {"trade 1", "volume 14"}}});
}

TEST_F(TickerTest, VolumeReconciliationWithoutImpliedTrades) {
    // The report of 12 exceeds 10 by 2, just the last trade size, so this row would imply a trade
    // if the setting allowed it.
    auto t = running([](Ticker& ticker) { ticker.noImpliedTrades(true); });
    runVolumeSequence(*t, reader(),
                      {{'T', 2, {"trade 2", "volume 2"}}, {'V', 10, {"volume 10"}}, {'V', 12, {"volume 12"}}});
}

TEST_F(TickerTest, PriceChanges) {
    auto t = running();
    auto r = recorder();
    t->addPriceChangeListener(r);
    log->clear();
    // A close alone raises nothing, since there is no trade price to compare with it yet.
    t->PreviousClose(t0, 100);
    EXPECT_TRUE(log->empty());
    reader().pushTrade(t0, 101, 1);
    // The three values are the difference, its text and the percentage of the close: 101 - 100 =
    // 1, which is 1% of 100.
    EXPECT_EQ(*log, (CallLog{"L.priceChange 1 '1.00' 1"}));
    log->clear();
    reader().pushTrade(t0, 99.5, 1);
    EXPECT_EQ(*log, (CallLog{"L.priceChange -0.5 '-0.50' -0.5"}));
    EXPECT_EQ(t->ChangeString(), "-0.50");
    log->clear();
    // A zero close leaves no base for a percentage, so neither this call nor the trade after it
    // reports a change.
    t->PreviousClose(t0, 0);
    reader().pushTrade(t0, 100, 1);
    EXPECT_TRUE(log->empty());
    t->PreviousClose(t0, 99);
    // A new close is compared with the trade already held: 100 - 99 = 1, and 1 / 99 is about
    // 1.0101%.
    EXPECT_EQ(*log, (CallLog{"L.priceChange 1 '1.00' 1.01010101010101"}));
}

// Writes study values into the same log as the other recorders, so their place among the listener
// calls can be checked.
class ValueRecorder : public indicore::StudyValueListener {
public:
    explicit ValueRecorder(std::shared_ptr<CallLog> callLog) : log(std::move(callLog)) {}
    void notify(indicore::StudyValueEvent& ev) override {
        log->push_back("study." + ev.valueName + " " + platform::CStr(ev.value));
    }
    std::shared_ptr<CallLog> log;
};

TEST_F(TickerTest, AnAcceptedTickGoesOutInTheFixedOrder) {
    auto tickfiles = addTickfiles();
    auto t = running([](Ticker& ticker) {
        ticker.DOMEventsRequired(DOMProcessedEvents);
        ticker.writeToTickFile(true);
        ticker.outputTickfileFormat("F");
    });
    // An unready writer would buffer the ask, and the file entry would be missing from the end of
    // the log.
    tickfiles->writers.back()->setReady(true);
    auto r = recorder();
    t->addStreamingDataConsumer(r, false);
    t->addQuoteListener(r);
    t->addMarketDepthListener(r);
    t->inputStudy()->addStudyValueListener(std::make_shared<ValueRecorder>(log), "Ask", 0);
    auto e = t->ask.connect([&](const QuoteEvent&) { log->push_back("event ask"); });
    // This first ask fills the cell at 100, so that the next one has an old cell to empty and a
    // price to compare with.
    reader().pushAsk(t0, 100, 5);
    log->clear();
    reader().pushAsk(t0, 100.25, 2);
    EXPECT_EQ(*log, (CallLog{"L.Ask 100.25 2", "study.Ask 100.25", "L.ask 100.25 '100.25' 2 up/down", "event ask",
                             "L.cell 0 100 0", "L.cell 0 100.25 2", "WriteAsk 100.250000 2"}));
}

// A client's listener that throws is the client's fault: it is reported, naming the listener's event, and
// the tick still reaches the other listeners, the ticker's event and the recording; no provider is removed.
TEST_F(TickerTest, AListenerErrorIsReportedAndTheTickGoesOn) {
    auto tickfiles = addTickfiles();
    auto t = running([](Ticker& ticker) {
        ticker.writeToTickFile(true);
        ticker.outputTickfileFormat("F");
    });
    tickfiles->writers.back()->setReady(true);
    reader().pushTrade(t0, 100, 2);
    std::vector<std::string> errors;
    auto e = root->Error.connect(
        [&](const velmora::ErrorEvent& ev) { errors.push_back(std::to_string(ev.errorCode) + " " + ev.errorMessage); });
    int events = 0;
    auto te = t->trade.connect([&](const QuoteEvent&) { ++events; });
    auto r = recorder();
    bool fail = false;
    r->onQuote = [&](const char* what) {
        // The throw waits for the flag, so registering and setting up cannot trigger it. Code 77
        // and the text must come out in the reported error.
        if (fail && std::string(what) == "trade") throw platform::Error(77, "client", "listener failed");
    };
    t->addQuoteListener(r);
    int removed = 0;
    auto watch = root->ServiceProviders()->CollectionChanged.connect(
        [&](const velmora::CollectionChangeEvent& ev) { removed += ev.changeType == velmora::CollectionItemRemoved; });
    fail = true;
    log->clear();
    reader().pushTrade(t0, 101, 3);
    EXPECT_EQ(errors, (std::vector<std::string>{"77 listener failed (thrown by a handler of QuoteListener.trade)"}));
    EXPECT_EQ(events, 1);
    EXPECT_EQ(std::count_if(log->begin(), log->end(), [](auto& s) { return s.rfind("writeTrade", 0) == 0; }), 1);
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(t->State(), TickerStateRunning);
    // The trade was taken: a repeat of 101 x 3 reports the price and the size as unchanged.
    fail = false;
    log->clear();
    t->Trade(t0, 101, 3);
    EXPECT_EQ(log->front(), "L.trade 101 '101.00' 3");
}

TEST_F(TickerTest, TicksBeforeRunningOrWhilePausedAreOnlyCounted) {
    addRealtime();
    // Holding back the contract answer leaves the ticker started but not yet running.
    contracts->answer = false;
    auto t = newTicker();
    t->StartTicker(spec());
    t->Ask(t0, 100, 1);
    t->Volume(t0, 10);
    EXPECT_EQ(t->tickNumber(), 2);
    EXPECT_EQ(t->AskPrice(), 0);
    contracts->answer = true;
    // Answering the held request completes the start, after which the pause is what keeps the next
    // trade out.
    contracts->RequestContractDetails(contracts->pending);
    t->pauseTicker(platform::libraryKey);
    reader().pushTrade(t0, 100, 1);
    // The count goes on from 2 to 3: neither the start nor the pause resets it.
    EXPECT_EQ(t->tickNumber(), 3);
    EXPECT_EQ(t->TradePrice(), 0);
}

TEST_F(TickerTest, HighLowOpenInterestAndCloseTakeAnyValue) {
    auto t = running();
    auto r = recorder();
    t->addQuoteListener(r);
    t->addStreamingDataConsumer(r, false);
    log->clear();
    t->High(t0, 0);
    t->Low(t0, -3);
    t->OpenInterest(t0, 0);
    t->PreviousClose(t0, 0);
    // Each value reaches the streaming consumer before the quote listener, and both before the
    // next value is handled. Open interest is no price, so its text is empty.
    EXPECT_EQ(*log,
              (CallLog{"L.High 0 0", "L.high 0 '0.00' 0", "L.Low -3 0", "L.low -3 '-3.00' 0", "L.OpenInterest 0 0",
                       "L.openInterest 0 '' 0", "L.PreviousClose 0 0", "L.previousClose 0 '0.00' 0"}));
    EXPECT_EQ(t->lowPriceString(), "-3.00");
}

} // namespace
} // namespace tickertest

namespace tickertest {
namespace {

// The tick path writes the usual price texts itself: they must read as the general formatter's.
TEST_F(TickerTest, PriceTextsOfTheTickPathReadAsFormatPrice) {
    // These strain the formatting: negative zero, -0.004 that vanishes at two places, 99.99999
    // that carries into a new digit, and 1e16, past the range where a double holds every integer.
    const double values[] = {0, -0.0, 4500.25, -3.5, 0.125, 1e-9, 123456.78, 99.99999, -0.004, 1e16};
    addRealtime();
    for (double tick : {0.25, 1.0, 0.0001, 0.5}) {
        // The tick size belongs to the contract, so it is set before the start, and each size gets
        // its own ticker.
        contracts->tickSize = tick;
        auto t = newTicker();
        t->StartTicker(spec());
        for (double v : values) {
            // The high takes any value, negative or zero, which makes it a way to format each one
            // unfiltered.
            t->High(t0, v);
            EXPECT_EQ(t->highPriceString(), t->formatPrice(v)) << tick << " " << v;
        }
        t->StopTicker();
    }
}

// A price whose last kept place is followed by a half rounds away from zero, as Format rounds it, however
// large the price; the change against the close is written alike.
TEST_F(TickerTest, PriceTextsRoundAHalfAsFormatDoes) {
    addRealtime();
    contracts->tickSize = 0.01;
    auto t = newTicker();
    t->StartTicker(spec());
    // Three of these four halves have no exact binary form, so rounding the raw double could go
    // either way; only 1234567.125 is held exactly.
    for (double v : {123456.785, 1234567.125, -98765.435, 0.005}) {
        t->High(t0, v);
        EXPECT_EQ(t->highPriceString(), platform::FormatNumber(v, "0.00")) << v;
    }
    t->PreviousClose(t0, 100);
    t->Trade(t0, 100.125, 1);
    // The change is exactly 0.125, which rounding half to even would show as 0.12.
    EXPECT_EQ(t->ChangeString(), "0.13");
    t->StopTicker();
}

} // namespace
} // namespace tickertest
