// The ticker grid's logic on real tickers of a real workspace, fed by a fake real-time reader on the
// virtual clock: rows as tickers start and stop, the quote cells, shading, selection by the row headers and
// stopping tickers from the grid.
#include "ui/trading/TickerGrid.h"
#include "api/contracts/Contract.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "api/workspace/WorkSpace.h"
#include "api/workspace/WorkSpaces.h"
#include "platform/Error.h"
#include "platform/LibraryKeyInternal.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IContractSpecifier.h"
#include "spinterfaces/IContracts.h"
#include "testing/ThreadState.h"
#include "testing/fakes/FakeContractInfoProvider.h"
#include "testing/fakes/FakeRealtimeDataProvider.h"
#include "ui/common/TextFit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using korvaneui::TickerGrid;
using uicommon::OleColor;

// Answers a look-up with one contract whose local symbol is the one asked for.
class Contracts : public testsupport::FakeContractInfoProvider {
public:
    Contracts() : FakeContractInfoProvider("contracts", {}) {}
    // Answers within the call itself, which lets a ticker be running by the time StartTicker
    // returns. What the list asks for is not looked at: the symbol comes from nextSymbol, so that
    // has to be set before the ticker is started.
    void RequestContractDetails(const std::shared_ptr<korvanesp::IContracts>& list) override {
        auto contract = consumer()->NewContract();
        auto spec = consumer()->NewContractSpecifier();
        spec->LocalSymbol(nextSymbol);
        spec->Symbol("ES");
        spec->Exchange("GLOBEX");
        spec->CurrencyCode("USD");
        spec->SecType(korvane::SecTypeFuture);
        contract->Specifier(spec);
        contract->Description("E-mini " + nextSymbol);
        contract->MinimumTick(0.25);
        contract->Multiplier(50);
        list->AddContract(contract);
        contractConsumer->LoadComplete(handle, list);
    }
    std::string nextSymbol = "ESH7";
};

class TickerGridTest : public testsupport::ThreadStateTest {
protected:
    // The members are already built when this runs. Both providers are registered before the
    // workspace is made, so that its tickers find contracts and quotes when they start.
    TickerGridTest() {
        root->ServiceProviders()->add(contracts);
        root->ServiceProviders()->add(realtime);
        workspace = root->WorkSpaces()->add("W");
    }
    // The grid goes first, so stopping the tickers no longer reaches it. The tickers are copied
    // out before the loop, because one that leaves the collection as it stops would disturb a walk
    // over the collection itself.
    ~TickerGridTest() override {
        grid.reset();
        std::vector<std::shared_ptr<korvane::Ticker>> left(workspace->Tickers()->begin(), workspace->Tickers()->end());
        for (const auto& t : left)
            t->StopTicker();
        realtime->readers.clear();
    }

    // Sets the symbol the contract provider will answer with, starts the ticker and keeps the
    // reader opened for it. The number given to reader() is therefore the order of the calls to
    // this method, from 0, and not a row or a handle.
    std::shared_ptr<korvane::Ticker> start(const std::string& symbol) {
        auto t = workspace->Tickers()->add(false);
        contracts->nextSymbol = symbol;
        t->StartTicker(root->newContractSpecifier(symbol, "ES", "GLOBEX", korvane::SecTypeFuture));
        EXPECT_EQ(t->State(), korvane::TickerStateRunning);
        readers.push_back(realtime->readers.back());
        return t;
    }
    testsupport::FakeRealtimeDataReader& reader(size_t i) { return *readers.at(i); }
    // Sends the event alone and leaves the ticker's own state as it is, so a test can produce
    // repeated or foreign state changes that a normal run would not give.
    void raise(const std::shared_ptr<korvane::Ticker>& t, int32_t state) {
        workspace->Tickers()->raiseStateChange(platform::libraryKey, {t, state});
    }

