/*
 * Keeps a table's cells, sizes, cursor and selection, and tells a view what to repaint. Changes go
 * through changedCells, changedSpans or changedLayout, which raise an event at once or, while
 * drawing is off, gather it for Redraw to report. Row insertions and removals raise a pair of
 * events around the change instead, and count as a layout change while drawing is off. Whatever
 * alters a count or a fixed count calls clampCursor before reporting, so handlers find the cursor
 * inside the grid. Selection events are not held back by the redraw switch.
 */
#include "ui/common/GridModel.h"

#include "platform/Error.h"

#include <algorithm>
#include <utility>

namespace uicommon {

namespace {

constexpr const char* kSource = "KorvaneUI.GridModel";

[[noreturn]] void badIndex(const char* member) {
    throw platform::Error(381, std::string(kSource) + ":" + member, "Invalid property array index");
}

[[noreturn]] void badValue(const char* member) {
    throw platform::Error(380, std::string(kSource) + ":" + member, "Invalid property value");
}

// The smallest rectangle holding both: {2,3,2,3} and {5,1,5,1} give {2,1,5,3}, which also covers
// cells that did not change. An empty range must be skipped, since its default corner at 0,0 would
// stretch the result to the top left.
GridRange unite(const GridRange& a, const GridRange& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.row1, b.row1), std::min(a.col1, b.col1), std::max(a.row2, b.row2), std::max(a.col2, b.col2)};
}

} // namespace

// Every row owns its own vector of cells, and each must be as long as cols_; all code that adds
// rows or changes columns keeps this.
GridModel::GridModel(int32_t rows, int32_t cols) {
    if (rows < 0 || cols < 0) badValue("GridModel");
    cols_.resize(static_cast<size_t>(cols));
    rows_.resize(static_cast<size_t>(rows));
    for (auto& r : rows_)
        r.cells.resize(static_cast<size_t>(cols));
    // One fixed row and column, or none when the grid has none. The cursor members start at 1, so
    // clampCursor pulls them back for a smaller grid.
    fixedRows_ = std::min(1, rows);
    fixedCols_ = std::min(1, cols);
    clampCursor();
}

void GridModel::checkRow(int32_t row) const {
    if (row < 0 || row >= Rows()) badIndex("Row");
}

void GridModel::checkCol(int32_t col) const {
    if (col < 0 || col >= Cols()) badIndex("Col");
}

// Brings cursor, selection end and top row back into the scrollable part without raising
// SelectionChanged. With 5 rows and 1 fixed, a row of 7 becomes 4 and a row of 0 becomes 1.
void GridModel::clampCursor() {
    // A grid of fixed rows (or columns) only, a header alone, has no scrollable one: the cursor rests on the last.
    const auto clamp = [](int32_t v, int32_t lo, int32_t count) {
        // Also guards std::clamp, whose lower bound must not exceed its upper one. A count of 0
        // gives 0, an index checkRow and checkCol still reject.
        if (count <= lo) return std::max(0, count - 1);
        return std::clamp(v, lo, count - 1);
    };
    row_ = clamp(row_, fixedRows_, Rows());
    col_ = clamp(col_, fixedCols_, Cols());
    rowSel_ = clamp(rowSel_, fixedRows_, Rows());
    colSel_ = clamp(colSel_, fixedCols_, Cols());
    topRow_ = clamp(topRow_, fixedRows_, Rows());
}

void GridModel::Rows(int32_t value) {
    // A count equal to the fixed rows is accepted and leaves a header alone.
    if (value < 0 || value < fixedRows_) badValue("Rows");
    if (value == Rows()) return;
    const int32_t before = Rows();
    // Raised while the old rows are still in place, with first row and count: going from 5 to 3
    // reports 3 and 2, going from 3 to 5 reports 3 and 2 as well.
    if (redraw_) {
        if (value > before)
            RowsAboutToBeInserted(before, value - before);
        else
            RowsAboutToBeRemoved(value, before - value);
    }
    if (value > before) {
        RowState fresh;
        // New rows need a cell per column before anyone reads them, as rows_ would otherwise get
        // empty cell vectors.
        fresh.cells.resize(cols_.size());
        rows_.resize(static_cast<size_t>(value), fresh);
    } else {
        rows_.resize(static_cast<size_t>(value));
    }
    clampCursor();
    if (!redraw_) {
        pendingLayout_ = true;
        return;
    }
    if (value > before)
        RowsInserted(before, value - before);
    else
        RowsRemoved(value, before - value);
}

