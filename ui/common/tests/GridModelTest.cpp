/*
 * Checks the grid model and the list model through their calls and signals, with no view attached.
 * Most grid tests start from one filled fixture whose handlers record repaints, layout changes and
 * row events, so a test can compare both the state and what a view would be told. Writes go either
 * to a cell named by row and column or to the current cell, which Row and Col must set first. The
 * later tests cover grids with nothing to scroll, reuse of text storage, list keys and selection,
 * and clicks on fixed cells.
 */
#include "ui/common/GridModel.h"
#include "ui/common/FieldModel.h"

#include "testing/ErrorAssertions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using korvaneui::GridModel;
using korvaneui::GridRange;
using korvaneui::ListFieldModel;
using testsupport::errorNumber;

namespace {

// A grid of a fixed header row and column, rows 1 to 3 numbered in their texts, formatting and data.
class Grid : public ::testing::Test {
protected:
    // Four rows by three columns, with row 0 and column 0 fixed. The loop leaves the current cell
    // at row 3, column 1, and later tests that set only Row rely on that column.
    Grid() : grid(4, 3) {
        for (int32_t r = 1; r < 4; ++r) {
            grid.TextMatrix(r, 0, "r" + std::to_string(r));
            grid.TextMatrix(r, 1, "v" + std::to_string(r));
            grid.RowData(r, 100 + r);
            // The colour and bold setters below act on the current cell, so it has to be moved
            // first. Row r gets colour r, and only row 2 is bold, so a moved row can be recognised
            // by its format.
            grid.Row(r);
            grid.Col(1);
            grid.CellBackColor(static_cast<korvaneui::OleColor>(r));
            grid.CellFontBold(r == 2);
        }
        // Connected only after the grid is filled, so each test starts with empty records.
        cells = grid.CellsChanged.connect([this](const GridRange& g) { repaints.push_back(g); });
        layouts = grid.LayoutChanged.connect([this] { ++layoutChanges; });
        inserted = grid.RowsInserted.connect([this](int32_t at, int32_t n) { rowEvents.push_back({at, n}); });
        // Removals are stored with a negative count, so one vector keeps the order of both kinds:
        // {1, -1} is one row removed at 1 and {2, 1} one row inserted at 2.
        removed = grid.RowsRemoved.connect([this](int32_t at, int32_t n) { rowEvents.push_back({at, -n}); });
    }

    // Includes the header row, whose text is empty in this fixture, so expected lists start with
    // "".
    std::vector<std::string> column(int32_t col) const {
        std::vector<std::string> out;
        for (int32_t r = 0; r < grid.Rows(); ++r)
            out.push_back(grid.TextMatrix(r, col));
        return out;
    }

    GridModel grid;
    std::vector<GridRange> repaints;
    std::vector<std::pair<int32_t, int32_t>> rowEvents;
    int layoutChanges = 0;
    // Declared last, so the connections are destroyed before the records their handlers write to
    // and before the grid.
    platform::Connection cells, layouts, inserted, removed;
};

} // namespace

TEST_F(Grid, RemovingARowMovesLaterTextsFormatsAndRowDataUp) {
    grid.RemoveItem(1);
    ASSERT_EQ(grid.Rows(), 3);
    EXPECT_EQ(column(0), (std::vector<std::string>{"", "r2", "r3"}));
    EXPECT_EQ(grid.TextMatrix(1, 1), "v2");
    EXPECT_EQ(grid.RowData(1), 102);
    EXPECT_EQ(grid.RowData(2), 103);
    // The old row 2 is now row 1 and brought its bold font, its colour 2 and its number 102 with
    // it.
    EXPECT_TRUE(grid.cell(1, 1).fontBold);
    EXPECT_EQ(grid.cell(1, 1).backColor, 2u);
    EXPECT_EQ(grid.cell(2, 1).backColor, 3u);
    EXPECT_EQ(rowEvents, (std::vector<std::pair<int32_t, int32_t>>{{1, -1}}));
}