    const std::string& cell(int32_t row, int32_t col) const { return grid->Grid.TextMatrix(row, col); }
    const uicommon::GridCell& format(int32_t row, int32_t col) const { return grid->Grid.cell(row, col); }
    // nextRow is the first free row, so the rows in use run from 1 to the one before it.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (int32_t r = 1; r < grid->nextRow(); ++r)
            out.push_back(cell(r, TickerGrid::ColName));
        return out;
    }
    // The click itself carries no modifier: Ctrl reaches the grid only through the mouse press
    // before it, so the three calls must stay in this order.
    void clickHeader(int32_t row, bool ctrl = false) {
        grid->Grid.MouseDown(1, ctrl ? 2 : 0, 0, 0);
        grid->Grid.clickCell(row, 0);
        grid->Grid.MouseUp(1, ctrl ? 2 : 0, 0, 0);
    }
    // Starts at row 0 and runs through the unused rows too, so a header or empty row selected by
    // mistake would show up.
    std::vector<int32_t> selectedRows() const {
        std::vector<int32_t> out;
        for (int32_t r = 0; r < grid->Grid.Rows(); ++r)
            if (grid->isRowSelected(r)) out.push_back(r);
        return out;
    }
    // A ticker without a contract is listed as "?", which keeps the count right and avoids a null
    // contract.
    std::vector<std::string> selectedNames() const {
        std::vector<std::string> out;
        const auto selected = grid->SelectedTickers();
        for (const auto& t : *selected)
            out.push_back(t->Contract() ? t->Contract()->specifier()->localSymbol() : "?");
        return out;
    }

    std::shared_ptr<korvane::KorvaneAPI> root = korvane::createKorvaneAPI();
    std::shared_ptr<Contracts> contracts = std::make_shared<Contracts>();
    std::shared_ptr<testsupport::FakeRealtimeDataProvider> realtime =
        std::make_shared<testsupport::FakeRealtimeDataProvider>("realtime");
    std::vector<std::shared_ptr<testsupport::FakeRealtimeDataReader>> readers;
    std::shared_ptr<korvane::WorkSpace> workspace;
    // Members are built in the order they are declared, so the measurer has to stand before the
    // grid that is made with it.
    uicommon::FixedTextMeasurer measurer;
    std::unique_ptr<TickerGrid> grid = std::make_unique<TickerGrid>(measurer);
    // One fixed time for all the quotes; the tests rely on the order in which they are pushed and
    // not on their times.
    platform::Date t0 = 46023.5;
};

// Average widths of 100.5 twips a letter and 50 a digit, so that the widths round halves to even; the
// headers narrow enough to take the designed widths.
class HalfMeasurer : public uicommon::TextMeasurer {
public:
    // A text of 30 characters measures 3015, which is 100.5 a letter, and one of 11 starting with
    // a point measures 550, which is 50 a digit. Any other text gets 10 a character, so "Open
    // interest" takes 130 and stays well below its column's 450.
    int32_t textWidth(std::string_view text) const override {
        if (text.size() == 30) return 3015;
        return text.size() == 11 && text[0] == '.' ? 550 : static_cast<int32_t>(text.size()) * 10;
    }
    int32_t textHeight() const override { return 195; }
};

