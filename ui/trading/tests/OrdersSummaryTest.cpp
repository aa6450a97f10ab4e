// The orders summary's model on the library's real plexes, orders and position managers: its tree of
// rows, the money figures, the nodes, the end of listening, the selection and the in-cell editor.
#include "ui/trading/OrdersSummary.h"

#include "api/common/EnumTexts.h"
#include "api/orders/ProfitListener.h"
#include "testing/ThreadState.h"
#include "ui/trading/LocaleDates.h"
#include "ui/trading/tests/SummaryFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using korvaneui::OrdersSummary;
using namespace korvane; // NOLINT(google-build-using-namespace)
using uicommon::OleColor;

namespace {

// These are roles, not positions. In a plex without a stop the target still has role 2 here, while
// selectedOrderIndex() reports its place in the plex counted from 1, which is then 2 and not 3.
constexpr int32_t Entry = 0, Stop = 1, Target = 2, Closeout = 3;

// Each test gets its own market and summary. The helpers turn plexes, orders and tickers into grid
// rows at the moment of the call, so they stay right after rows have been inserted above.
class OrdersSummaryModel : public testsupport::ThreadStateTest {
protected:
    OrdersSummaryModel() {
        connections.push_back(summary.Click.connect([this] { events.push_back("Click"); }));
        connections.push_back(summary.SelectionChanged.connect([this] { events.push_back("SelectionChanged"); }));
        summary.Resize(12810, 4245);
    }
    // The summary is detached while the market and the recorded events still exist, since the
    // members are destroyed only after this body has run.
    ~OrdersSummaryModel() override { summary.finish(); }

    const std::string& text(int32_t row, int32_t col) const { return grid().TextMatrix(row, col); }
    const uicommon::GridModel& grid() const { return summary.Grid; }
    // The list ends at the first row with an empty column 0, so it can't count the rows of a
    // contract without a symbol. The test for that case looks at the row data instead.
    std::vector<std::string> symbols() const {
        std::vector<std::string> out;
        for (int32_t r = OrdersSummary::FirstDataRow; r < grid().Rows() && !text(r, 0).empty(); ++r)
            out.push_back(text(r, 0));
        return out;
    }
    // Events are cleared first, so afterwards they hold what this one click raised.
    void click(int32_t row, int32_t col) {
        events.clear();
        summary.Grid.clickCell(row, col);
    }
    // The lookups return 0 where there is no such row. Row 0 is a header, so it can't be confused
    // with a data row.
    int32_t row(const std::shared_ptr<OrderPlex>& plex) const { return summary.plexRow(plex->indexApplication()); }
    int32_t orderRow(const std::shared_ptr<OrderPlex>& plex, int32_t role) const {
        return summary.orderRow(plex->indexApplication(), role);
    }
    int32_t positionRow(const std::shared_ptr<Ticker>& t) const {
        return summary.positionRow(t->PositionManager()->indexApplication());
    }
    // The figure goes straight to the listener that the summary keeps for the plex, so a test can
    // set an exact amount without moving the market.
    void profit(const std::shared_ptr<OrderPlex>& plex, ProfitTypes type, double amount) {
        summary.plexProfitListener(plex->indexApplication())
            ->profitAmount(ProfitEvent{plex, type, platform::Currency::fromDouble(amount), "USD"});
    }
    // Opens the editor on a cell and types into it.
    void edit(int32_t row, int32_t col, const std::string& typed) {
        // The click clears the recorded events, and it also commits an editor that is still open
        // elsewhere. The text is only placed in the editor here: the caller sends it with
        // editorKey(13) or by clicking another cell.
        click(row, col);
        ASSERT_TRUE(summary.EditText.Visible()) << row << "," << col;
        summary.EditText.Text(typed);
    }

