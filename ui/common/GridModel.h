// The state of a grid of cells that the summaries, the ticker grid and the ladder draw their tables in:
// counts, fixed rows and columns, the current cell and the selected range, texts, a number per row,
// per-cell formatting, column widths and alignments, row heights (0 hides a row, -1 gives back the
// default), merging of equal neighbours in column 0, and a redraw switch that batches what changes while
// drawing is off into one repaint. No Qt: a view mirrors it through the change events, one cell at a
// time for a single cell's change, so a tick never makes a view reload the whole table.
//
// Rows and columns count from 0; out-of-range indexes raise 381 "Subscript out of range". Sizes are in
// twips, colours OLE colours (0 for a cell: none of its own). Owned by its control; user-interface thread
// only. Changing a text to the same text raises nothing; assigning a text into a cell whose text is at
// least as long allocates nothing.
#pragma once
#include "platform/Event.h"
#include "ui/common/FieldModel.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace uicommon {

enum GridAlignment : int32_t {
    GridAlignLeftCenter = 1,
    GridAlignCenterCenter = 4,
    GridAlignRightCenter = 7,
};

// The pictures every grid view knows, for the nodes of a tree drawn in a grid: a collapsed node shows
// "Expand", an expanded one "Contract".
inline constexpr const char* GridPictureExpand = "Expand";
inline constexpr const char* GridPictureContract = "Contract";

enum GridFillStyle : int32_t { GridFillSingle = 0, GridFillRepeat = 1 };

// A rectangle of cells, inclusive at both ends.
struct GridRange {
    int32_t row1 = 0;
    int32_t col1 = 0;
    int32_t row2 = -1;
    int32_t col2 = -1;
    bool empty() const { return row2 < row1 || col2 < col1; }
};

struct GridCell {
    std::string text;
    OleColor backColor = 0;
    OleColor foreColor = 0;
    bool fontBold = false;
    // The name of a picture the view knows; empty for none.
    std::string picture;
    int32_t pictureAlignment = GridAlignCenterCenter;
};

class GridModel {
public:
    static constexpr int32_t DefaultRowHeight = 240;
    static constexpr int32_t DefaultColWidth = 960;

    GridModel(int32_t rows = 2, int32_t cols = 2);

    // Counts. Lowering a count drops the rows or columns past it; raising adds empty ones. The fixed
    // counts stay below the counts (381 otherwise).
    int32_t Rows() const { return static_cast<int32_t>(rows_.size()); }
    void Rows(int32_t value);
    int32_t Cols() const { return static_cast<int32_t>(cols_.size()); }
    void Cols(int32_t value);
    int32_t FixedRows() const { return fixedRows_; }
    void FixedRows(int32_t value);
    int32_t FixedCols() const { return fixedCols_; }
    void FixedCols(int32_t value);

    // The current cell; setting either makes the selection that single cell.
    int32_t Row() const { return row_; }
    void Row(int32_t value);
    int32_t Col() const { return col_; }
    void Col(int32_t value);
    // The far end of the selection.
    int32_t RowSel() const { return rowSel_; }
    void RowSel(int32_t value);
    int32_t ColSel() const { return colSel_; }
    void ColSel(int32_t value);
    // The selected range, in order.
    GridRange Selection() const;

    const std::string& TextMatrix(int32_t row, int32_t col) const;
    void TextMatrix(int32_t row, int32_t col, std::string_view text);
    const std::string& Text() const { return TextMatrix(row_, col_); }
    // The current cell's text, or every selected cell's with FillStyle repeat.
    void Text(std::string_view text);

    int32_t RowData(int32_t row) const;
    void RowData(int32_t row, int32_t value);

    int32_t ColWidth(int32_t col) const;
    void ColWidth(int32_t col, int32_t twips);
    int32_t ColAlignment(int32_t col) const;
    // 1, 4 or 7; anything else raises 380 "Invalid property value".
    void ColAlignment(int32_t col, int32_t value);
    // 0 for a hidden row.
    int32_t RowHeight(int32_t row) const;
    // 0 hides the row, -1 restores the default height, a positive value sets it; below -1 raises 380.
    void RowHeight(int32_t row, int32_t twips);
    bool RowIsVisible(int32_t row) const { return RowHeight(row) > 0; }
    int32_t TopRow() const { return topRow_; }
    // A scrollable row (at or past the fixed rows).
    void TopRow(int32_t value);