TEST_F(TickerGridTest, ColumnsTakeTheirHeadersWidthsAndAlignments) {
    const HalfMeasurer half;
    const TickerGrid g(half);
    EXPECT_FLOAT_EQ(g.letterWidth(), 100.5f);
    EXPECT_FLOAT_EQ(g.digitWidth(), 50.0f);
    ASSERT_EQ(g.Grid.Cols(), 23);
    EXPECT_EQ(g.Grid.Rows(), 25);
    EXPECT_EQ(g.Grid.FixedRows(), 1);
    EXPECT_EQ(g.Grid.FixedCols(), 1);
    struct Expected {
        int32_t col;
        const char* header;
        int32_t width;
        int32_t alignment;
    };
    // The widths are multiples of the two averages, with halves rounded to the even number: 3
    // letters give 301.5 and so 302, 11 give 1105.5 and so 1106, but 5 give 502.5 and so 502,
    // where rounding up would give 503. The numeric columns are whole: 7 digits make 350 and 9
    // make 450.
    for (const Expected& e : {Expected{0, "", 302, 1},
                              {1, "Name", 1106, 1},
                              {2, "Curr", 502, 4},
                              {3, "Bid size", 350, 4},
                              {11, "Chg %", 350, 4},
                              {15, "Open interest", 450, 4},
                              {16, "Description", 2010, 1},
                              {18, "Sec Type", 1005, 1},
                              {22, "Strike", 450, 1}}) {
        EXPECT_EQ(g.Grid.TextMatrix(0, e.col), e.header) << e.col;
        EXPECT_EQ(g.Grid.ColWidth(e.col), e.width) << e.col;
        EXPECT_EQ(g.Grid.ColAlignment(e.col), e.alignment) << e.col;
    }
    // A header wider than its designed column widens it.
    const uicommon::FixedTextMeasurer wide(120);
    const TickerGrid w(wide);
    // The bid column is 9 digits wide, 1080 at 120 each, and its header fits. "Open interest" has
    // 13 characters, 1560 for the text alone, so there the header decides the width.
    EXPECT_EQ(w.Grid.ColWidth(TickerGrid::ColBid), 9 * 120);
    EXPECT_EQ(w.Grid.ColWidth(TickerGrid::ColOpenInterest),
              uicommon::fitWidth(wide, uicommon::FieldKind::Label, "Open interest"));
    EXPECT_GT(w.Grid.ColWidth(TickerGrid::ColOpenInterest), 9 * 120);

    // Shaded from row 1 at creation.
    EXPECT_EQ(g.Grid.cell(1, 1).backColor, TickerGrid::ShadeOdd);
    EXPECT_EQ(g.Grid.cell(24, 22).backColor, TickerGrid::ShadeEven);
    // The column of row headers is left out of the shading and keeps the colour 0.
    EXPECT_EQ(g.Grid.cell(1, 0).backColor, 0u);
}

TEST_F(TickerGridTest, ASecondWorkspaceIsRefusedUntilFinish) {
    grid->monitorWorkspace(workspace);
    const auto other = root->WorkSpaces()->add("X");
    // Caught by hand and not with EXPECT_THROW, because the number, the source and the description
    // are all checked.
    try {
        grid->monitorWorkspace(other);
        FAIL() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), static_cast<int32_t>(0x80040403u));
        EXPECT_EQ(e.source(), "KorvaneUI.TickerGrid::monitorWorkspace");
        EXPECT_EQ(e.description(), "A workspace is already being monitored");
    }
    // The first workspace is still the one watched.
    start("ESH7");
    EXPECT_EQ(names(), std::vector<std::string>{"ESH7"});

    grid->finish();
    // finish puts the counters back to where they start: the first row is free again and the table
    // has its first size of 30. Only then is another workspace accepted.
    EXPECT_EQ(grid->nextRow(), 1);
    EXPECT_EQ(grid->tickerTableSize(), 30);
    grid->monitorWorkspace(other);
    EXPECT_TRUE(grid->isMonitoring());
}