TEST_F(Grid, AddingAtAnIndexMovesLaterRowsDownAndFillsCellsFromTabbedText) {
    // Each tab starts the next column. The grid has three, so the fourth part is dropped. The new
    // row takes index 2, and the old rows 2 and 3 become 3 and 4.
    grid.AddItem("new\tcell\tthird\tignored", 2);
    ASSERT_EQ(grid.Rows(), 5);
    EXPECT_EQ(column(0), (std::vector<std::string>{"", "r1", "new", "r2", "r3"}));
    EXPECT_EQ(grid.TextMatrix(2, 2), "third");
    // An inserted row starts with number 0 and plain format; it takes nothing over from the row it
    // pushed down.
    EXPECT_EQ(grid.RowData(2), 0);
    EXPECT_EQ(grid.RowData(3), 102);
    EXPECT_TRUE(grid.cell(3, 1).fontBold);
    EXPECT_FALSE(grid.cell(2, 1).fontBold);
    // Without an index the row goes to the end, here index 5.
    grid.AddItem("last");
    EXPECT_EQ(grid.TextMatrix(5, 0), "last");
    EXPECT_EQ(rowEvents, (std::vector<std::pair<int32_t, int32_t>>{{2, 1}, {5, 1}}));
}

TEST_F(Grid, ClearEmptiesTextsAndFormattingButKeepsRowsAndRowData) {
    grid.Clear();
    EXPECT_EQ(grid.Rows(), 4);
    EXPECT_EQ(column(1), (std::vector<std::string>{"", "", "", ""}));
    EXPECT_FALSE(grid.cell(2, 1).fontBold);
    EXPECT_EQ(grid.cell(3, 1).backColor, 0u);
    EXPECT_EQ(grid.RowData(3), 103);
}

TEST_F(Grid, RowHeightZeroHidesAndMinusOneRestoresTheDefault) {
    grid.RowHeight(2, 0);
    EXPECT_FALSE(grid.RowIsVisible(2));
    EXPECT_EQ(grid.RowHeight(2), 0);
    grid.Row(3);
    // The hidden row 2 adds nothing to the top of row 3. Restoring it must push row 3 down by
    // exactly one default height.
    const int32_t topWithHidden = grid.CellTop();
    grid.RowHeight(2, -1);
    EXPECT_TRUE(grid.RowIsVisible(2));
    EXPECT_EQ(grid.RowHeight(2), GridModel::DefaultRowHeight);
    EXPECT_EQ(grid.CellTop(), topWithHidden + GridModel::DefaultRowHeight);
    // -1 is a marker for the default height and not one of many accepted negatives: -2 is refused.
    EXPECT_EQ(errorNumber([&] { grid.RowHeight(2, -2); }), 380);
}

TEST_F(Grid, EqualNeighboursOfColumnZeroMergeWhenMergingIsOn) {
    // Rows 3, 4 and 5 now all hold "r3" in column 0.
    grid.AddItem("r3\tw", 4);
    grid.AddItem("r3\tx", 5);
    EXPECT_EQ(grid.mergedRowSpan(3, 0), 1) << "merging is off";
    // Merging needs both the grid's setting and the column's own flag.
    grid.MergeCells(1);
    grid.MergeCol(0, true);
    EXPECT_EQ(grid.mergedRowSpan(1, 0), 1);
    // The first row of a run carries its length and the rows it covers give 0; a row equal to no
    // neighbour gives 1. So 0 means covered, not unmerged.
    EXPECT_EQ(grid.mergedRowSpan(3, 0), 3);
    EXPECT_EQ(grid.mergedRowSpan(4, 0), 0);
    EXPECT_EQ(grid.mergedRowSpan(5, 0), 0);
    EXPECT_EQ(grid.mergedRowSpan(3, 1), 1) << "column 1 does not merge";
    // Changing a merged text splits the span: that cell repaints and the view reads the spans again,
    // with no new layout.
    int spanChanges = 0;
    auto spans = grid.SpansChanged.connect([&] { ++spanChanges; });
    const int before = layoutChanges;
    repaints.clear();
    // Column 0 now reads r3, other, r3 from row 3 on. Rows 3 and 5 are equal but no longer
    // neighbours, so each stands alone with a span of 1.
    grid.TextMatrix(4, 0, "other");
    EXPECT_EQ(grid.mergedRowSpan(3, 0), 1);
    EXPECT_EQ(grid.mergedRowSpan(5, 0), 1);
    EXPECT_EQ(spanChanges, 1);
    EXPECT_EQ(repaints.size(), 1u);
    EXPECT_EQ(layoutChanges, before);
}

TEST_F(Grid, OneCellsChangeRepaintsThatCellOnlyAndTheSameTextNothing) {
    grid.TextMatrix(2, 1, "tick");
    // Writing an equal text is not a change, so callers may write the same figure again without
    // causing a repaint.
    grid.TextMatrix(2, 1, "tick");
    ASSERT_EQ(repaints.size(), 1u);
    EXPECT_EQ(repaints[0].row1, 2);
    EXPECT_EQ(repaints[0].row2, 2);
    EXPECT_EQ(repaints[0].col1, 1);
    EXPECT_EQ(repaints[0].col2, 1);
    EXPECT_EQ(layoutChanges, 0);
}