    // The declaration order matters: the summary keeps working with the measurer and so comes
    // after it, and the connections come last so that they go before the events and the summary
    // they refer to.
    summarytest::Market market;
    uicommon::FixedTextMeasurer measurer;
    OrdersSummary summary{measurer};
    std::vector<std::string> events;
    std::vector<platform::Connection> connections;
};

TEST_F(OrdersSummaryModel, TheGridStartsWithThreeHeaderRowsFifteenColumnsAndEmptyTables) {
    // Three header rows and 17 empty ones. Later row counts build on this: position and plex rows
    // use up empty rows, while order rows add to the total.
    EXPECT_EQ(grid().Rows(), 20);
    EXPECT_EQ(grid().FixedRows(), 3);
    EXPECT_EQ(grid().Cols(), 15);
    EXPECT_EQ(summary.plexTableSize(), 51);
    EXPECT_EQ(summary.positionTableSize(), 21);
    EXPECT_FALSE(summary.EditText.Visible());
    EXPECT_EQ(summary.EditText.Text(), "");
    // Each unit is a letter's or a digit's width: 120 twips in this measurer.
    EXPECT_FLOAT_EQ(summary.letterWidth(), 120);
    EXPECT_FLOAT_EQ(summary.digitWidth(), 120);
    struct Header {
        int32_t row, col;
        const char* text;
    };
    // Header row 1 has just two texts of its own, and column 1 has none because it holds the
    // expand and contract pictures.
    for (const Header& h : std::vector<Header>{{0, 0, "Symbol"}, {0, 2, "Exchange"},      {0, 3, "Size"},
                                               {0, 4, "Profit"}, {0, 5, "Max"},           {0, 6, "Drawdown"},
                                               {0, 7, "Curr"},   {1, 2, "Creation Time"}, {1, 7, "Curr"},
                                               {2, 2, "Mode"},   {2, 4, "Avg"},           {2, 5, "Status"},
                                               {2, 6, "Action"}, {2, 7, "Rem Qty"},       {2, 8, "Order type"},
                                               {2, 9, "Price"},  {2, 10, "Trigger"},      {2, 11, "Last fill time"},
                                               {2, 12, "Fill"},  {2, 13, "Id"},           {2, 14, "Vendor id"}})
        EXPECT_EQ(text(h.row, h.col), h.text) << h.row << "," << h.col;
    // The widest header cell of a column sets its width, and the last written its alignment.
    EXPECT_EQ(grid().ColWidth(0), 15 * 120);
    EXPECT_EQ(grid().ColWidth(1), 3 * 120);
    EXPECT_EQ(grid().ColWidth(5), 15 * 120);
    EXPECT_EQ(grid().ColWidth(4), 9 * 120);
    // The time columns: 17 digits, or a whole date and time of the user's form when that is wider.
    const auto time = korvaneui::generalDateText(platform::Date(46384.958)).toStdString();
    for (const int32_t c : {2, 11}) {
        EXPECT_GE(grid().ColWidth(c), 17 * 120) << c;
        // The comparison is strict, so the column is wider than the date text itself and the text
        // does not touch the cell's edge.
        EXPECT_GT(grid().ColWidth(c), measurer.textWidth(time)) << c;
    }
    for (const int32_t c : {0, 2, 5, 6, 8, 13, 14})
        EXPECT_EQ(grid().ColAlignment(c), uicommon::GridAlignLeftCenter) << c;
    EXPECT_EQ(grid().ColAlignment(1), uicommon::GridAlignCenterCenter);
    for (const int32_t c : {3, 4, 7, 9, 10, 11, 12})
        EXPECT_EQ(grid().ColAlignment(c), uicommon::GridAlignRightCenter) << c;
    // Merging is what lets column 0 show a symbol once for a whole group although each row holds
    // the text.
    EXPECT_TRUE(grid().MergeCol(0));
    EXPECT_FALSE(grid().MergeCol(1));
    EXPECT_EQ(grid().SelectionMode(), 1);
}

// The ES ticker and its plex exist before monitoring begins, the NQ ones are added after it. Only
// the second pair may get rows.
TEST_F(OrdersSummaryModel, OnlyTickersAndPlexesAddedAfterMonitoringShowPositionFirstThenPlexAndOrders) {
    auto es = market.ticker("ESM7");
    auto before = market.bracket(es, 4499, 4495, 4505);
    summary.monitorWorkspace(market.workspace);
    EXPECT_EQ(symbols().size(), 0u);
    market.quote(*es, 'B', 4500.25);
    EXPECT_EQ(symbols().size(), 0u) << "a ticker that was there before is not followed";

    auto nq = market.ticker("NQM7");
    auto plex = market.bracket(nq, 4499, 4495, 4505);
    // Position row 3, plex row 4, then entry, stop and target.
    EXPECT_EQ(positionRow(nq), 3);
    EXPECT_EQ(row(plex), 4);
    EXPECT_EQ(orderRow(plex, Entry), 5);
    EXPECT_EQ(orderRow(plex, Stop), 6);
    EXPECT_EQ(orderRow(plex, Target), 7);
    EXPECT_EQ(orderRow(plex, Closeout), 0);
    EXPECT_EQ(symbols(), std::vector<std::string>(5, "NQM7"));
    // The three bracket orders bring the count from 20 to 23.
    EXPECT_EQ(grid().Rows(), 23) << "order rows are inserted; position and plex rows took empty ones";
    // Order rows carry the key of their plex, so the key alone tells which plex a row belongs to
    // but not which of its orders. A free row has key 0.
    EXPECT_EQ(grid().RowData(3), OrdersSummary::PositionKeyBase + nq->PositionManager()->indexApplication());
    for (int32_t r = 4; r <= 7; ++r)
        EXPECT_EQ(grid().RowData(r), OrdersSummary::PlexKeyBase + plex->indexApplication());
    EXPECT_EQ(grid().RowData(8), 0);

    EXPECT_EQ(text(3, 2), "GLOBEX");
    EXPECT_EQ(text(3, 3), "0");
    EXPECT_EQ(text(3, 7), "USD");
    EXPECT_EQ(grid().cell(3, 1).picture, uicommon::GridPictureContract);
    for (int32_t c = 1; c < 15; ++c) {
        EXPECT_EQ(grid().cell(3, c).backColor, OrdersSummary::ColorGrey) << c;
        EXPECT_EQ(grid().cell(3, c).foreColor, OrdersSummary::ColorWhite) << c;
        EXPECT_TRUE(grid().cell(3, c).fontBold) << c;
    }
    EXPECT_EQ(text(4, 2), korvaneui::generalDateText(plex->creationTime()).toStdString());
    EXPECT_EQ(text(4, 3), "") << "the plex size shows once it changes";
    EXPECT_EQ(text(4, 7), "USD");
    EXPECT_EQ(grid().cell(4, 1).picture, uicommon::GridPictureContract);
    EXPECT_EQ(grid().cell(4, 4).backColor, OrdersSummary::ColorGrey);
    // A colour of 0 means that the cell has no colour of its own and takes the grid's.
    EXPECT_EQ(grid().cell(4, 2).backColor, 0u);

    const std::vector<std::string> modes{"Entry", "Stop", "Target"};
    // The array follows the order of the modes above and of the rows, so one index serves for all
    // three.
    const std::shared_ptr<Order> orders[] = {plex->entryOrder(), plex->stoporder(), plex->targetOrder()};
    for (int32_t i = 0; i < 3; ++i) {
        const int32_t r = 5 + i;
        const Order& o = *orders[i];
        EXPECT_EQ(text(r, 2), modes[static_cast<size_t>(i)]);
        EXPECT_EQ(text(r, 3), "0");
        EXPECT_EQ(text(r, 4), "") << "no average before a fill";
        EXPECT_EQ(text(r, 5), OrderStatusToString(o.status()));
        EXPECT_EQ(text(r, 6), i == 0 ? "Buy" : "Sell");
        EXPECT_EQ(text(r, 7), "1");
        EXPECT_EQ(text(r, 8), OrderTypeToString(o.orderType()));
        EXPECT_EQ(text(r, 9), nq->formatPrice(o.limitPrice(), true));
        EXPECT_EQ(text(r, 10), nq->formatPrice(o.triggerPrice(), true));
        EXPECT_EQ(text(r, 11), "");
        EXPECT_EQ(text(r, 13), o.id());
        EXPECT_EQ(text(r, 14), o.brokerId());
    }
    // The loop compares the cells with the library's own formatting. These literals also pin the
    // format and show that each price stands in the right column.
    EXPECT_EQ(text(5, 9), "4499.00");
    EXPECT_EQ(text(6, 10), "4495.00");
    EXPECT_EQ(text(7, 9), "4505.00");
    EXPECT_EQ(text(5, 10), "") << "a limit entry has no trigger price";
}

// A bracket takes entry, stop and target prices, and a 0 for the stop or target leaves that order
// out. Each plex here thus has two rows, its own and its entry's.
TEST_F(OrdersSummaryModel, SymbolGroupsStandInByteOrderAndPlexesOfAGroupInTheOrderSeen) {
    summary.monitorWorkspace(market.workspace);
    auto es = market.ticker("ES");
    auto first = market.bracket(es, 4499, 0, 0);
    auto aapl = market.ticker("AAPL");
    auto apple = market.bracket(aapl, 4499, 0, 0);
    auto second = market.bracket(es, 4498, 0, 0);
    EXPECT_EQ(symbols(), (std::vector<std::string>{"AAPL", "AAPL", "AAPL", "ES", "ES", "ES", "ES", "ES"}));
    EXPECT_EQ(positionRow(aapl), 3);
    EXPECT_EQ(row(apple), 4);
    // AAPL was seen after ES but sorts before it, so its three rows at 3 to 5 push the ES group
    // down to 6. The second ES plex follows the first one's entry at row 8 and lands on 9.
    EXPECT_EQ(positionRow(es), 6);
    EXPECT_EQ(row(first), 7);
    EXPECT_EQ(row(second), 9);
    EXPECT_EQ(orderRow(second, Entry), 10);
    // Column 0 shows each symbol once.
    EXPECT_EQ(grid().mergedRowSpan(3, 0), 3);
    EXPECT_EQ(grid().mergedRowSpan(6, 0), 5);
    // A row inside a merged block reports a span of 0; the block's first row carries the whole
    // count.
    EXPECT_EQ(grid().mergedRowSpan(7, 0), 0);
    // A symbol that sorts after every capital letter's.
    auto late = market.ticker("_X");
    // The underscore is 95 in ASCII and Z is 90, so comparing bytes puts this symbol last, where a
    // language's sorting rules may put it first. Eight rows are in use from row 3, which makes its
    // position row 11.
    market.bracket(late, 4499, 0, 0);
    EXPECT_EQ(symbols().back(), "_X");
    EXPECT_EQ(positionRow(late), 11);
}

// A contract without a local symbol: its rows have no text in column 0, yet each keeps a row of its own.
TEST_F(OrdersSummaryModel, RowsWithoutASymbolAreTakenRowsAllTheSame) {
    summary.monitorWorkspace(market.workspace);
    auto blank = market.ticker("", "ES");
    ASSERT_EQ(blank->State(), TickerStateRunning);
    auto a = market.bracket(blank, 4499, 0, 0);
    auto b = market.bracket(blank, 4498, 0, 0);
    EXPECT_EQ(positionRow(blank), 3);
    EXPECT_EQ(row(a), 4);
    EXPECT_EQ(orderRow(a, Entry), 5);
    EXPECT_EQ(row(b), 6);
    EXPECT_EQ(orderRow(b, Entry), 7);
    // Rows 3 to 7 are taken and row 8 is the first free one. Whether a row is free must be judged
    // by its key: going by the empty text in column 0 would let the next plex overwrite rows in
    // use.
    EXPECT_EQ(grid().RowData(8), 0);
}

TEST_F(OrdersSummaryModel, ACloseoutGoesUnderItsPlexsLastOrderAndPushesTheNextPlexDown) {
    summary.monitorWorkspace(market.workspace);
    auto es = market.ticker("ESM7");
    auto first = market.bracket(es, 0, 0, 4510); // market entry and a target, no stop
    auto second = market.bracket(es, 4490, 4480, 0);
    EXPECT_EQ(orderRow(first, Entry), row(first) + 1);
    EXPECT_EQ(orderRow(first, Stop), 0);
    // Without a stop the target moves up to directly below the entry. The first plex takes three
    // rows in all, so the second one starts three rows further down.
    EXPECT_EQ(orderRow(first, Target), row(first) + 2);
    const int32_t secondBefore = row(second);
    EXPECT_EQ(secondBefore, row(first) + 3);

    // A market buy fills at the ask, which is why the average shown below is exactly this price.
    market.quote(*es, 'A', 4500.25); // the entry fills
    ASSERT_EQ(first->entryOrder()->status(), OrderStatusFilled);
    EXPECT_EQ(text(orderRow(first, Entry), 3), "1");
    EXPECT_EQ(text(orderRow(first, Entry), 4), "4500.25");
    EXPECT_EQ(text(orderRow(first, Entry), 5), "Filled");
    EXPECT_FALSE(text(orderRow(first, Entry), 11).empty());
    EXPECT_EQ(text(row(first), 3), "1") << "the size shows once it changes";
    EXPECT_EQ(text(positionRow(es), 3), "1");

    first->CloseOut("MKT");
    market.quote(*es, 'B', 4500); // the target's cancel completes; the closeout follows
    ASSERT_NE(first->closeoutOrder(), nullptr);
    EXPECT_EQ(orderRow(first, Closeout), row(first) + 3);
    EXPECT_EQ(text(orderRow(first, Closeout), 2), "Closeout");
    EXPECT_EQ(grid().RowData(orderRow(first, Closeout)), OrdersSummary::PlexKeyBase + first->indexApplication());
    // The closeout takes one inserted row, so the next plex and its orders move down by one.
    EXPECT_EQ(row(second), secondBefore + 1);
    // The texts are read by plain row number and not through orderRow(), which shows that the
    // cells themselves moved and not just the stored row numbers.
    EXPECT_EQ(text(row(second) + 1, 2), "Entry");
    EXPECT_EQ(text(row(second) + 2, 2), "Stop");

    // Both go on updating their own rows.
    market.quote(*es, 'B', 4501);
    EXPECT_EQ(text(orderRow(first, Closeout), 5), OrderStatusToString(first->closeoutOrder()->status()));
    // No tick follows the cancel, so the cells are compared with whatever status the orders have
    // now. A stored row number missed by the insertion would leave these cells out of date.
    second->Cancel();
    EXPECT_EQ(text(orderRow(second, Entry), 5), OrderStatusToString(second->entryOrder()->status()));
    EXPECT_EQ(text(orderRow(second, Stop), 5), OrderStatusToString(second->stoporder()->status()));
}

TEST_F(OrdersSummaryModel, MoneyShowsTwoDecimalsGreenFromZeroUpAndRedBelowWithDrawdownsNegated) {
    summary.monitorWorkspace(market.workspace);
    auto es = market.ticker("ESM7");
    auto plex = market.bracket(es, 4499, 0, 0);
    const int32_t r = row(plex);
    struct Case {
        ProfitTypes type;
        double amount;
        int32_t col;
        const char* shown;
        OleColor colour;
    };
    // 1234567.125 must give .13, which rounding halves to even would not. A drawdown of 0.004 is
    // negated to -0.004 and rounds to nothing: it has to show as "0.00" in the profit colour,
    // without a minus sign or red, so the colour follows the figure shown and not the raw amount.
    for (const Case& c : std::vector<Case>{
             {ProfitTypeProfit, 0, 4, "0.00", OrdersSummary::ColorProfit},
             {ProfitTypeProfit, -37.5, 4, "-37.50", OrdersSummary::ColorLoss},
             {ProfitTypeProfit, 1234567.125, 4, "1234567.13", OrdersSummary::ColorProfit},
             {ProfitTypeMaxProfit, 62.5, 5, "62.50", OrdersSummary::ColorProfit},
             {ProfitTypeDrawdown, 12.5, 6, "-12.50", OrdersSummary::ColorLoss},
             {ProfitTypeDrawdown, 0, 6, "0.00", OrdersSummary::ColorProfit},
             {ProfitTypeDrawdown, 0.004, 6, "0.00", OrdersSummary::ColorProfit},
         }) {
        profit(plex, c.type, c.amount);
        EXPECT_EQ(text(r, c.col), c.shown) << c.amount;
        EXPECT_EQ(grid().cell(r, c.col).foreColor, c.colour) << c.amount;
        EXPECT_EQ(grid().cell(r, c.col).backColor, OrdersSummary::ColorGrey);
    }
    // A position's session figures go to its row; the trade figures nowhere.
    const auto pm = es->PositionManager();
    auto listener = summary.positionProfitListener(pm->indexApplication());
    listener->profitAmount(ProfitEvent{pm, ProfitTypeSessionDrawdown, platform::Currency::fromDouble(25), "USD"});
    // Had the trade profit been accepted, it would have appeared in column 4, which is therefore
    // checked to be empty.
    listener->profitAmount(ProfitEvent{pm, ProfitTypetradeProfit, platform::Currency::fromDouble(99), "USD"});
    EXPECT_EQ(text(positionRow(es), 6), "-25.00");
    EXPECT_EQ(text(positionRow(es), 4), "");
}

// The profit path: each changed figure writes its one cell once, an unchanged one nothing, and no row is
// searched for.
TEST_F(OrdersSummaryModel, AProfitUpdateWritesOneCellOnlyWhenTheFigureShownChanges) {
    summary.monitorWorkspace(market.workspace);
    auto es = market.ticker("ESM7");
    std::vector<std::shared_ptr<OrderPlex>> plexes;
    for (int i = 0; i < 5; ++i)
        plexes.push_back(market.bracket(es, 4490 - i, 4480, 0));
    int writes = 0;
    // Cells are counted and not signals, so a repaint of a whole row would be noticed as well as a
    // repeated write.
    auto counted = summary.Grid.CellsChanged.connect(
        [&](const uicommon::GridRange& r) { writes += (r.row2 - r.row1 + 1) * (r.col2 - r.col1 + 1); });
    // The count is taken after the rows exist, so that the searches made while adding them are
    // left out.
    const int64_t searches = summary.rowSearches();
    // Each figure twice in a row, crossing from red to green on the way: one write (text and colour) per change.
    for (int i = 0; i < 100; ++i)
        for (const auto& p : plexes)
            profit(p, ProfitTypeProfit, 12.5 * (i / 2) - 300);
    // The division i / 2 is an integer one, so each amount comes twice: -300, -300, -287.5, -287.5
    // and so on up to 312.5. That makes 50 different figures for each of the five plexes.
    EXPECT_EQ(writes, 5 * 50) << "changed figures only";
    EXPECT_EQ(grid().cell(row(plexes[0]), 4).foreColor, OrdersSummary::ColorProfit);
    EXPECT_EQ(summary.rowSearches(), searches);
    writes = 0;
    profit(plexes[0], ProfitTypeProfit, 100);
    profit(plexes[0], ProfitTypeProfit, 100.001); // shows as the same
    // Both amounts show as "100.00", so the second one writes nothing. The comparison is made on
    // the shown figure, not on the amount.
    EXPECT_EQ(writes, 1);
}

TEST_F(OrdersSummaryModel, CollapsingAndExpandingKeepEachPlexsOwnFlag) {
    summary.monitorWorkspace(market.workspace);
    auto es = market.ticker("ESM7");
    auto a = market.bracket(es, 4499, 4495, 4505);
    auto b = market.bracket(es, 4498, 4494, 0);
    const int32_t pos = positionRow(es);
    const auto shown = [&](int32_t r) { return grid().RowIsVisible(r); };

    click(orderRow(a, Entry), 1); // a click in column 1 of an order row changes nothing
    EXPECT_TRUE(shown(orderRow(a, Entry)));
    // The node stays as it is, but the click still selects the order and raises both events.
    EXPECT_EQ(events, (std::vector<std::string>{"Click", "SelectionChanged"}));

    click(row(a), 1);
    EXPECT_FALSE(summary.plexExpanded(a->indexApplication()));
    EXPECT_EQ(grid().cell(row(a), 1).picture, uicommon::GridPictureExpand);
    for (const int32_t role : {Entry, Stop, Target})
        EXPECT_FALSE(shown(orderRow(a, role)));
    EXPECT_TRUE(shown(row(a)));
    EXPECT_TRUE(shown(orderRow(b, Entry)));

    // Plex a is already collapsed and b is open when the position is collapsed. Hiding rows must
    // not alter either plex's flag, or the expansion below could not bring back the earlier
    // picture.
    click(pos, 1);
    EXPECT_FALSE(summary.positionExpanded(es->PositionManager()->indexApplication()));
    EXPECT_EQ(grid().cell(pos, 1).picture, uicommon::GridPictureExpand);
    // The stop of b is the last row of the group, so this loop covers every row under the
    // position.
    for (int32_t r = pos + 1; r <= orderRow(b, Stop); ++r)
        EXPECT_FALSE(shown(r)) << r;
    EXPECT_TRUE(shown(pos));

    click(pos, 1);
    EXPECT_EQ(grid().cell(pos, 1).picture, uicommon::GridPictureContract);
    EXPECT_TRUE(shown(row(a)));
    EXPECT_TRUE(shown(row(b)));
    // Expanding the position shows the plex rows again, but order rows only where the plex's own
    // flag is set.
    EXPECT_FALSE(shown(orderRow(a, Entry))) << "a stays collapsed";
    EXPECT_TRUE(shown(orderRow(b, Entry)));
    EXPECT_TRUE(shown(orderRow(b, Stop)));
    EXPECT_FALSE(summary.plexExpanded(a->indexApplication()));
    EXPECT_TRUE(summary.plexExpanded(b->indexApplication()));

    click(row(a), 1);
    for (const int32_t role : {Entry, Stop, Target})
        EXPECT_TRUE(shown(orderRow(a, role)));
    // A row inserted later shows at the default height whatever the nodes above it.
    click(pos, 1);
    // The position is collapsed at this moment, and the new rows are visible all the same.
    auto c = market.bracket(es, 4497, 0, 0);
    EXPECT_TRUE(shown(row(c)));
    EXPECT_TRUE(shown(orderRow(c, Entry)));
}

TEST_F(OrdersSummaryModel, APlexCompletedFlatStopsHearingChangesWhileItsProfitsGoOn) {
    summary.monitorWorkspace(market.workspace);
    auto es = market.ticker("ESM7");
    // A buy limit at 4490 stays unfilled when the ask is 4500.25, so this plex can complete
    // without a position while the market entry of the other one fills.
    auto flat = market.bracket(es, 4490, 4480, 0);
    auto held = market.bracket(es, 0, 4480, 4520); // market entry: fills at the next ask
    market.quote(*es, 'A', 4500.25);
    ASSERT_EQ(held->size(), 1);
    EXPECT_TRUE(summary.hearsPlexChanges(flat->indexApplication()));

    flat->Cancel();
    market.quote(*es, 'B', 4500);
    ASSERT_EQ(flat->State(), OrderPlexStateClosed);
    EXPECT_FALSE(summary.hearsPlexChanges(flat->indexApplication()));
    // The last status has been written to the row although the plex no longer reports changes: the
    // summary stops listening only after the final state has been taken over.
    EXPECT_EQ(text(orderRow(flat, Entry), 5), "Cancelled");
    profit(flat, ProfitTypeProfit, -12.5);
    EXPECT_EQ(text(row(flat), 4), "-12.50");

    // A plex that completes holding a position goes on hearing its changes.
    held->Cancel(true);
    market.quote(*es, 'B', 4500.25);
    EXPECT_TRUE(summary.hearsPlexChanges(held->indexApplication()));
}

// After finish nothing reaches the control: not the plexes, not the position managers (also those of
// tickers that left their collection before), not the workspaces' collections.
TEST_F(OrdersSummaryModel, AfterFinishNothingReachesTheControlAndTheRowsStay) {
    summary.monitorWorkspace(market.workspace);
    auto es = market.ticker("ESM7");
    auto gone = market.ticker("NQM7");
    auto plex = market.bracket(es, 4499, 0, 0);
    auto other = market.bracket(gone, 4499, 0, 0);
    // The test keeps the listeners from before finish() and calls them itself afterwards. That
    // shows the listeners themselves have gone silent, which merely removing them from their
    // sources would not prove.
    const auto plexListener = summary.plexProfitListener(plex->indexApplication());
    const auto goneManager = gone->PositionManager();
    const auto goneListener = summary.positionProfitListener(goneManager->indexApplication());
    ASSERT_NE(goneListener, nullptr);
    other->Cancel();
    const int32_t goneRow = positionRow(gone);
    // Once the ticker has left the collection, its position manager can no longer be reached
    // through the workspace. The summary has to remember it by itself in order to let go of it in
    // finish().
    gone->StopTicker(); // leaves the collection; its position row stays
    ASSERT_EQ(market.workspace->Tickers()->Count(), 1);
    const int32_t rows = grid().Rows();

    // The editor is left open with an unsent price, so that finish() runs in the middle of an
    // edit.
    edit(orderRow(plex, Entry), OrdersSummary::ColPrice, "4498.75");
    summary.finish();
    summary.finish(); // twice is harmless
    // The selection and an open editor stay, and the edit goes where it was typed.
    EXPECT_EQ(summary.selectedItem(), plex);
    // 13 is the Enter key. The edit is still applied to its order after finish(), because it is
    // the user's own action and not news from the library.
    summary.editorKey(13);
    EXPECT_EQ(plex->entryOrder()->limitPrice(), 4498.75);
    plexListener->profitAmount(ProfitEvent{plex, ProfitTypeProfit, platform::Currency::fromDouble(50), "USD"});
    goneListener->profitAmount(
        ProfitEvent{goneManager, ProfitTypeSessionProfit, platform::Currency::fromDouble(50), "USD"});
    EXPECT_EQ(text(goneRow, 4), "");
    plex->Cancel();
    // A new plex and a new ticker would each add or fill rows if the collections were still being
    // heard.
    market.bracket(es, 4498, 0, 0);
    market.ticker("YMM7");
    EXPECT_EQ(grid().Rows(), rows);
    EXPECT_EQ(summary.plexRow(plex->indexApplication()), row(plex));
    EXPECT_NE(text(orderRow(plex, Entry), 5), "Cancelled") << "the rows stay as they were";

    // Monitoring again: a plex seen again is new and gets a second set of rows.
    summary.monitorWorkspace(market.workspace);
    auto next = market.bracket(es, 4497, 0, 0);
    EXPECT_GT(row(next), 0);
}

TEST_F(OrdersSummaryModel, TheSelectionReportsThePlexAndTheOrdersIndexInItsPlex) {
    summary.monitorWorkspace(market.workspace);
    auto es = market.ticker("ESM7");
    auto full = market.bracket(es, 4499, 4495, 4505);
    auto noTarget = market.bracket(es, 4499, 4495, 0);
    auto noStop = market.bracket(es, 4499, 0, 4505);
    // Only a plex in a working state can be selected, so a failure here would make the selection
    // checks below meaningless.
    ASSERT_EQ(full->State(), OrderPlexStateSubmitted);

    click(row(full), 3); // the plex row
    EXPECT_EQ(summary.selectedItem(), full);
    // Index 0 stands for the plex itself. Orders count from 1, and only an order can be
    // modifiable, which is why the plex row opens no editor.
    EXPECT_EQ(summary.selectedOrderIndex(), 0);
    EXPECT_FALSE(summary.isSelectedItemModifiable());
    EXPECT_FALSE(summary.EditText.Visible());
    EXPECT_EQ(events, (std::vector<std::string>{"Click", "SelectionChanged"}));

    // The index follows the orders that the plex really has: the target is number 3 in the full
    // plex but number 2 in the one without a stop.
    struct Case {
        std::shared_ptr<OrderPlex> plex;
        int32_t role;
        int32_t index;
    };
    for (const Case& c : std::vector<Case>{
             {full, Stop, 2}, {noTarget, Stop, 2}, {noStop, Target, 2}, {full, Entry, 1}, {full, Target, 3}}) {
        click(orderRow(c.plex, c.role), 2);
        EXPECT_EQ(summary.selectedItem(), c.plex);
        EXPECT_EQ(summary.selectedOrderIndex(), c.index);
        EXPECT_EQ(summary.selectedRow(), orderRow(c.plex, c.role));
        EXPECT_TRUE(summary.isSelectedItemModifiable());
    }

    // Column 0: only Click, and the selection stays.
    click(row(full), 0);
    // The last case above selected the target of the full plex, and that selection outlives this
    // click.
    EXPECT_EQ(events, (std::vector<std::string>{"Click"}));
    EXPECT_EQ(summary.selectedItem(), full);

    // A click that selects nothing clears what the host reads, not only the highlight.
    for (const int32_t r : {positionRow(es), 1, grid().Rows() - 1}) {
        // An order is selected anew before each try, so that there is something to clear each
        // time.
        click(orderRow(full, Entry), 2);
        click(r, 4);
        EXPECT_EQ(summary.selectedRow(), -1) << r;
        EXPECT_EQ(summary.selectedItem(), nullptr) << r;
        EXPECT_EQ(summary.selectedOrderIndex(), 0) << r;
        EXPECT_FALSE(summary.isSelectedItemModifiable()) << r;
        EXPECT_EQ(events, (std::vector<std::string>{"Click", "SelectionChanged"}));
    }
    // Nor can a plex past its working states be selected.
    noStop->Cancel();
    // The tick lets the cancel complete and the plex close, after which its rows are still in the
    // grid but can't be selected.
    market.quote(*es, 'B', 4500);
    click(orderRow(full, Entry), 2);
    click(orderRow(noStop, Entry), 2);
    EXPECT_EQ(summary.selectedItem(), nullptr);
    EXPECT_EQ(summary.selectedRow(), -1);
    EXPECT_EQ(grid().cell(orderRow(full, Entry), 2).backColor, uicommon::SystemColorWindowBackground)
        << "the earlier highlight is gone";
}

TEST_F(OrdersSummaryModel, TheHighlightInvertsEachCellsColoursAndWhiteComesBackAsOne) {
    summary.monitorWorkspace(market.workspace);
    auto es = market.ticker("ESM7");
    auto plex = market.bracket(es, 4499, 4495, 0);
    profit(plex, ProfitTypeProfit, 25);  // green text on grey
    profit(plex, ProfitTypeDrawdown, 5); // red
    const int32_t r = row(plex);
    click(r, 2);
    // The expected colours are those while highlighted. A cell's own colour is inverted by
    // flipping its 24 colour bits, and the result must not be 0, because the grid reads 0 as no
    // colour.
    struct Case {
        int32_t col;
        OleColor fore, back;
    };
    // Cells without colours of their own take the grid's: window text and background become the highlight's.
    for (const Case& c : std::vector<Case>{
             {2, uicommon::SystemColorHighlightText, uicommon::SystemColorHighlight},
             {4, OrdersSummary::ColorProfit ^ 0xFFFFFFu, OrdersSummary::ColorGrey ^ 0xFFFFFFu},
             {5, 1, OrdersSummary::ColorGrey ^ 0xFFFFFFu}, // white text: inverted it would be black, "none"
             {6, OrdersSummary::ColorLoss ^ 0xFFFFFFu, OrdersSummary::ColorGrey ^ 0xFFFFFFu},
             {14, uicommon::SystemColorHighlightText, uicommon::SystemColorHighlight},
         }) {
        EXPECT_EQ(grid().cell(r, c.col).foreColor, c.fore) << c.col;
        EXPECT_EQ(grid().cell(r, c.col).backColor, c.back) << c.col;
    }
    EXPECT_EQ(grid().cell(r, 1).backColor, 0u) << "columns 0 and 1 keep their colours";
    // A figure arriving while highlighted shows highlighted, and so comes back in its money colour.
    profit(plex, ProfitTypeProfit, -10);
    // The new figure is stored inverted while the row is highlighted. Written in plain red, it
    // would be inverted into a wrong colour once the highlight goes.
    EXPECT_EQ(grid().cell(r, 4).foreColor, OrdersSummary::ColorLoss ^ 0xFFFFFFu);

    click(row(plex) + 1, 2); // off again
    // Cells that had no colour of their own come back with the system colours written into them,
    // not with 0.
    EXPECT_EQ(grid().cell(r, 2).foreColor, uicommon::SystemColorWindowText);
    EXPECT_EQ(grid().cell(r, 2).backColor, uicommon::SystemColorWindowBackground);
    EXPECT_EQ(grid().cell(r, 4).foreColor, OrdersSummary::ColorLoss);
    EXPECT_EQ(grid().cell(r, 4).backColor, OrdersSummary::ColorGrey);
    // White was stored as 1 instead of 0 while highlighted, and inverting 1 gives 0xFFFFFE.
    EXPECT_EQ(grid().cell(r, 5).foreColor, 0xFFFFFEu) << "white comes back with its lowest bit cleared";
    EXPECT_EQ(grid().cell(r, 6).foreColor, OrdersSummary::ColorLoss);
}

TEST_F(OrdersSummaryModel, TheEditorSitsEightTwipsInsideTheCellAndEscapeSendsNothing) {
    summary.monitorWorkspace(market.workspace);
    auto es = market.ticker("ESM7");
    auto plex = market.bracket(es, 4499, 4495, 4505);
    // The grid gets an origin other than 0,0, so the editor's position comes out right only if the
    // grid's own place in the control is added to the cell's.
    summary.Grid.Move(90, 45, 12000, 4000);
    const int32_t r = orderRow(plex, Entry);
    click(r, OrdersSummary::ColPrice);
    ASSERT_TRUE(summary.EditText.Visible());
    EXPECT_EQ(summary.EditText.Text(), "4499.00");
    EXPECT_EQ(grid().Row(), r);
    EXPECT_EQ(grid().Col(), OrdersSummary::ColPrice);
    int32_t left = 0;
    for (int32_t c = 0; c < OrdersSummary::ColPrice; ++c)
        left += grid().ColWidth(c);
    // The first part is the data rows above the cell and the second the three header rows. With
    // the entry on row 5 that is 2 + 3, so five row heights.
    const int32_t top = (r - 3) * uicommon::GridModel::DefaultRowHeight + 3 * uicommon::GridModel::DefaultRowHeight;
    EXPECT_EQ(summary.EditText.Left(), 90 + left + 8);
    EXPECT_EQ(summary.EditText.Top(), 45 + top + 8);
    // Eight twips on each of the two sides take 16 off the width, and likewise off the height.
    EXPECT_EQ(summary.EditText.Width(), grid().ColWidth(OrdersSummary::ColPrice) - 16);
    EXPECT_EQ(summary.EditText.Height(), uicommon::GridModel::DefaultRowHeight - 16);

    // Rows inserted above move it down with its cell; a scroll moves it up.
    int focus = 0;
    auto focused = summary.FocusGrid.connect([&] { ++focus; });
    // AAPL sorts before ESM7, so its position, plex and entry rows go in above the edited cell.
    auto nq = market.ticker("AAPL");
    market.bracket(nq, 4499, 0, 0); // three rows above
    EXPECT_EQ(summary.editRow(), r + 3);
    EXPECT_EQ(summary.EditText.Top(), 45 + top + 3 * uicommon::GridModel::DefaultRowHeight + 8);
    // Row 5 becomes the first one shown below the headers in place of row 3, so the cell moves up
    // by two rows. Together with the three inserted rows it ends one row lower than at the start.
    summary.viewScrolled(5, 0);
    EXPECT_EQ(summary.EditText.Top(), 45 + top + (3 - 2) * uicommon::GridModel::DefaultRowHeight + 8);

    int updates = 0;
    auto updated = plex->Clean.connect([&] { ++updates; });
    summary.EditText.Text("4498");
    // 27 is the Escape key. It closes and empties the editor and asks once for the focus to return
    // to the grid, while the typed 4498 goes nowhere.
    summary.editorKey(27);
    EXPECT_FALSE(summary.EditText.Visible());
    EXPECT_EQ(summary.EditText.Text(), "");
    EXPECT_EQ(focus, 1);
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(plex->entryOrder()->limitPrice(), 4499);
}

TEST_F(OrdersSummaryModel, EnterSendsWhatReadsAndIsModifiedDropsTheRest) {
    summary.monitorWorkspace(market.workspace);
    auto es = market.ticker("ESM7");
    auto plex = market.bracket(es, 4499, 4495, 4505);
    const auto enter = [&] { summary.editorKey(13); };
    int applied = 0;
    // Clean fires when a change has been applied to the plex, so this counts the updates sent and
    // not the keys pressed.
    auto changes = plex->Clean.connect([&] { ++applied; });

    // The cases run on one plex, so limit, quantity and update count are running totals: a refused
    // input has to leave the values reached by the cases before it.
    struct Case {
        int32_t col;
        std::string typed;
        double limit;
        int32_t entryQuantity;
        int updates; // so far
    };
    // The two halves tell the rounding rule apart: 2.5 becomes 2 and 3.5 becomes 4, where rounding
    // halves up would give 3 and 4.
    for (const Case& c : std::vector<Case>{
             {OrdersSummary::ColPrice, "abc", 4499, 1, 0},
             {OrdersSummary::ColPrice, "4498.1", 4499, 1, 0}, // not on the tick grid
             {OrdersSummary::ColPrice, "-4498", 4499, 1, 0},
             {OrdersSummary::ColPrice, "4498.5", 4498.5, 1, 1},
             {OrdersSummary::ColQuantityRemaining, "2.5", 4498.5, 2, 2}, // halves to even
             {OrdersSummary::ColQuantityRemaining, "3.5", 4498.5, 4, 3},
             {OrdersSummary::ColQuantityRemaining, "0", 4498.5, 4, 3}, // below 1
             {OrdersSummary::ColQuantityRemaining, "-2", 4498.5, 4, 3},
             {OrdersSummary::ColQuantityRemaining, "4294967296", 4498.5, 4, 3}, // beyond 32 bits
             {OrdersSummary::ColQuantityRemaining, "x", 4498.5, 4, 3},
         }) {
        edit(orderRow(plex, Entry), c.col, c.typed);
        enter();
        // The editor closes on refused input too, so a bad entry is dropped and not handed back
        // for correction.
        EXPECT_FALSE(summary.EditText.Visible()) << c.typed;
        EXPECT_EQ(plex->entryOrder()->limitPrice(), c.limit) << c.typed;
        EXPECT_EQ(plex->entryOrder()->quantity(), c.entryQuantity) << c.typed;
        EXPECT_EQ(applied, c.updates) << c.typed;
    }
    // The stop's trigger goes to the stop.
    edit(orderRow(plex, Stop), OrdersSummary::ColTrigger, "4494");
    enter();
    EXPECT_EQ(plex->stoporder()->triggerPrice(), 4494);

    // Sent only when the plex has something pending: the same quantity again sends nothing.
    const int before = applied;
    // The entry's quantity is already 4 from the typed "3.5", so setting it again leaves the plex
    // with nothing to send.
    edit(orderRow(plex, Entry), OrdersSummary::ColQuantityRemaining, "4");
    enter();
    EXPECT_EQ(applied, before);
    EXPECT_EQ(summary.EditText.Text(), "4") << "the editor keeps its text until it opens again";

    // Leaving the cell sends it as Enter does.
    edit(orderRow(plex, Target), OrdersSummary::ColPrice, "4506");
    // The clicked cell belongs to another order of the same plex. The edit must be sent to the
    // target before the selection moves, or the price would be applied to the wrong order.
    summary.Grid.clickCell(orderRow(plex, Entry), 3);
    EXPECT_FALSE(summary.EditText.Visible());
    EXPECT_EQ(plex->targetOrder()->limitPrice(), 4506);
}

// The remaining quantity typed on a stop or target row is that order's: the entry keeps its own.
TEST_F(OrdersSummaryModel, ARemainingQuantityTypedOnAStopOrTargetRowChangesThatOrder) {
    summary.monitorWorkspace(market.workspace);
    auto es = market.ticker("ESM7");
    auto plex = market.bracket(es, 4499, 4495, 4505);
    edit(orderRow(plex, Stop), OrdersSummary::ColQuantityRemaining, "3");
    summary.editorKey(13);
    // Each of the three orders starts with a quantity of 1, so a change that reached the wrong
    // order or several at once would show up in these checks.
    EXPECT_EQ(plex->stoporder()->quantity(), 3);
    EXPECT_EQ(plex->entryOrder()->quantity(), 1);
    EXPECT_EQ(plex->targetOrder()->quantity(), 1);
    EXPECT_EQ(text(orderRow(plex, Stop), 7), "3");
    edit(orderRow(plex, Target), OrdersSummary::ColQuantityRemaining, "2");
    summary.editorKey(13);
    EXPECT_EQ(plex->targetOrder()->quantity(), 2);
    EXPECT_EQ(plex->entryOrder()->quantity(), 1);
    // The stop keeps its 3 while the target changes, so the second edit does not send the first
    // one's order again with other values.
    EXPECT_EQ(plex->stoporder()->quantity(), 3);
}

TEST_F(OrdersSummaryModel, NoEditorOpensWhereTheOrderCannotTakeTheChange) {
    summary.monitorWorkspace(market.workspace);
    auto es = market.ticker("ESM7");
    // With an entry price of 0 the entry is a market order, which allows both refusals to be
    // tried: first for the missing price, then, after the fill, for the order's status.
    auto plex = market.bracket(es, 0, 4495, 4505); // a market entry
    click(orderRow(plex, Entry), OrdersSummary::ColPrice);
    EXPECT_FALSE(summary.EditText.Visible()) << "a market order has no limit price to change";
    click(orderRow(plex, Entry), OrdersSummary::ColMode);
    EXPECT_FALSE(summary.EditText.Visible()) << "not an editable column";
    market.quote(*es, 'A', 4500.25); // filled
    ASSERT_EQ(plex->entryOrder()->status(), OrderStatusFilled);
    click(orderRow(plex, Entry), OrdersSummary::ColQuantityRemaining);
    EXPECT_FALSE(summary.EditText.Visible()) << "a filled order is not modifiable";
    // A filled order can still be selected while its plex is working. Only changing it is ruled
    // out, so selectable and modifiable must be kept apart.
    EXPECT_EQ(summary.selectedOrderIndex(), 1);
    EXPECT_FALSE(summary.isSelectedItemModifiable());
    click(orderRow(plex, Target), OrdersSummary::ColPrice);
    // The target of the same plex is still open, so the refusal goes by the order and not by the
    // plex.
    EXPECT_TRUE(summary.EditText.Visible());
}

// The library's cancel goes without a state change of its own: the plex is deselected as it closes, and
// the control hears that close although a plex completing flat stops telling it of changes as it completes.
TEST_F(OrdersSummaryModel, ASelectedPlexThatLeavesItsWorkingStatesIsDeselectedOnce) {
    summary.monitorWorkspace(market.workspace);
    auto es = market.ticker("ESM7");
    auto plex = market.bracket(es, 4499, 4495, 4505);
    auto other = market.bracket(es, 4498, 0, 0);
    click(orderRow(plex, Stop), 2);
    // The row is kept because selectedRow() is -1 after the deselection, and the highlight still
    // has to be checked on that row.
    const int32_t r = summary.selectedRow();
    events.clear();
    other->Cancel(); // not the selected one
    // The tick completes the cancel of the other plex. Its closing must not touch the selection,
    // as no event may be raised.
    market.quote(*es, 'B', 4500);
    ASSERT_EQ(other->State(), OrderPlexStateClosed);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(summary.selectedItem(), plex);
    plex->Cancel();
    market.quote(*es, 'B', 4500.25); // the cancels complete
    ASSERT_EQ(plex->State(), OrderPlexStateClosed);
    // The cancel and the close together raise the event once, so a host that reads the selection
    // on each event isn't told twice.
    EXPECT_EQ(events, (std::vector<std::string>{"SelectionChanged"}));
    EXPECT_EQ(summary.selectedItem(), nullptr);
    EXPECT_EQ(summary.selectedRow(), -1);
    EXPECT_EQ(summary.selectedOrderIndex(), 2) << "kept, as the state change leaves it";
    EXPECT_EQ(grid().cell(r, 2).foreColor, uicommon::SystemColorWindowText) << "the highlight is off";
    market.quote(*es, 'B', 4500);
    EXPECT_EQ(events.size(), 1u);
}

// The state change as the library tells it: a selected plex reported cancelling is deselected at once.
TEST_F(OrdersSummaryModel, ASelectedPlexReportedCancellingIsDeselectedOnce) {
    summary.monitorWorkspace(market.workspace);
    auto es = market.ticker("ESM7");
    auto plex = market.bracket(es, 4499, 4495, 4505);
    market.quote(*es, 'B', 4500); // the orders are working at the broker: their cancels take a tick
    click(row(plex), 5);
    events.clear();
    plex->Cancel();
    ASSERT_EQ(plex->State(), OrderPlexStateCancelling);
    // The listener kept for the profits is the same object that hears the plex's changes. The cast
    // gives the test that side of it, so that it can deliver a state change by hand.
    const auto listener =
        std::dynamic_pointer_cast<velmora::ChangeListener>(summary.plexProfitListener(plex->indexApplication()));
    ASSERT_NE(listener, nullptr);
    listener->Change(velmora::ChangeEvent{plex, OrderPlexStateChanged});
    EXPECT_EQ(events, (std::vector<std::string>{"SelectionChanged"}));
    EXPECT_EQ(summary.selectedItem(), nullptr);
    // The plex is no longer selected, so neither this repeated report nor the close after it
    // raises a second event.
    listener->Change(velmora::ChangeEvent{plex, OrderPlexStateChanged});
    market.quote(*es, 'B', 4500); // closes
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(OrdersSummaryModel, OnceTheEmptyRowsAreTakenNewRowsAreInsertedOrAppended) {
    summary.monitorWorkspace(market.workspace);
    auto es = market.ticker("ES");
    std::vector<std::shared_ptr<OrderPlex>> plexes;
    // Each plex has just an entry, so each brings one plex row, which takes an empty row, and one
    // order row, which is inserted.
    for (int i = 0; i < 16; ++i) // the position row and 16 plex rows take the 17 empty rows
        plexes.push_back(market.bracket(es, 4490 - i, 0, 0));
    EXPECT_EQ(grid().Rows(), 20 + 16);
    // One position row plus 16 plexes with two rows each makes 33, exactly the 36 rows less the
    // three headers.
    EXPECT_EQ(symbols().size(), 33u);
    EXPECT_EQ(symbols().size(), static_cast<size_t>(grid().Rows() - 3)) << "no empty row left";
    auto late = market.bracket(es, 4470, 0, 0); // appended, its entry after it
    // The rows were numbered 0 to 35, so the new plex is appended as 36 and its entry as 37.
    EXPECT_EQ(row(late), 36);
    EXPECT_EQ(orderRow(late, Entry), 37);
    auto aapl = market.ticker("AAPL");
    auto first = market.bracket(aapl, 4470, 0, 0); // inserted before ES
    EXPECT_EQ(positionRow(aapl), 3);
    EXPECT_EQ(row(first), 4);
    EXPECT_EQ(positionRow(es), 6);
    EXPECT_EQ(row(plexes[0]), 7);
    // The three AAPL rows in front move the stored row of this plex from 36 to 39 and bring the
    // total from 38 to 41.
    EXPECT_EQ(row(late), 39);
    EXPECT_EQ(grid().Rows(), 41);
}

TEST_F(OrdersSummaryModel, ANewPlexAboveTheSelectedOrderKeepsTheSelectionOnThatOrder) {
    summary.monitorWorkspace(market.workspace);
    auto es = market.ticker("ESM7");
    auto plex = market.bracket(es, 4499, 4495, 4505);
    click(orderRow(plex, Target), 2);
    auto aapl = market.ticker("AAPL");
    // Position, plex, entry and stop rows come in above, so the selected target moves from row 7
    // to row 11.
    market.bracket(aapl, 4499, 4495, 0); // four rows above
    EXPECT_EQ(summary.selectedRow(), orderRow(plex, Target));
    // The highlight has to move with its cells. Left on the old row number, it would mark a
    // different order from the one that an edit would change.
    EXPECT_EQ(grid().cell(orderRow(plex, Target), 2).backColor, uicommon::SystemColorHighlight);
    EXPECT_EQ(summary.selectedOrderIndex(), 3);
    // An edit after the move shows that the new row still leads to the same order and not to the
    // one that now stands on row 7.
    edit(orderRow(plex, Target), OrdersSummary::ColPrice, "4507");
    summary.editorKey(13);
    EXPECT_EQ(plex->targetOrder()->limitPrice(), 4507);
}

} // namespace