TEST_F(TickerGridTest, ATickerThatStartsLaterGetsTheNextRowFilledFromItsQuote) {
    start("EARLY");
    grid->monitorWorkspace(workspace);
    // A ticker already running when the watch begins gets no row, as the grid acts on the change
    // to Running.
    EXPECT_EQ(grid->nextRow(), 1);

    contracts->nextSymbol = "ESH7";
    auto t = workspace->Tickers()->add(false);
    // Quotes already there when the row comes are replayed into it.
    t->StartTicker(root->newContractSpecifier("ESH7", "ES", "GLOBEX", korvane::SecTypeFuture));
    EXPECT_EQ(grid->nextRow(), 2);
    // The row stores the ticker's handle, which ties a row to its ticker when rows move.
    EXPECT_EQ(grid->Grid.RowData(1), t->handle());
    const std::vector<std::pair<int32_t, std::string>> details = {{TickerGrid::ColName, "ESH7"},
                                                                  {TickerGrid::ColCurrency, "USD"},
                                                                  {TickerGrid::ColSymbol, "ES"},
                                                                  {TickerGrid::ColExchange, "GLOBEX"},
                                                                  {TickerGrid::ColSecType, "Future"},
                                                                  {TickerGrid::ColStrike, "0"},
                                                                  {TickerGrid::ColDescription, "E-mini ESH7"},
                                                                  {TickerGrid::ColVolume, "0"}};
    for (const auto& [col, text] : details)
        EXPECT_EQ(cell(1, col), text) << col;

    // This ticker was not started through start(), so its reader is not in the fixture's list and
    // is taken from the provider.
    auto& r = *realtime->readers.back();
    r.pushBid(t0, 1500.25, 10);
    r.pushAsk(t0, 1500.5, 12);
    r.pushTrade(t0, 1500.5, 3);
    r.pushVolume(t0, 1234);
    // The second bid is lower in price, 1500.00 after 1500.25, and larger in size, 11 after 10, so
    // the two cells must take opposite colours.
    r.pushBid(t0, 1500.0, 11);
    EXPECT_EQ(cell(1, TickerGrid::ColBid), "1500.00");
    EXPECT_EQ(cell(1, TickerGrid::ColBidSize), "11");
    EXPECT_EQ(cell(1, TickerGrid::ColAsk), "1500.50");
    EXPECT_EQ(cell(1, TickerGrid::ColAskSize), "12");
    EXPECT_EQ(cell(1, TickerGrid::ColLast), "1500.50");
    EXPECT_EQ(cell(1, TickerGrid::ColLastSize), "3");
    EXPECT_EQ(cell(1, TickerGrid::ColVolume), "1234");
    // Down in price, up in size; a change of nothing keeps the colour.
    EXPECT_EQ(format(1, TickerGrid::ColBid).foreColor, TickerGrid::ColorDown);
    EXPECT_EQ(format(1, TickerGrid::ColBidSize).foreColor, TickerGrid::ColorUp);
    r.pushBid(t0, 1500.0, 11);
    EXPECT_EQ(format(1, TickerGrid::ColBid).foreColor, TickerGrid::ColorDown);
}

TEST_F(TickerGridTest, ASecondRunningChangesNothingAndStoppedChecksTheTicker) {
    grid->monitorWorkspace(workspace);
    auto a = start("A");
    auto b = start("B");
    // The ticker already has its row, so a repeated Running must neither add a second one nor move
    // the first.
    raise(a, korvane::TickerStateRunning);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));

    // A ticker of another workspace with the same handle as A: not A's row to remove.
    const auto elsewhere = root->WorkSpaces()->add("Other")->Tickers()->add(false);
    // Handles are counted per workspace, so the first ticker of another workspace shares A's. The
    // grid has to compare the ticker itself before it removes a row.
    ASSERT_EQ(elsewhere->handle(), a->handle());
    raise(elsewhere, korvane::TickerStateStopped);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));

    // Registered once: after its row goes, A's quotes reach no cell.
    a->StopTicker();
    EXPECT_EQ(names(), std::vector<std::string>{"B"});
    EXPECT_EQ(grid->Grid.RowData(1), b->handle());
    // Reader 1 is B's. Its quote has to land in row 1, where B moved when A's row went.
    reader(1).pushBid(t0, 1400, 1);
    EXPECT_EQ(cell(1, TickerGrid::ColBid), "1400.00");
}

TEST_F(TickerGridTest, ARunningTickerTakesOverAHandleWhoseRowWasLeftBehind) {
    grid->monitorWorkspace(workspace);
    auto a = start("A");
    start("B");
    // Another ticker with A's handle runs before A's Stopped came: A's row goes, the new one comes last.
    const auto later = root->WorkSpaces()->add("Other")->Tickers()->add(false);
    ASSERT_EQ(later->handle(), a->handle());
    raise(later, korvane::TickerStateRunning);
    // The new row has no name because its ticker was never started and so has no contract.
    EXPECT_EQ(names(), (std::vector<std::string>{"B", ""}));
    EXPECT_EQ(grid->Grid.RowData(2), a->handle());
    // The quote comes from the old A, whose handle now belongs to row 2. Had the grid gone by the
    // handle alone, the price would appear in the new ticker's row.
    reader(0).pushBid(t0, 1400, 1);
    EXPECT_EQ(cell(2, TickerGrid::ColBid), "");
    // A's own Stopped no longer finds its row.
    a->StopTicker();
    // Both rows remain, so the next free one is still 3.
    EXPECT_EQ(grid->nextRow(), 3);
}