// A figure's text and colour as one repaint; the current cell stays where the user left it.
TEST_F(Grid, OneCellsTextColourAndPictureEachChangeThatCellOnce) {
    grid.Row(1);
    grid.Col(1);
    // Of these six calls the two exact repeats raise nothing, which leaves four repaints: text
    // with colour, colour alone, picture and alignment. A new colour with the same text still
    // counts as a change.
    grid.CellTextAndForeColor(3, 2, "-12.50", 0x4444EB);
    grid.CellTextAndForeColor(3, 2, "-12.50", 0x4444EB);
    grid.CellTextAndForeColor(3, 2, "-12.50", 0x0B7E43);
    grid.CellPicture(2, 1, "Expand");
    grid.CellPicture(2, 1, "Expand");
    grid.CellPictureAlignment(2, 1, korvaneui::GridAlignRightCenter);
    ASSERT_EQ(repaints.size(), 4u);
    for (const auto& r : repaints)
        EXPECT_EQ(r.row1, r.row2);
    EXPECT_EQ(grid.TextMatrix(3, 2), "-12.50");
    EXPECT_EQ(grid.cell(3, 2).foreColor, 0x0B7E43u);
    EXPECT_EQ(grid.cell(2, 1).picture, "Expand");
    EXPECT_EQ(grid.cell(2, 1).pictureAlignment, korvaneui::GridAlignRightCenter);
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(grid.Col(), 1);
}

TEST_F(Grid, RedrawOffBatchesRepaintsIntoOne) {
    // Changes are stored at once and only the signals wait. The cells (1,1), (3,2) and (2,1) come
    // back as the one range enclosing them, rows 1 to 3 and columns 1 to 2.
    grid.Redraw(false);
    grid.TextMatrix(1, 1, "a");
    grid.TextMatrix(3, 2, "b");
    grid.Row(2);
    grid.Col(1);
    grid.CellForeColor(0xFF);
    EXPECT_TRUE(repaints.empty());
    grid.Redraw(true);
    ASSERT_EQ(repaints.size(), 1u);
    EXPECT_EQ(repaints[0].row1, 1);
    EXPECT_EQ(repaints[0].col1, 1);
    EXPECT_EQ(repaints[0].row2, 3);
    EXPECT_EQ(repaints[0].col2, 2);
    // Rows added while drawing is off come back as one layout change.
    grid.Redraw(false);
    grid.AddItem("x");
    grid.RemoveItem(1);
    // This cell change is covered by the pending layout change, so the repaint count stays at the
    // one from the first batch. The row events are dropped for the same reason, so a view must
    // read the row count again on LayoutChanged.
    grid.TextMatrix(1, 1, "c");
    grid.Redraw(true);
    EXPECT_EQ(layoutChanges, 1);
    EXPECT_TRUE(rowEvents.empty());
    EXPECT_EQ(repaints.size(), 1u);
}

TEST_F(Grid, FillStyleRepeatFormatsTheWholeSelection) {
    grid.Row(1);
    grid.Col(1);
    // The selection's far corner goes last, because setting Row makes the selection a single cell
    // again.
    grid.RowSel(3);
    grid.ColSel(2);
    grid.CellFontBold(true);
    EXPECT_FALSE(grid.cell(1, 2).fontBold) << "single: the current cell only";
    EXPECT_TRUE(grid.cell(1, 1).fontBold);
    grid.FillStyle(korvaneui::GridFillRepeat);
    grid.CellPicture("arrow");
    grid.CellBackColor(0x00FF00);
    for (int32_t r = 1; r <= 3; ++r)
        for (int32_t c = 1; c <= 2; ++c) {
            EXPECT_EQ(grid.cell(r, c).picture, "arrow");
            EXPECT_EQ(grid.cell(r, c).backColor, 0x00FF00u);
        }
    EXPECT_EQ(grid.cell(1, 0).picture, "");
    ASSERT_FALSE(repaints.empty());
    // The last repaint comes from the colour call and spans all the selected rows.
    EXPECT_EQ(repaints.back().row1, 1);
    EXPECT_EQ(repaints.back().row2, 3);
}