void GridModel::Cols(int32_t value) {
    if (value < 0 || value < fixedCols_) badValue("Cols");
    if (value == Cols()) return;
    cols_.resize(static_cast<size_t>(value));
    // Cells past the new width are lost in every row; widening adds blank ones.
    for (auto& r : rows_)
        r.cells.resize(static_cast<size_t>(value));
    clampCursor();
    changedLayout();
}

void GridModel::FixedRows(int32_t value) {
    // At least one row must stay scrollable, except in a grid with no rows, where 0 is the only
    // value accepted.
    if (value < 0 || value > Rows() || (value == Rows() && Rows() > 0)) badValue("FixedRows");
    fixedRows_ = value;
    clampCursor();
    changedLayout();
}

void GridModel::FixedCols(int32_t value) {
    if (value < 0 || value > Cols() || (value == Cols() && Cols() > 0)) badValue("FixedCols");
    fixedCols_ = value;
    clampCursor();
    changedLayout();
}

// Collapses the selection in both directions: after a drag from column 1 to 3, setting the row
// also brings colSel_ back to 1. To select a range, set Row and Col first, then RowSel and ColSel.
// The event is raised even when the value is the same.
void GridModel::Row(int32_t value) {
    checkRow(value);
    row_ = rowSel_ = value;
    colSel_ = col_;
    SelectionChanged();
}

void GridModel::Col(int32_t value) {
    checkCol(value);
    col_ = colSel_ = value;
    rowSel_ = row_;
    SelectionChanged();
}

void GridModel::RowSel(int32_t value) {
    checkRow(value);
    rowSel_ = value;
    SelectionChanged();
}

void GridModel::ColSel(int32_t value) {
    checkCol(value);
    colSel_ = value;
    SelectionChanged();
}

// The far end may lie above or left of the current cell, so each pair is sorted: row 6 with rowSel
// 2 gives rows 2 to 6.
GridRange GridModel::Selection() const {
    return {std::min(row_, rowSel_), std::min(col_, colSel_), std::max(row_, rowSel_), std::max(col_, colSel_)};
}

const GridCell& GridModel::cell(int32_t row, int32_t col) const {
    checkRow(row);
    checkCol(col);
    return rows_[static_cast<size_t>(row)].cells[static_cast<size_t>(col)];
}

// The writable twin of cell. It reports nothing, so whoever writes through it must call
// changedCells.
GridCell& GridModel::cellRef(int32_t row, int32_t col) {
    checkRow(row);
    checkCol(col);
    return rows_[static_cast<size_t>(row)].cells[static_cast<size_t>(col)];
}

const std::string& GridModel::TextMatrix(int32_t row, int32_t col) const {
    return cell(row, col).text;
}

void GridModel::TextMatrix(int32_t row, int32_t col, std::string_view text) {
    GridCell& c = cellRef(row, col);
    if (c.text == text) return;
    c.text.assign(text);
    changedCells({row, col, row, col});
    // A merged neighbour may split or join.
    if (mergeCells_ != 0 && MergeCol(col)) changedSpans();
}

GridRange GridModel::formatRange() const {
    if (fillStyle_ == GridFillRepeat) return Selection();
    return {row_, col_, row_, col_};
}

// Applies one change to every cell in formatRange and reports the whole range once. It does not
// compare old and new values, so it raises an event even when nothing differs.
template <class F> void GridModel::format(F&& apply) {
    // In an empty grid the cursor still reads 0,0, which names no cell.
    if (Rows() == 0 || Cols() == 0) badIndex("Cell");
    const GridRange range = formatRange();
    for (int32_t r = range.row1; r <= range.row2; ++r)
        for (int32_t c = range.col1; c <= range.col2; ++c)
            apply(cellRef(r, c));
    changedCells(range);
}

