// The depth ladder on a real ticker fed by the fake real-time provider: the build around the ticker's
// price, centring, growth, the cells' texts and colours, resets, a change of ticker and the ways it ends.
#include "ui/trading/DOMDisplay.h"

#include "api/common/TradingEnums.h"
#include "api/ticker/tests/TickerFixture.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "testing/ErrorAssertions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using korvaneui::DOMDisplay;
using namespace tickertest; // NOLINT(google-build-using-namespace)

// Exercises the ladder on a clock the tests advance by hand, so its timer fires exactly when a
// test lets it. Prices reach it either through the fake provider and the ticker or as events
// handed straight to the display. In the grid, row 0 is the header and the ladder runs from row 1
// downwards in steps of 0.25; columns 0 and 4 hold prices, 1 bids, 2 last and 3 asks. Most
// expectations follow from a 50-row build with the base price on row 25.
class Ladder : public TickerTest {
protected:
    Ladder() {
        realtime->depthByPosition = realtime->depthOtherForm = true;
        // The height sets two numbers used throughout: 21 / 2 = 10 rows is both the centring
        // offset and the step by which the ladder grows.
        display.resize(6000, 21 * uicommon::GridModel::DefaultRowHeight); // 21 visible rows
    }
    // A running ticker with the quotes given (0 for none) shown in the display.
    std::shared_ptr<Ticker> show(double trade, double bid = 0, double ask = 0) {
        // Quotes are pushed before the display is attached, because the build takes its base price
        // from what the ticker already has.
        auto t = running();
        if (trade != 0) reader().pushTrade(t0, trade, 3);
        if (bid != 0) reader().pushBid(t0, bid, 4);
        if (ask != 0) reader().pushAsk(t0, ask, 5);
        display.ticker(t);
        // Calls made while starting and attaching are dropped, so a test counts just what follows.
        log->clear();
        return t;
    }
    const std::string& text(int32_t row, int32_t col) const { return display.DOMGrid.TextMatrix(row, col); }
    const uicommon::GridCell& cell(int32_t row, int32_t col) const { return display.DOMGrid.cell(row, col); }
    int32_t rowOf(double price) const { return display.priceToRow(price); }
    // Every ladder row one tick below the one above it, from the highest price down.
    void expectContiguousLadder(const Ticker& t) const {
        // Both price columns are checked against the ticker's own formatting, so a gap, a repeated
        // row or a shift after growth shows up at the row where it starts.
        for (int32_t r = 1; r <= display.ladderRows(); ++r) {
            const double price = display.highestPrice() - (r - 1) * 0.25;
            ASSERT_EQ(text(r, 0), t.formatPrice(price)) << "row " << r;
            ASSERT_EQ(text(r, 4), t.formatPrice(price)) << "row " << r;
        }
        EXPECT_EQ(display.DOMGrid.Rows(), display.ladderRows() + 2); // the header and the empty row below
        EXPECT_EQ(text(display.ladderRows() + 1, 0), "");
    }
    // Goes straight to the display, leaving the ticker's own book untouched; size 0 empties the
    // cell.
    void cellEvent(Ticker& t, DOMSides side, double price, int32_t size) {
        MarketDepthEvent ev;
        ev.side = side;
        ev.price = price;
        ev.size = size;
        (void)t;
        display.setMarketDepthCell(ev);
    }

    // A member of the derived fixture, so it is destroyed before anything TickerTest holds.
    DOMDisplay display;
};

TEST_F(Ladder, NumberOfRowsBelowFiveIsRefusedAndKeepsTheValue) {
    testsupport::expectError([&] { display.numberOfRows(4); }, platform::errors::InvalidArgument,
                             "KorvaneUI.DOMDisplay::numberOfRows()", "Value must be >= 5");
    // The refused value leaves the default in force.
    EXPECT_EQ(display.numberOfRows(), 50);
    display.numberOfRows(5);
    display.resize(6000, 0); // no visible rows: growth one row at a time
    auto t = show(100.0);
    // 99.50 .. 100.50, then the trade two ticks from either end grows each end by one step of one row.
    EXPECT_EQ(display.lowestPrice(), 99.25);
    EXPECT_EQ(display.highestPrice(), 100.75);
    // 5 + 1 + 1 rows. The trade is now three ticks from each end, still within the five-tick
    // margin, yet one update grows an end by a single step.
    EXPECT_EQ(display.ladderRows(), 7);
}