TEST_F(TickerGridTest, TheGridAndTheTickerTableGrowInSteps) {
    grid->monitorWorkspace(workspace);
    // Twenty tickers leave the 25 rows as they are. The next one adds 25 more, although free rows
    // are still left.
    for (int i = 1; i <= 20; ++i)
        start("T" + std::to_string(i));
    EXPECT_EQ(grid->Grid.Rows(), 25);
    start("T21");
    EXPECT_EQ(grid->Grid.Rows(), 50);
    EXPECT_EQ(grid->nextRow(), 22);
    EXPECT_EQ(cell(21, TickerGrid::ColName), "T21");
    // Row 49 is the last of the new rows; asking about it shows that the record of selected rows
    // grew along with the grid.
    EXPECT_FALSE(grid->isRowSelected(49));

    // Handles 21 to 74 idle, then one that runs with handle 75.
    for (int i = 21; i < 75; ++i)
        workspace->Tickers()->add(false);
    auto t = start("H75");
    ASSERT_EQ(t->handle(), 75);
    // The table grows by 30 at a time: handle 75 does not fit into 60, so it becomes 90. Handles
    // start at 0, which makes this 76th ticker number 75.
    EXPECT_EQ(grid->tickerTableSize(), 90);
    EXPECT_EQ(cell(22, TickerGrid::ColName), "H75");
    // Tickers that were only added went through no call to start(), so this is the 22nd reader
    // kept, number 21, whereas the ticker's handle is 75.
    reader(21).pushTrade(t0, 99.75, 2);
    EXPECT_EQ(cell(22, TickerGrid::ColLast), "99.75");
}

TEST_F(TickerGridTest, SelectionFollowsItsTickerWhenARowAboveGoes) {
    grid->monitorWorkspace(workspace);
    auto a = start("A");
    start("B");
    start("C");
    int clicks = 0;
    auto counted = grid->Click.connect([&] { ++clicks; });

    clickHeader(3);
    EXPECT_EQ(selectedRows(), std::vector<int32_t>{3});
    EXPECT_TRUE(format(3, TickerGrid::ColVolume).fontBold);
    // Removing row 1 moves C from row 3 to row 2, and the selection has to move with it. Row 3
    // must come out unselected, or D would be selected as soon as it takes that row.
    a->StopTicker();
    EXPECT_EQ(names(), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(selectedRows(), std::vector<int32_t>{2});
    EXPECT_EQ(selectedNames(), std::vector<std::string>{"C"});
    start("D");
    EXPECT_EQ(selectedRows(), std::vector<int32_t>{2});
    // Only the click on the header counts; moving the selection along with its ticker raises no
    // further Click.
    EXPECT_EQ(clicks, 1);
}

TEST_F(TickerGridTest, HeaderCornerCtrlAndCellClicks) {
    grid->monitorWorkspace(workspace);
    int clicks = 0;
    auto counted = grid->Click.connect([&] { ++clicks; });
    // The corner with no tickers selects nothing and still tells the host.
    grid->Grid.clickCell(0, 0);
    EXPECT_TRUE(selectedRows().empty());
    EXPECT_EQ(clicks, 1);

    start("A");
    start("B");
    start("C");
    // With tickers present, the corner selects the rows in use and none of the empty ones below.
    grid->Grid.clickCell(0, 0);
    EXPECT_EQ(selectedRows(), (std::vector<int32_t>{1, 2, 3}));
    // Ctrl on a selected row takes it out and leaves the others selected.
    clickHeader(2, true);
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"A", "C"}));
    // Ctrl on an empty row's header changes nothing.
    clickHeader(7, true);
    EXPECT_EQ(selectedRows(), (std::vector<int32_t>{1, 3}));
    // Without Ctrl the row replaces the whole selection; with Ctrl, as in the next click, an
    // unselected row is added to it.
    clickHeader(2);
    EXPECT_EQ(selectedRows(), std::vector<int32_t>{2});
    clickHeader(1, true);
    EXPECT_EQ(selectedRows(), (std::vector<int32_t>{1, 2}));
    // A snapshot keeps what was selected.
    const auto snapshot = grid->SelectedTickers();
    // A click on a cell outside the header row and column clears the selection. The collection
    // fetched before keeps its two tickers; its items count from 1, so item 3 is past the end.
    grid->Grid.clickCell(2, 5);
    EXPECT_TRUE(selectedRows().empty());
    EXPECT_EQ(snapshot->count(), 2);
    EXPECT_EQ(snapshot->item(2)->Contract()->specifier()->localSymbol(), "B");
    EXPECT_THROW(snapshot->item(3), platform::Error);
    // Each of the seven clicks raised Click once: the corner twice, the headers four times and the
    // cell once, including the one on the empty row that changed nothing.
    EXPECT_EQ(clicks, 7);
}