void GridModel::Text(std::string_view text) {
    // A single cell goes through TextMatrix and so gains its check for an unchanged text; the
    // repeat path writes every selected cell.
    if (fillStyle_ != GridFillRepeat) {
        TextMatrix(row_, col_, text);
        return;
    }
    format([&](GridCell& c) { c.text.assign(text); });
    if (mergeCells_ != 0) changedSpans();
}

int32_t GridModel::RowData(int32_t row) const {
    checkRow(row);
    return rows_[static_cast<size_t>(row)].data;
}

// Row data is not drawn, so no event is raised.
void GridModel::RowData(int32_t row, int32_t value) {
    checkRow(row);
    rows_[static_cast<size_t>(row)].data = value;
}

int32_t GridModel::ColWidth(int32_t col) const {
    checkCol(col);
    return cols_[static_cast<size_t>(col)].width;
}

void GridModel::ColWidth(int32_t col, int32_t twips) {
    checkCol(col);
    if (twips < -1) badValue("ColWidth");
    // -1 is replaced by the default here, so a stored width is never negative and CellLeft can add
    // widths directly. Rows differ: they keep -1 and RowHeight resolves it on reading.
    cols_[static_cast<size_t>(col)].width = twips < 0 ? DefaultColWidth : twips;
    changedLayout();
}

int32_t GridModel::ColAlignment(int32_t col) const {
    checkCol(col);
    return cols_[static_cast<size_t>(col)].alignment;
}

void GridModel::ColAlignment(int32_t col, int32_t value) {
    checkCol(col);
    if (value != GridAlignLeftCenter && value != GridAlignCenterCenter && value != GridAlignRightCenter)
        badValue("ColAlignment");
    cols_[static_cast<size_t>(col)].alignment = value;
    // Alignment belongs to the column, so all its cells are repainted, fixed ones included. With
    // no rows the range ends at -1, is empty and is dropped.
    changedCells({0, col, Rows() - 1, col});
}

int32_t GridModel::RowHeight(int32_t row) const {
    checkRow(row);
    const int32_t h = rows_[static_cast<size_t>(row)].height;
    return h < 0 ? DefaultRowHeight : h;
}

void GridModel::RowHeight(int32_t row, int32_t twips) {
    checkRow(row);
    if (twips < -1) badValue("RowHeight");
    rows_[static_cast<size_t>(row)].height = twips;
    changedLayout();
}

void GridModel::TopRow(int32_t value) {
    if (value < fixedRows_ || value >= Rows()) badIndex("TopRow");
    if (value == topRow_) return;
    topRow_ = value;
    changedLayout();
}

void GridModel::Move(int32_t left, int32_t top, int32_t width, int32_t height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    changedLayout();
}

// Adds the widths of all columns to the left; there is no horizontal scroll position to subtract.
int32_t GridModel::CellLeft() const {
    checkCol(col_);
    int32_t x = 0;
    for (int32_t c = 0; c < col_; ++c)
        x += cols_[static_cast<size_t>(c)].width;
    return x;
}

// Fixed rows stay at the top, so their heights come first, then those from topRow_ down to the
// current row. With 1 fixed row, topRow_ 5, current row 7 and default heights this is 240 + 2 *
// 240 = 720. Hidden rows add 0.
int32_t GridModel::CellTop() const {
    checkRow(row_);
    int32_t y = 0;
    for (int32_t r = 0; r < fixedRows_; ++r)
        y += RowHeight(r);
    for (int32_t r = topRow_; r < row_; ++r)
        y += RowHeight(r);
    return y;
}

void GridModel::FillStyle(int32_t value) {
    if (value != GridFillSingle && value != GridFillRepeat) badValue("FillStyle");
    fillStyle_ = value;
}

void GridModel::CellBackColor(OleColor value) {
    format([&](GridCell& c) { c.backColor = value; });
}

void GridModel::CellForeColor(OleColor value) {
    format([&](GridCell& c) { c.foreColor = value; });
}

void GridModel::CellFontBold(bool value) {
    format([&](GridCell& c) { c.fontBold = value; });
}

void GridModel::CellPicture(std::string_view pictureName) {
    format([&](GridCell& c) { c.picture.assign(pictureName); });
}