TEST_F(Ladder, ATradeBuildsFiftyRowsAroundItAndTheTimerCentresIt) {
    auto t = show(100.0);
    EXPECT_EQ(text(0, 0), "Price");
    EXPECT_EQ(text(0, 1), "Bids");
    EXPECT_EQ(text(0, 2), "Last");
    EXPECT_EQ(text(0, 3), "Asks");
    EXPECT_EQ(text(0, 4), "Price");
    EXPECT_EQ(display.ladderRows(), 50);
    // With the base on row 25 there are 24 rows above it and 25 below: 100 + 24 * 0.25 = 106 and
    // 100 - 25 * 0.25 = 93.75.
    EXPECT_EQ(display.lowestPrice(), 93.75);
    EXPECT_EQ(display.highestPrice(), 106.0);
    EXPECT_EQ(text(1, 0), t->formatPrice(106.0));
    EXPECT_EQ(text(50, 0), t->formatPrice(93.75));
    EXPECT_EQ(text(25, 0), t->formatPrice(100.0));
    EXPECT_EQ(text(25, 2), "3");
    EXPECT_TRUE(cell(25, 2).fontBold);
    EXPECT_EQ(cell(25, 2).backColor, DOMDisplay::LastBackColor);
    expectContiguousLadder(*t);
    // Centred only once the 10 ms timer has fired.
    EXPECT_EQ(display.DOMGrid.TopRow(), 1);
    loop.advance(9);
    EXPECT_EQ(display.DOMGrid.TopRow(), 1);
    loop.advance(1);
    EXPECT_EQ(display.DOMGrid.TopRow(), 25 - 21 / 2);
}

TEST_F(Ladder, TheBasePriceIsTheTradeElseTheBidElseTheAsk) {
    // A 0 means that quote is not pushed, so each case takes away the price that won the case
    // before.
    const struct {
        double trade, bid, ask, base;
    } cases[] = {{100.0, 99.5, 100.5, 100.0}, {0, 99.5, 100.5, 99.5}, {0, 0, 100.5, 100.5}};
    addRealtime();
    for (const auto& c : cases) {
        DOMDisplay d;
        auto t = newTicker();
        t->StartTicker(spec());
        if (c.trade != 0) reader().pushTrade(t0, c.trade, 1);
        if (c.bid != 0) reader().pushBid(t0, c.bid, 2);
        if (c.ask != 0) reader().pushAsk(t0, c.ask, 3);
        d.ticker(t);
        EXPECT_EQ(d.basePrice(), c.base) << c.trade << " " << c.bid;
        EXPECT_EQ(d.priceToRow(c.base), 25);
        // Quotes not chosen as the base still appear in their own columns; with base 100 the bid
        // at 99.5 is on row 27 and the ask at 100.5 on row 23.
        if (c.bid != 0) {
            EXPECT_EQ(d.DOMGrid.TextMatrix(d.priceToRow(c.bid), 1), "2");
        }
        if (c.ask != 0) {
            EXPECT_EQ(d.DOMGrid.TextMatrix(d.priceToRow(c.ask), 3), "3");
        }
        // The display lets go of the ticker before it is stopped, so the next case starts with
        // nothing attached.
        d.finish();
        t->StopTicker();
    }
}

TEST_F(Ladder, WithNoPriceTheLadderIsBuiltAroundTheFirstDepthPriceNotZero) {
    auto t = show(0);
    EXPECT_EQ(display.ladderRows(), 0);
    // The header and the empty bottom row remain even without a ladder.
    EXPECT_EQ(display.DOMGrid.Rows(), 2);
    // Uses up the centring timer started by attaching. The clock does not move again, so the top
    // row checked at the end comes from the build itself.
    loop.advance(10);
    reader().pushDepth(t0, 0, DOMInsert, DOMBid, 5000.0, 2);
    reader().pushDepth(t0, 1, DOMInsert, DOMBid, 4999.75, 7);
    // The base is the price inserted at position 1, not the 5000.0 at position 0.
    EXPECT_EQ(display.basePrice(), 4999.75);
    EXPECT_EQ(display.ladderRows(), 50); // no growth from 0 up to the price
    EXPECT_EQ(rowOf(4999.75), 25);
    EXPECT_EQ(text(25, 1), "7");
    expectContiguousLadder(*t);
    EXPECT_EQ(display.DOMGrid.TopRow(), 25 - 21 / 2);
}