TEST_F(Grid, SettingTheCurrentCellMakesTheSelectionThatCell) {
    grid.Row(1);
    grid.RowSel(3);
    grid.ColSel(2);
    // Drops the selection of rows 1 to 3 and pulls both ends to the current cell, row 2 and column
    // 1.
    grid.Row(2);
    EXPECT_EQ(grid.RowSel(), 2);
    EXPECT_EQ(grid.ColSel(), grid.Col());
    grid.Text("current");
    EXPECT_EQ(grid.TextMatrix(2, 1), "current");
    EXPECT_EQ(grid.Text(), "current");
}

TEST_F(Grid, CountsAndGeometry) {
    grid.Cols(5);
    EXPECT_EQ(grid.TextMatrix(2, 4), "");
    EXPECT_EQ(grid.TextMatrix(2, 1), "v2");
    grid.ColWidth(0, 500);
    grid.ColWidth(1, 700);
    grid.Row(2);
    grid.Col(2);
    // The widths of columns 0 and 1 to its left: 500 + 700.
    EXPECT_EQ(grid.CellLeft(), 1200);
    EXPECT_EQ(grid.CellTop(), 2 * GridModel::DefaultRowHeight);
    grid.TopRow(2);
    // Only the fixed row 0 still lies above row 2, so its top falls from two row heights to one.
    EXPECT_EQ(grid.CellTop(), GridModel::DefaultRowHeight) << "row 1 scrolled away";
    grid.ColAlignment(1, korvaneui::GridAlignRightCenter);
    EXPECT_EQ(grid.ColAlignment(1), 7);
    // Leaves the header and row 1. The current row and the top row both stood at 2 and are pulled
    // back to the last row left.
    grid.Rows(2);
    EXPECT_EQ(grid.Row(), 1) << "the current cell stays inside the grid";
    EXPECT_EQ(grid.TopRow(), 1);
}

TEST_F(Grid, BadIndexesAndValuesRaiseAndChangeNothing) {
    struct Case {
        const char* what;
        std::function<void()> call;
        int32_t number;
    };
    // 381 stands for an index out of range, 380 for a value not accepted and 5 for a row that may
    // not be removed. All cases run on the same grid, so the checks after the loop would show a
    // refused call that changed the rows or the texts of column 0.
    const std::vector<Case> cases = {
        {"row past the end", [&] { grid.TextMatrix(4, 0, "x"); }, 381},
        {"negative column", [&] { (void)grid.TextMatrix(0, -1); }, 381},
        {"row data past the end", [&] { grid.RowData(9, 1); }, 381},
        {"alignment 3", [&] { grid.ColAlignment(0, 3); }, 380},
        {"a fixed row", [&] { grid.RemoveItem(0); }, 5},
        {"insert past the end", [&] { grid.AddItem("x", 6); }, 381},
        {"fill style 2", [&] { grid.FillStyle(2); }, 380},
        {"top row fixed", [&] { grid.TopRow(0); }, 381},
        {"fewer rows than fixed", [&] { grid.Rows(0); }, 380},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorNumber(c.call), c.number) << c.what;
    EXPECT_EQ(grid.Rows(), 4);
    EXPECT_EQ(column(0), (std::vector<std::string>{"", "r1", "r2", "r3"}));
    // The last scrollable row stays.
    grid.RemoveItem(1);
    grid.RemoveItem(1);
    EXPECT_EQ(errorNumber([&] { grid.RemoveItem(1); }), 5);
    EXPECT_EQ(grid.TextMatrix(1, 0), "r3");
}

// A grid of its header row or column alone has nowhere to scroll: the cursor rests on the last one, and the
// grid takes rows and columns again afterwards.
TEST(GridHeaderOnly, AGridOfFixedRowsOrColumnsOnlyKeepsItsCursorInside) {
    // There is no row below the header, so the cursor rests on row 0, while the columns still give
    // it its usual start at 1.
    GridModel headerRow(1, 4);
    EXPECT_EQ(headerRow.Row(), 0);
    EXPECT_EQ(headerRow.Col(), 1);
    GridModel headerCol(4, 1);
    EXPECT_EQ(headerCol.Col(), 0);
    GridModel grid(5, 5);
    grid.Row(3);
    // Shrinking to the fixed row alone is allowed. Only a count below the fixed rows is refused,
    // as Rows(0) is with 380.
    grid.Rows(1);
    grid.Cols(1);
    EXPECT_EQ(grid.Row(), 0);
    EXPECT_EQ(grid.Col(), 0);
    EXPECT_EQ(grid.TopRow(), 0);
    grid.Rows(3);
    grid.Cols(3);
    grid.TextMatrix(2, 2, "x");
    EXPECT_EQ(grid.TextMatrix(2, 2), "x");
}