void GridModel::CellPictureAlignment(int32_t value) {
    format([&](GridCell& c) { c.pictureAlignment = value; });
}

bool GridModel::MergeCol(int32_t col) const {
    checkCol(col);
    return cols_[static_cast<size_t>(col)].merge;
}

// Merging changes how a column is laid out, so a full layout change is reported.
void GridModel::MergeCol(int32_t col, bool value) {
    checkCol(col);
    cols_[static_cast<size_t>(col)].merge = value;
    changedLayout();
}

// Computed from the texts on each call, so no stored span can go stale. In a merging column
// without fixed rows, the texts A, A, A, B give 3, 0, 0, 1.
int32_t GridModel::mergedRowSpan(int32_t row, int32_t col) const {
    const std::string& text = TextMatrix(row, col);
    if (mergeCells_ == 0 || !cols_[static_cast<size_t>(col)].merge || text.empty()) return 1;
    const bool fixed = row < fixedRows_;
    // A row belongs to the group only if it is on the same side of the fixed edge, so a header
    // reading A never joins a first data row reading A.
    const auto sameGroup = [&](int32_t r) { return (r < fixedRows_) == fixed && TextMatrix(r, col) == text; };
    // An equal row above means this cell is already covered by that row's span.
    if (row > 0 && sameGroup(row - 1)) return 0;
    int32_t span = 1;
    while (row + span < Rows() && sameGroup(row + span))
        ++span;
    return span;
}

void GridModel::clickCell(int32_t row, int32_t col) {
    checkRow(row);
    checkCol(col);
    // Raised before the cursor moves, so a handler can still read the cell being left.
    LeaveCell();
    const bool fixedRow = row < fixedRows_;
    const bool fixedCol = col < fixedCols_;
    // Plain selection of the one cell, also used when there is no scrollable row or column to
    // extend over.
    if (!selectByFixedCells_ || (!fixedRow && !fixedCol) || Rows() <= fixedRows_ || Cols() <= fixedCols_) {
        row_ = rowSel_ = row;
        col_ = colSel_ = col;
    } else {
        // The current cell goes to the first scrollable row or column and the far end to the last.
        // With 5 rows, 4 columns and one of each fixed, clicking row 0, column 2 selects rows 1 to
        // 4 of column 2; clicking 0,0 selects 1,1 to 4,3.
        row_ = fixedRow ? fixedRows_ : row;
        col_ = fixedCol ? fixedCols_ : col;
        rowSel_ = fixedRow ? Rows() - 1 : row;
        colSel_ = fixedCol ? Cols() - 1 : col;
    }
    SelectionChanged();
    Click();
}

void GridModel::Redraw(bool value) {
    if (redraw_ == value) return;
    redraw_ = value;
    RedrawSwitched(value);
    if (!redraw_) return;
    // The gathered state is taken and reset before any event is raised, so a handler that suspends
    // drawing again starts with nothing pending.
    const GridRange pending = std::exchange(pending_, GridRange{});
    const bool spans = std::exchange(pendingSpans_, false);
    // A layout change makes the view read everything again, so the gathered cells and spans are
    // dropped. This matters after rows moved, when a gathered range may no longer name the same
    // cells.
    if (std::exchange(pendingLayout_, false)) {
        LayoutChanged();
        return;
    }
    if (!pending.empty()) CellsChanged(pending);
    if (spans) SpansChanged();
}