    // Placement inside the control, twips.
    int32_t Left() const { return left_; }
    int32_t Top() const { return top_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    void Move(int32_t left, int32_t top, int32_t width, int32_t height);

    // The current cell's place from the grid's top left corner with every row from the first shown, as
    // the grid is laid out with its top row at TopRow.
    int32_t CellLeft() const;
    int32_t CellTop() const;
    int32_t CellWidth() const { return ColWidth(col_); }
    int32_t CellHeight() const { return RowHeight(row_); }
    int32_t MouseRow() const { return mouseRow_; }
    int32_t MouseCol() const { return mouseCol_; }

    // Formatting of the current cell, or of the whole selected range when FillStyle is repeat; the
    // getters read the current cell.
    int32_t FillStyle() const { return fillStyle_; }
    void FillStyle(int32_t value);
    OleColor CellBackColor() const { return cell(row_, col_).backColor; }
    void CellBackColor(OleColor value);
    OleColor CellForeColor() const { return cell(row_, col_).foreColor; }
    void CellForeColor(OleColor value);
    bool CellFontBold() const { return cell(row_, col_).fontBold; }
    void CellFontBold(bool value);
    const std::string& CellPicture() const { return cell(row_, col_).picture; }
    void CellPicture(std::string_view pictureName);
    int32_t CellPictureAlignment() const { return cell(row_, col_).pictureAlignment; }
    void CellPictureAlignment(int32_t value);
    // Any cell's formatting, for the view.
    const GridCell& cell(int32_t row, int32_t col) const;
    // One cell's formatting, whatever the current cell and the fill style: a control that updates cells at
    // tick rate leaves the user's current cell and selection alone. Setting the value a cell has raises
    // nothing.
    void CellBackColor(int32_t row, int32_t col, OleColor value);
    void CellForeColor(int32_t row, int32_t col, OleColor value);
    void CellFontBold(int32_t row, int32_t col, bool value);
    void CellPicture(int32_t row, int32_t col, std::string_view pictureName);
    void CellPictureAlignment(int32_t row, int32_t col, int32_t value);
    // A cell's text and text colour together, as one change of the cell: a figure shown in the colour of
    // its sign repaints once when both move. Writing what the cell holds raises nothing.
    void CellTextAndForeColor(int32_t row, int32_t col, std::string_view text, OleColor foreColor);

    // The grid's own colours and behaviour, for the view to apply.
    OleColor BackColor() const { return backColor_; }
    void BackColor(OleColor value) { backColor_ = value, changedLayout(); }
    OleColor ForeColor() const { return foreColor_; }
    void ForeColor(OleColor value) { foreColor_ = value, changedLayout(); }
    OleColor BackColorFixed() const { return backColorFixed_; }
    void BackColorFixed(OleColor value) { backColorFixed_ = value, changedLayout(); }
    OleColor BackColorSel() const { return backColorSel_; }
    void BackColorSel(OleColor value) { backColorSel_ = value, changedLayout(); }
    OleColor ForeColorSel() const { return foreColorSel_; }
    void ForeColorSel(OleColor value) { foreColorSel_ = value, changedLayout(); }
    int32_t FocusRect() const { return focusRect_; }
    void FocusRect(int32_t value) { focusRect_ = value, changedLayout(); }
    int32_t HighLight() const { return highLight_; }
    void HighLight(int32_t value) { highLight_ = value, changedLayout(); }
    int32_t SelectionMode() const { return selectionMode_; }
    void SelectionMode(int32_t value) { selectionMode_ = value, changedLayout(); }
    int32_t AllowUserResizing() const { return allowUserResizing_; }
    void AllowUserResizing(int32_t value) { allowUserResizing_ = value, changedLayout(); }
    int32_t ScrollBars() const { return scrollBars_; }
    void ScrollBars(int32_t value) { scrollBars_ = value, changedLayout(); }
    int32_t MergeCells() const { return mergeCells_; }
    void MergeCells(int32_t value) { mergeCells_ = value, changedLayout(); }
    bool MergeCol(int32_t col) const;
    void MergeCol(int32_t col, bool value);
    // A click on a fixed cell selects its whole row or column, on the corner everything.
    bool SelectByFixedCells() const { return selectByFixedCells_; }
    void SelectByFixedCells(bool value) { selectByFixedCells_ = value; }

    // How many rows from `row` show as one merged cell in column `col`: 1 when it is not merged with the
    // rows below it, 0 when it is covered by a merged cell above. Equal non-empty texts of neighbouring
    // rows merge, never across the edge of the fixed rows.
    int32_t mergedRowSpan(int32_t row, int32_t col) const;

    bool Redraw() const { return redraw_; }
    // False suspends repainting: changes are gathered and reported as one repaint when drawing resumes.
    void Redraw(bool value);

    // Inserts a row at index (0 to Rows) or appends it; the text fills its cells from column 0, a tab
    // between cells. Later rows move down with their texts, formatting and row data.
    void AddItem(std::string_view item, int32_t index = -1);
    // Removes the row; later rows move up with their texts, formatting and row data. Removing the last
    // scrollable row raises 5.
    void RemoveItem(int32_t row);
    // Empties every cell's text and formatting; rows, row data and sizes stay.
    void Clear();

    // library-only: what the view reports
    // The user clicked the cell: LeaveCell, then the cell becomes current (with SelectByFixedCells, a
    // fixed cell selects its whole row or column and the corner everything), then Click.
    void clickCell(int32_t row, int32_t col);
    void mouseCell(int32_t row, int32_t col) {
        mouseRow_ = row;
        mouseCol_ = col;
    }

    // For the view: a range of cells repainted (texts or formatting), rows about to be added or removed
    // and then added or removed, the merged cells of column 0 to be read again, and every other change
    // (counts of columns, sizes, colours, merging settings: the view re-reads the layout). While Redraw is
    // off nothing is raised; turning it on raises one CellsChanged over everything changed (then
    // SpansChanged when needed), or one LayoutChanged when rows or the layout changed.
    platform::Event<const GridRange&> CellsChanged;
    platform::Event<int32_t, int32_t> RowsAboutToBeInserted; // first row, count
    platform::Event<int32_t, int32_t> RowsInserted;
    platform::Event<int32_t, int32_t> RowsAboutToBeRemoved;
    platform::Event<int32_t, int32_t> RowsRemoved;
    platform::Event<> SpansChanged;
    platform::Event<> LayoutChanged;
    // The current cell or the selection moved.
    platform::Event<> SelectionChanged;
    // Drawing was suspended (false) or resumed (true); on resuming, raised before what was gathered.
    platform::Event<bool> RedrawSwitched;

    // The user's actions, raised by the view.
    platform::Event<> Click;
    platform::Event<int32_t, int32_t, int32_t, int32_t> MouseDown; // button, shift (1 Shift, 2 Ctrl, 4 Alt), x, y
    platform::Event<int32_t, int32_t, int32_t, int32_t> MouseUp;
    platform::Event<> LeaveCell;
    platform::Event<> Scroll;

private:
    struct RowState {
        std::vector<GridCell> cells;
        int32_t data = 0;
        int32_t height = -1; // -1: the default
    };
    struct ColState {
        int32_t width = DefaultColWidth;
        int32_t alignment = GridAlignLeftCenter;
        bool merge = false;
    };

    void checkRow(int32_t row) const;
    void checkCol(int32_t col) const;
    GridCell& cellRef(int32_t row, int32_t col);
    // The current cell, or the selection under FillStyle repeat.
    GridRange formatRange() const;
    template <class F> void format(F&& apply);
    void changedCells(const GridRange& range);
    void changedSpans();
    void changedLayout();
    void clampCursor();

    std::vector<RowState> rows_;
    std::vector<ColState> cols_;
    int32_t fixedRows_ = 1;
    int32_t fixedCols_ = 1;
    int32_t row_ = 1;
    int32_t col_ = 1;
    int32_t rowSel_ = 1;
    int32_t colSel_ = 1;
    int32_t topRow_ = 1;
    int32_t left_ = 0;
    int32_t top_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t mouseRow_ = 0;
    int32_t mouseCol_ = 0;
    int32_t fillStyle_ = GridFillSingle;
    OleColor backColor_ = SystemColorWindowBackground;
    OleColor foreColor_ = SystemColorWindowText;
    OleColor backColorFixed_ = SystemColorButtonFace;
    OleColor backColorSel_ = SystemColorHighlight;
    OleColor foreColorSel_ = SystemColorHighlightText;
    int32_t focusRect_ = 1;
    int32_t highLight_ = 1;
    int32_t selectionMode_ = 0;
    int32_t allowUserResizing_ = 0;
    int32_t scrollBars_ = 3;
    int32_t mergeCells_ = 0;
    bool selectByFixedCells_ = false;
    bool redraw_ = true;
    // Gathered while drawing is off.
    GridRange pending_;
    bool pendingLayout_ = false;
    bool pendingSpans_ = false;
};

} // namespace uicommon