TEST(GridTextPath, AssigningATextNoLongerThanTheLastAllocatesNothing) {
    GridModel grid(3, 3);
    grid.TextMatrix(1, 1, "1234.50");
    // Comparing addresses works only because TextMatrix hands out the stored string itself; a copy
    // would have a buffer of its own. The later texts have 7 and 5 characters against the first
    // one's 7, so they fit in the storage already there.
    const char* storage = grid.TextMatrix(1, 1).data();
    grid.TextMatrix(1, 1, "1234.75");
    grid.TextMatrix(1, 1, "99.25");
    EXPECT_EQ(grid.TextMatrix(1, 1).data(), storage);
}

TEST(ListItems, KeysAreUniqueAndAMissingKeyRaises35601) {
    ListFieldModel list;
    list.AddItem("Custom", "Custom");
    list.AddItem("5 Minutes", "5 Minutes");
    // Inserted at 1, which moves "5 Minutes" from 1 to 2, where the key lookup must find it.
    list.AddItem("1 Minute", "1 Minute", 1);
    EXPECT_EQ(list.IndexOfKey("5 MINUTES"), 2);
    EXPECT_EQ(list.item(1).text, "1 Minute");
    EXPECT_EQ(errorNumber([&] { list.IndexOfKey("7 Minutes"); }), ListFieldModel::ElementNotFound);
    EXPECT_EQ(errorNumber([&] { list.AddItem("again", "custom"); }), ListFieldModel::KeyNotUnique);
    EXPECT_EQ(list.ListCount(), 3);
    // Items without keys may repeat.
    list.AddItem("same");
    list.AddItem("same");
    EXPECT_EQ(list.ListCount(), 5);
}

TEST(ListItems, SelectingRaisesSelectionThenTextAndOnlyAPickClicks) {
    ListFieldModel list;
    list.AddItem("a");
    list.AddItem("b");
    std::vector<std::string> log;
    auto changed = list.Changed.connect([&](int32_t what) { log.push_back("changed " + std::to_string(what)); });
    auto clicked = list.Click.connect([&] { log.push_back("click"); });
    list.ListIndex(1);
    list.ListIndex(1);
    list.pick(0);
    // ListIndex(1) gives 64 and then 1, and its repeat nothing. pick(0) gives the same pair and
    // then a click, so a handler of Click already finds the new selection and text in place.
    EXPECT_EQ(log, (std::vector<std::string>{"changed 64", "changed 1", "changed 64", "changed 1", "click"}));
    // An insertion before the selected item keeps the same item selected.
    list.AddItem("first", {}, 0);
    EXPECT_EQ(list.Text(), "a");
    EXPECT_EQ(errorNumber([&] { list.ListIndex(3); }), 380);
}

TEST_F(Grid, AClickOnAFixedCellSelectsItsRowOrColumnAndTheCornerEverything) {
    std::vector<std::string> log;
    auto leave = grid.LeaveCell.connect([&] { log.push_back("LeaveCell"); });
    auto click = grid.Click.connect([&] { log.push_back("Click"); });
    struct Case {
        int32_t row, col;
        bool byFixed;
        GridRange selected;
    };
    // With the option on, column header 2 selects rows 1 to 3 of column 2, row header 3 selects
    // columns 1 to 2 of row 3, and the corner selects all but the fixed cells. With it off, the
    // same header click selects just the fixed cell.
    const Case cases[] = {
        {2, 1, true, {2, 1, 2, 1}}, {0, 2, true, {1, 2, 3, 2}},  {3, 0, true, {3, 1, 3, 2}},
        {0, 0, true, {1, 1, 3, 2}}, {0, 2, false, {0, 2, 0, 2}},
    };
    for (const auto& c : cases) {
        log.clear();
        grid.SelectByFixedCells(c.byFixed);
        grid.clickCell(c.row, c.col);
        const GridRange s = grid.Selection();
        EXPECT_EQ(std::vector<int32_t>({s.row1, s.col1, s.row2, s.col2}),
                  std::vector<int32_t>({c.selected.row1, c.selected.col1, c.selected.row2, c.selected.col2}))
            << c.row << "," << c.col;
        // A click on a fixed cell raises the same two signals as one on an ordinary cell,
        // LeaveCell first.
        EXPECT_EQ(log, (std::vector<std::string>{"LeaveCell", "Click"}));
    }
}