void GridModel::AddItem(std::string_view item, int32_t index) {
    if (index < -1 || index > Rows()) badIndex("AddItem");
    const int32_t at = index < 0 ? Rows() : index;
    RowState fresh;
    fresh.cells.resize(cols_.size());
    size_t col = 0;
    size_t start = 0;
    // Stops at the last column, so surplus fields are ignored; columns without a field stay empty.
    // With 3 columns, "a", tab, "b" fills the first two.
    while (col < fresh.cells.size()) {
        const size_t tab = item.find('\t', start);
        // Without a further tab, npos as the length takes the rest of the text.
        fresh.cells[col++].text.assign(item.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    if (redraw_) RowsAboutToBeInserted(at, 1);
    rows_.insert(rows_.begin() + at, std::move(fresh));
    clampCursor();
    if (!redraw_) {
        pendingLayout_ = true;
        return;
    }
    RowsInserted(at, 1);
    // A row put between two equal neighbours can split their merged cell, or extend it.
    if (mergeCells_ != 0) changedSpans();
}

void GridModel::RemoveItem(int32_t row) {
    checkRow(row);
    // Checked before the row is touched, so at least one scrollable row remains and the cursor has
    // somewhere to rest.
    if (row >= fixedRows_ && Rows() - fixedRows_ <= 1)
        throw platform::Error(platform::vberr::InvalidProcedureCall, std::string(kSource) + ":RemoveItem",
                              "Cannot remove the last scrollable row");
    if (row < fixedRows_)
        throw platform::Error(platform::vberr::InvalidProcedureCall, std::string(kSource) + ":RemoveItem",
                              "Cannot remove a fixed row");
    if (redraw_) RowsAboutToBeRemoved(row, 1);
    rows_.erase(rows_.begin() + row);
    // The cursor keeps its index, so it then stands on the row that moved up, or on the new last
    // row if it was past the end.
    clampCursor();
    if (!redraw_) {
        pendingLayout_ = true;
        return;
    }
    RowsRemoved(row, 1);
    if (mergeCells_ != 0) changedSpans();
}

// Cells return to their defaults, pictures and their alignment included; the cursor and selection
// stay. A grid without cells gives an empty range, which is dropped.
void GridModel::Clear() {
    for (auto& r : rows_)
        for (auto& c : r.cells)
            c = GridCell{};
    changedCells({0, 0, Rows() - 1, Cols() - 1});
    if (mergeCells_ != 0) changedSpans();
}

// Like the other setters taking a row and column, this compares first and reports a single cell,
// so repeated equal updates cost no repaint.
void GridModel::CellBackColor(int32_t row, int32_t col, OleColor value) {
    GridCell& c = cellRef(row, col);
    if (c.backColor == value) return;
    c.backColor = value;
    changedCells({row, col, row, col});
}

void GridModel::CellForeColor(int32_t row, int32_t col, OleColor value) {
    GridCell& c = cellRef(row, col);
    if (c.foreColor == value) return;
    c.foreColor = value;
    changedCells({row, col, row, col});
}

void GridModel::CellFontBold(int32_t row, int32_t col, bool value) {
    GridCell& c = cellRef(row, col);
    if (c.fontBold == value) return;
    c.fontBold = value;
    changedCells({row, col, row, col});
}

void GridModel::CellPicture(int32_t row, int32_t col, std::string_view pictureName) {
    GridCell& c = cellRef(row, col);
    if (c.picture == pictureName) return;
    c.picture.assign(pictureName);
    changedCells({row, col, row, col});
}

void GridModel::CellPictureAlignment(int32_t row, int32_t col, int32_t value) {
    GridCell& c = cellRef(row, col);
    if (c.pictureAlignment == value) return;
    c.pictureAlignment = value;
    changedCells({row, col, row, col});
}

void GridModel::CellTextAndForeColor(int32_t row, int32_t col, std::string_view text, OleColor foreColor) {
    GridCell& c = cellRef(row, col);
    // Remembered before the assignment, after which the two texts would compare equal. Spans
    // depend on text alone, so a change of colour never asks for them again.
    const bool textChanged = c.text != text;
    if (!textChanged && c.foreColor == foreColor) return;
    if (textChanged) c.text.assign(text);
    c.foreColor = foreColor;
    changedCells({row, col, row, col});
    if (textChanged && mergeCells_ != 0 && MergeCol(col)) changedSpans();
}

void GridModel::changedCells(const GridRange& range) {
    if (range.empty()) return;
    if (!redraw_) {
        // Grows one rectangle instead of keeping a list, so resuming raises at most one
        // CellsChanged.
        pending_ = unite(pending_, range);
        return;
    }
    CellsChanged(range);
}

void GridModel::changedSpans() {
    if (!redraw_) {
        pendingSpans_ = true;
        return;
    }
    SpansChanged();
}

void GridModel::changedLayout() {
    if (!redraw_) {
        pendingLayout_ = true;
        return;
    }
    LayoutChanged();
}

} // namespace uicommon