TEST_F(TickerGridTest, PaintingASelectionInvertsColoursAndUndoesItself) {
    grid->monitorWorkspace(workspace);
    start("A");
    // Called on the spot, this copies the cells of row 1 while they are unpainted, to compare with
    // after the selection is undone.
    const auto before = [&] {
        std::vector<uicommon::GridCell> cells;
        for (int32_t c = 0; c < grid->Grid.Cols(); ++c)
            cells.push_back(format(1, c));
        return cells;
    }();
    clickHeader(1);
    // Row 1 is shaded 0xF8F8F8; the text has no colour of its own, so the grid's system text colour.
    EXPECT_EQ(format(1, TickerGrid::ColName).backColor, 0x070707u);
    EXPECT_EQ(format(1, TickerGrid::ColName).foreColor, uicommon::SystemColorHighlightText);
    EXPECT_EQ(format(1, TickerGrid::ColSymbol).backColor, 0x070707u);
    // Only some columns are inverted: the name and the symbol are, while the bid keeps its shade
    // and just turns bold. The inverted shade is 0xFFFFFF less 0xF8F8F8.
    EXPECT_EQ(format(1, TickerGrid::ColBid).backColor, TickerGrid::ShadeOdd);
    EXPECT_TRUE(format(1, TickerGrid::ColBid).fontBold);
    EXPECT_FALSE(format(1, 0).fontBold);

    // A click inside the grid drops the selection, so each cell must come back to the shade and
    // weight it had before.
    grid->Grid.clickCell(1, 3);
    for (int32_t c = 0; c < grid->Grid.Cols(); ++c) {
        EXPECT_EQ(format(1, c).backColor, before[static_cast<size_t>(c)].backColor) << c;
        EXPECT_EQ(format(1, c).fontBold, before[static_cast<size_t>(c)].fontBold) << c;
        // Back to the window text colour, now as the cell's own.
        const OleColor fore = format(1, c).foreColor;
        EXPECT_TRUE(fore == before[static_cast<size_t>(c)].foreColor || fore == uicommon::SystemColorWindowText) << c;
    }
}

TEST_F(TickerGridTest, StoppingFromTheGridGoesFromTheBottomRowUp) {
    grid->monitorWorkspace(workspace);
    auto a = start("A");
    auto b = start("B");
    auto c = start("C");
    auto d = start("D");
    std::vector<std::string> stopped;
    // Records the order in which the tickers reach Stopped. The source is compared by object, so a
    // ticker's name stays right after its row has moved.
    auto watch = workspace->Tickers()->stateChange.connect([&](const velmora::StateChangeEvent& ev) {
        if (ev.State == korvane::TickerStateStopped)
            for (const auto& [t, name] : {std::pair{a, "A"}, {b, "B"}, {c, "C"}, {d, "D"}})
                if (ev.source == t) stopped.push_back(name);
    });

    // Nothing selected: nothing stops, and the rows are shaded again from row 1.
    grid->Grid.CellBackColor(1, TickerGrid::ColBid, 0x123456);
    grid->StopSelectedTickers();
    EXPECT_TRUE(stopped.empty());
    EXPECT_EQ(format(1, TickerGrid::ColBid).backColor, TickerGrid::ShadeOdd);

    clickHeader(1);
    clickHeader(3, true);
    grid->StopSelectedTickers();
    // C in row 3 goes before A in row 1. Going upwards, the removal of a row leaves the numbers of
    // those still to be handled unchanged.
    EXPECT_EQ(stopped, (std::vector<std::string>{"C", "A"}));
    EXPECT_EQ(names(), (std::vector<std::string>{"B", "D"}));
    EXPECT_TRUE(selectedRows().empty());
    EXPECT_EQ(grid->Grid.RowData(2), d->handle());
    // Painting must be switched on again once the stopping is done, or the grid would stay frozen.
    EXPECT_TRUE(grid->Grid.Redraw());

    clickHeader(2);
    grid->StopAllTickers();
    // Here too the lower row goes first, D and then B, and the unselected B stops as well.
    EXPECT_EQ(stopped, (std::vector<std::string>{"C", "A", "D", "B"}));
    EXPECT_EQ(grid->nextRow(), 1);
    EXPECT_TRUE(selectedRows().empty());
    // The rows just emptied have to look like those never used: no name, and the stripes over the
    // whole height of the grid.
    for (int32_t r = 1; r < grid->Grid.Rows(); ++r) {
        EXPECT_EQ(cell(r, TickerGrid::ColName), "") << r;
        EXPECT_EQ(format(r, TickerGrid::ColChange).backColor, r % 2 == 0 ? TickerGrid::ShadeEven : TickerGrid::ShadeOdd)
            << r;
    }
}