TEST_F(Ladder, APriceFiveTicksFromAnEndGrowsTheLadderThereSixDoesNot) {
    const struct {
        // Negative values lie outside the ladder. Six ticks below 93.75 is 92.25, which one step
        // down to 91.25 takes in; twelve below is 90.75, which needs a second step.
        int32_t ticksFromEnd;
        bool atBottom;
        int32_t rows;
        bool shown;
    } cases[] = {{6, true, 50, true},  {5, true, 60, true},  {6, false, 50, true},
                 {5, false, 60, true}, {-6, true, 60, true}, {-12, true, 60, false}};
    addRealtime();
    for (const auto& c : cases) {
        DOMDisplay d;
        d.resize(6000, 21 * uicommon::GridModel::DefaultRowHeight);
        auto t = newTicker();
        t->StartTicker(spec());
        reader().pushTrade(t0, 100.0, 1);
        d.ticker(t);
        const double price = c.atBottom ? 93.75 + c.ticksFromEnd * 0.25 : 106.0 - c.ticksFromEnd * 0.25;
        MarketDepthEvent ev;
        ev.side = c.atBottom ? DOMBid : DOMAsk;
        ev.price = price;
        ev.size = 9;
        d.setMarketDepthCell(ev);
        // Grown by one step of half the visible rows; a price beyond that step is not shown yet, and the
        // next update there grows the ladder by another step.
        EXPECT_EQ(d.ladderRows(), c.rows) << c.ticksFromEnd << " " << c.atBottom;
        if (!c.shown) {
            // The first update grew the ladder but left the price below its end, so there is no
            // cell to check until the event is repeated.
            EXPECT_LT(price, d.lowestPrice());
            d.setMarketDepthCell(ev);
            EXPECT_EQ(d.ladderRows(), c.rows + 10);
        }
        EXPECT_EQ(d.DOMGrid.TextMatrix(d.priceToRow(price), c.atBottom ? 1 : 3), "9");
        for (int32_t r = 1; r <= d.ladderRows(); ++r)
            ASSERT_EQ(d.DOMGrid.TextMatrix(r, 0), t->formatPrice(d.highestPrice() - (r - 1) * 0.25)) << r;
        if (c.rows != 50) {
            // Growth at the top pushes 100.0 from row 25 to 35 and so moves the top row to 25;
            // growth at the bottom leaves it at 15.
            EXPECT_EQ(d.DOMGrid.TopRow(), std::max(d.priceToRow(100.0) - 10, 1)); // centred on the last trade
        }
        d.finish();
        t->StopTicker();
    }
}

TEST_F(Ladder, CellsAreColouredOnlyWhenTheyFillOrEmpty) {
    auto t = show(100.0);
    // Colouring a cell moves the grid's selection, so the number of selection changes tells
    // whether a cell was coloured or just given a new text.
    int32_t moves = 0;
    auto c = display.DOMGrid.SelectionChanged.connect([&] { ++moves; });
    cellEvent(*t, DOMBid, 99.0, 4);
    EXPECT_EQ(cell(rowOf(99.0), 1).backColor, DOMDisplay::BidBackColor);
    cellEvent(*t, DOMAsk, 101.0, 6);
    EXPECT_EQ(cell(rowOf(101.0), 3).backColor, DOMDisplay::AskBackColor);
    const int32_t afterFills = moves;
    EXPECT_GT(afterFills, 0);
    cellEvent(*t, DOMBid, 99.0, 8);
    cellEvent(*t, DOMAsk, 101.0, 1);
    EXPECT_EQ(moves, afterFills); // a new size in a filled cell only changes the text
    EXPECT_EQ(text(rowOf(99.0), 1), "8");
    cellEvent(*t, DOMBid, 99.0, 0);
    EXPECT_EQ(text(rowOf(99.0), 1), "");
    EXPECT_EQ(cell(rowOf(99.0), 1).backColor, DOMDisplay::LadderBackColor);
    // After colouring, the selection is put back on the first ladder row.
    EXPECT_EQ(display.DOMGrid.Row(), 1);
    EXPECT_EQ(display.DOMGrid.Col(), 0);
    // An emptied Last cell keeps its bold and shows it again when it fills.
    cellEvent(*t, DOMLast, 100.0, 0);
    EXPECT_EQ(cell(25, 2).backColor, DOMDisplay::LadderBackColor);
    // Emptying the cell does not forget the price of the last trade.
    EXPECT_EQ(display.lastTradePrice(), 100.0);
    cellEvent(*t, DOMLast, 100.0, 2);
    EXPECT_TRUE(cell(25, 2).fontBold);
    EXPECT_EQ(cell(25, 2).backColor, DOMDisplay::LastBackColor);
}

TEST_F(Ladder, AResetHaltsOnceAndTheNextCellResumesOnceBeforeItShows) {
    auto t = show(100.0);
    reader().pushDepth(t0, 0, DOMInsert, DOMBid, 99.75, 2);
    reader().pushDepth(t0, 1, DOMInsert, DOMBid, 99.5, 7);
    reader().pushTrade(t0, 101.0, 1);
    // Makes 101.0 the display's last trade, which the reset below takes as its new base.
    cellEvent(*t, DOMLast, 101.0, 1);
    std::vector<std::string> events;
    auto h = display.Halted.connect([&] { events.push_back("Halted"); });
    // The handler reads the cell at the moment of the signal; an empty text there proves that
    // Resumed comes before the new size is written.
    auto r = display.Resumed.connect(
        [&] { events.push_back("Resumed " + display.DOMGrid.TextMatrix(display.priceToRow(99.5), 1)); });
    display.resetMarketDepth({});
    EXPECT_EQ(events, (std::vector<std::string>{"Halted"}));
    // The header stays, the old rows go: a fresh ladder around the last trade, every cell empty.
    EXPECT_EQ(text(0, 2), "Last");
    EXPECT_EQ(display.basePrice(), 101.0);
    // The last trade is used for the rebuild and then cleared.
    EXPECT_EQ(display.lastTradePrice(), 0);
    EXPECT_EQ(rowOf(101.0), 25);
    expectContiguousLadder(*t);
    for (int32_t row = 1; row <= display.ladderRows(); ++row)
        for (int32_t col = 1; col <= 3; ++col) {
            ASSERT_EQ(text(row, col), "");
            // The rows are new, so their colour is 0 and not the background given to an emptied
            // cell.
            ASSERT_EQ(cell(row, col).backColor, 0u);
        }
    cellEvent(*t, DOMBid, 99.5, 3);
    cellEvent(*t, DOMBid, 99.25, 3);
    // The second cell raises nothing more, and nothing follows "Resumed " because 99.5 was still
    // empty.
    EXPECT_EQ(events, (std::vector<std::string>{"Halted", "Resumed "}));
    EXPECT_EQ(text(rowOf(99.5), 1), "3");
}

TEST_F(Ladder, AResetWithNoTradeSinceKeepsTheBasePrice) {
    auto t = show(100.0);
    display.resetMarketDepth({});
    EXPECT_EQ(display.basePrice(), 100.0);
    // The first reset cleared the last trade to 0; the second must not build a ladder around that
    // 0.
    display.resetMarketDepth({}); // no trade since the last reset
    EXPECT_EQ(display.basePrice(), 100.0);
    EXPECT_EQ(display.lowestPrice(), 93.75);
    EXPECT_EQ(display.ladderRows(), 50);
    expectContiguousLadder(*t);
}

TEST_F(Ladder, ASecondTickerEndsTheFirstOnesDeliveryAndStartsAFreshLadder) {
    auto first = show(100.0);
    auto second = newTicker();
    second->StartTicker(spec());
    reader().pushTrade(t0, 20.0, 1);
    log->clear();
    display.ticker(second);
    EXPECT_EQ(std::count(log->begin(), log->end(), "StopMarketDepth"), 1); // the first ticker's depth
    EXPECT_EQ(display.basePrice(), 20.0);
    // 20 - 25 * 0.25 = 13.75, so no row of the first ladder is left.
    EXPECT_EQ(display.lowestPrice(), 13.75);
    expectContiguousLadder(*second);
    // The first ticker's depth no longer reaches the ladder.
    realtime->readers.front()->pushDepth(t0, 0, DOMInsert, DOMAsk, 100.25, 3);
    realtime->readers.front()->pushDepth(t0, 1, DOMInsert, DOMAsk, 100.5, 3);
    EXPECT_EQ(display.ladderRows(), 50);
    for (int32_t row = 1; row <= display.ladderRows(); ++row)
        ASSERT_EQ(text(row, 3), "");
}