TEST_F(TickerGridTest, AChangeOfZeroIsGreenOnUpdateAndRedAfterShading) {
    grid->monitorWorkspace(workspace);
    auto a = start("A");
    start("B");
    // The change is measured from the previous close. A trade at the same 1500 gives exactly 0,
    // the case in which updating and shading choose different colours.
    reader(1).dataConsumer->PreviousClose(t0, 1500);
    reader(1).pushTrade(t0, 1500, 1);
    EXPECT_EQ(cell(2, TickerGrid::ColChange), "0.00");
    EXPECT_EQ(cell(2, TickerGrid::ColChangePercent), "0.0");
    EXPECT_EQ(format(2, TickerGrid::ColChange).backColor, TickerGrid::ColorUp);
    EXPECT_EQ(format(2, TickerGrid::ColChangePercent).backColor, TickerGrid::ColorUp);
    EXPECT_EQ(format(2, TickerGrid::ColChangePercent).foreColor, TickerGrid::ColorChangeText);

    // A above stops by itself: B moves up and is shaded again from the removed row.
    a->StopTicker();
    EXPECT_EQ(cell(1, TickerGrid::ColName), "B");
    EXPECT_EQ(format(1, TickerGrid::ColChange).backColor, TickerGrid::ColorDown);
    EXPECT_EQ(format(1, TickerGrid::ColChangePercent).backColor, TickerGrid::ColorDown);
    EXPECT_EQ(format(1, TickerGrid::ColBid).backColor, TickerGrid::ShadeOdd);

    // Against the close of 1500, a trade at 1498.50 is -1.50, or -0.1 percent; the one at 1530 is
    // 30 up, or 2.0 percent. Either update colours the cells again after the shading.
    reader(1).pushTrade(t0, 1498.5, 1);
    EXPECT_EQ(cell(1, TickerGrid::ColChange), "-1.50");
    EXPECT_EQ(cell(1, TickerGrid::ColChangePercent), "-0.1");
    EXPECT_EQ(format(1, TickerGrid::ColChange).backColor, TickerGrid::ColorDown);
    reader(1).pushTrade(t0, 1530, 1);
    EXPECT_EQ(cell(1, TickerGrid::ColChangePercent), "2.0");
    EXPECT_EQ(format(1, TickerGrid::ColChangePercent).backColor, TickerGrid::ColorUp);
}

TEST_F(TickerGridTest, ATickerOutlivesTheGrid) {
    grid->monitorWorkspace(workspace);
    start("A");
    // Destroyed while its ticker is still running, without finish being called first. The test has
    // no expectations: it passes when the quotes below go through without touching the grid.
    grid.reset();
    // The ticker keeps no way back to the grid that is gone.
    reader(0).pushBid(t0, 1500, 1);
    reader(0).pushTrade(t0, 1500, 1);
}

} // namespace