TEST_F(Ladder, FinishStopsTheDepthAndLeavesTheLadderOnShow) {
    auto t = show(100.0);
    reader().pushDepth(t0, 0, DOMInsert, DOMBid, 99.75, 2);
    reader().pushDepth(t0, 1, DOMInsert, DOMBid, 99.5, 7);
    display.finish();
    EXPECT_EQ(std::count(log->begin(), log->end(), "StopMarketDepth"), 1);
    EXPECT_FALSE(display.hasTicker());
    reader().pushDepth(t0, 2, DOMInsert, DOMBid, 99.25, 1);
    EXPECT_EQ(text(rowOf(99.25), 1), "");
    EXPECT_EQ(text(rowOf(99.5), 1), "7");
    // Well past the 10 ms after which the timer would have centred the ladder.
    loop.advance(20);
    EXPECT_EQ(display.DOMGrid.TopRow(), 1); // the stopped timer centres nothing
    // Finishing twice is allowed and does not stop the depth a second time.
    display.finish();
    EXPECT_EQ(std::count(log->begin(), log->end(), "StopMarketDepth"), 1);
}

TEST_F(Ladder, AReplayingTickerRefusesDepthAndTheLadderFinishesItself) {
    auto t = newTicker();
    t->replayingTickfile(platform::libraryKey, true);
    // The contract list is attached and loaded by hand in place of StartTicker, which is enough to
    // bring the ticker to running.
    auto list = root->NewContracts(spec());
    t->Contracts(platform::libraryKey, list);
    list->Load();
    ASSERT_EQ(t->State(), TickerStateRunning);
    t->Trade(t0, 100.0, 2);
    display.ticker(t);
    // The refusal is delivered by the loop, not during the attach, so the ticker is still held
    // until the clock moves.
    EXPECT_TRUE(display.hasTicker());
    loop.advance(1);
    EXPECT_FALSE(display.hasTicker());
    EXPECT_EQ(text(25, 2), "2");
    // Another notification changes nothing.
    display.ticker(t);
    // The clock does not move after the second attach, so its own refusal is still pending and
    // this notification is the sole one the ladder has seen.
    NotificationEvent other;
    other.eventCode = ApiNotifyNonSpecificNotification;
    t->Notification(other);
    EXPECT_TRUE(display.hasTicker());
}

TEST_F(Ladder, AStoppedTickerFinishesTheLadderAndEmptiesItsBook) {
    auto t = show(100.0, 99.75, 100.25);
    reader().pushDepth(t0, 0, DOMInsert, DOMBid, 99.75, 4);
    reader().pushDepth(t0, 1, DOMInsert, DOMBid, 99.5, 7);
    reader().pushDepth(t0, 0, DOMInsert, DOMAsk, 100.25, 5);
    reader().pushDepth(t0, 1, DOMInsert, DOMAsk, 100.5, 9);
    // Makes sure the book was on show, so that the empty cells below mean something. Unlike
    // finish(), a stopping ticker takes its bids and asks with it.
    ASSERT_EQ(text(rowOf(100.5), 3), "9");
    t->StopTicker();
    EXPECT_FALSE(display.hasTicker());
    for (int32_t row = 1; row <= display.ladderRows(); ++row)
        for (int32_t col : {1, 3}) {
            ASSERT_EQ(text(row, col), "") << row;
            ASSERT_NE(cell(row, col).backColor, DOMDisplay::BidBackColor) << row;
            ASSERT_NE(cell(row, col).backColor, DOMDisplay::AskBackColor) << row;
        }
    EXPECT_EQ(text(25, 2), "3"); // the trades stay
    EXPECT_EQ(display.ladderRows(), 50);
}

TEST_F(Ladder, ATickerWithoutAContractIsRefused) {
    // The ticker was never started and has no contract; the refusal must leave the display without
    // a ticker.
    auto t = newTicker();
    EXPECT_THROW(display.ticker(t), platform::Error);
    EXPECT_FALSE(display.hasTicker());
}

} // namespace
