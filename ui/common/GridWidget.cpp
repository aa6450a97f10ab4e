/*
 * Shows a grid model in a Qt table view and hands the user's input back to it. Model events enter
 * through the handlers bound in the widget's constructor: cell changes are gathered and paced, row
 * changes are bracketed by Qt's begin and end calls, and a layout change resets the table and
 * re-applies sizes, spans and selection. Painting runs the other way, with the view asking the
 * table adapter and the delegate, which read the grid afresh each time. Gathered cells must be
 * flushed before row numbers shift, because they are held as row and column positions.
 */
#include "ui/common/GridWidget.h"

#include "ui/common/ErrorSink.h"
#include "ui/common/OleColor.h"
#include "ui/common/Twips.h"

#include <QFont>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

namespace uicommon {

using platform::fromTwips;
using platform::TwipsPerPixel;

namespace {

constexpr const char* kSource = "KorvaneUI.GridWidget";

Qt::Alignment alignmentOf(int32_t value) {
    switch (value) {
    case GridAlignCenterCenter:
        return Qt::AlignCenter;
    case GridAlignRightCenter:
        return Qt::AlignRight | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// The modifiers add up as bits, so Shift with Alt gives 1 + 4 = 5.
int32_t shiftMask(Qt::KeyboardModifiers modifiers) {
    int32_t mask = 0;
    if (modifiers & Qt::ShiftModifier) mask |= 1;
    if (modifiers & Qt::ControlModifier) mask |= 2;
    if (modifiers & Qt::AltModifier) mask |= 4;
    return mask;
}

// Unlike the modifiers, this is a single button and not a sum; a button other than these three
// gives 0.
int32_t buttonOf(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

// Draws a cell's picture where its alignment puts it, over the cell's background and text.
class PictureDelegate : public QStyledItemDelegate {
public:
    PictureDelegate(GridModel& grid, GridTableModel& table, QObject* parent)
        : QStyledItemDelegate(parent), grid_(grid), table_(table) {}

    // The base call comes first because it fills the background and would otherwise cover the
    // picture. It also calls initStyleOption below, so the selection colours are settled by then.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        const GridCell& cell = grid_.cell(index.row(), index.column());
        if (cell.picture.empty()) return;
        const QPixmap* pixmap = table_.picture(cell.picture);
        if (!pixmap) return;
        QRect target(QPoint(), pixmap->size());
        // Centring sets both directions; the two moves after it shift the picture sideways only,
        // so it stays centred vertically whatever its alignment.
        target.moveCenter(option.rect.center());
        if (cell.pictureAlignment == GridAlignLeftCenter) target.moveLeft(option.rect.left());
        if (cell.pictureAlignment == GridAlignRightCenter) target.moveRight(option.rect.right());
        painter->drawPixmap(target, *pixmap);
    }

protected:
    // A selected cell shows the grid's selection colours over its own, as long as the grid highlights.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!(option->state & QStyle::State_Selected)) return;
        if (grid_.HighLight() == 0) {
            // Without the selected state the cell is drawn in its own colours, although the view
            // may still count it as selected.
            option->state &= ~QStyle::State_Selected;
            return;
        }
        option->backgroundBrush = toQColor(grid_.BackColorSel(), option->palette);
        // Both groups get the same colours, so the selection looks the same when the window loses
        // focus.
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            option->palette.setColor(group, QPalette::Highlight, toQColor(grid_.BackColorSel(), option->palette));
            option->palette.setColor(group, QPalette::HighlightedText, toQColor(grid_.ForeColorSel(), option->palette));
        }
    }

private:
    GridModel& grid_;
    GridTableModel& table_;
};

} // namespace

namespace {

// A node's box: a square with a minus, and for a collapsed node the plus's upright too.
QPixmap nodePicture(bool collapsed) {
    QPixmap picture(9, 9);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setPen(QColor(128, 128, 128));
    // With a one-pixel pen drawRect covers one pixel more than the given size, so 8 by 8 fills the
    // outline of the 9 by 9 picture. Pixel 4 is then the middle, and strokes from 2 to 6 are
    // centred on it.
    painter.drawRect(0, 0, 8, 8);
    painter.setPen(Qt::black);
    painter.drawLine(2, 4, 6, 4);
    if (collapsed) painter.drawLine(4, 2, 4, 6);
    return picture;
}

} // namespace

// Both node pictures are drawn here as pixmaps, so the GUI application object must exist before an
// adapter is built.
GridTableModel::GridTableModel(GridModel& grid, QObject* parent) : QAbstractTableModel(parent), grid_(grid) {
    pictures_[GridPictureExpand] = nodePicture(true);
    pictures_[GridPictureContract] = nodePicture(false);
}

// Cells have no children, so a valid parent has no rows; only the root reports the grid's count.
int GridTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : grid_.Rows();
}

int GridTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : grid_.Cols();
}

// Returns null for a name that was not registered. The pointer leads into the map, where adding
// other pictures does not move it, but setting the same name again changes the picture behind it.
const QPixmap* GridTableModel::picture(const std::string& name) const {
    const auto found = pictures_.find(name);
    return found == pictures_.end() ? nullptr : &found->second;
}

QVariant GridTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= grid_.Rows() || index.column() >= grid_.Cols()) return {};
    const GridCell& cell = grid_.cell(index.row(), index.column());
    // Either direction is enough: with one fixed row and one fixed column, cells (0, 3) and (3, 0)
    // are fixed and (3, 3) is not.
    const bool fixed = index.row() < grid_.FixedRows() || index.column() < grid_.FixedCols();
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(cell.text);
    case Qt::BackgroundRole:
        // A cell colour of 0 means the cell has none of its own, and the grid's colour for fixed
        // or ordinary cells is used instead.
        if (cell.backColor != 0) return toQColor(cell.backColor, QPalette());
        return toQColor(fixed ? grid_.BackColorFixed() : grid_.BackColor(), QPalette());
    case Qt::ForegroundRole:
        return toQColor(cell.foreColor != 0 ? cell.foreColor : grid_.ForeColor(), QPalette());
    case Qt::FontRole:
        if (cell.fontBold) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        // An empty value leaves the font to the view.
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(alignmentOf(grid_.ColAlignment(index.column())));
    default:
        return {};
    }
}

// Both corners belong to the range and must lie inside the grid, since index() gives an invalid
// index for positions outside it.
void GridTableModel::cellsChanged(const GridRange& range) {
    emit dataChanged(index(range.row1, range.col1), index(range.row2, range.col2));
}

// Qt wants the last row and not a count: 2 rows at 3 are announced as 3 to 4. Must be paired with
// rowsInserted, with the grid's row count changing between the two.
void GridTableModel::rowsAboutToBeInserted(int32_t first, int32_t count) {
    beginInsertRows(QModelIndex(), first, first + count - 1);
}

void GridTableModel::rowsInserted() {
    endInsertRows();
}

// Takes the same inclusive range as the insertion, and must be closed by rowsRemoved once the rows
// are gone.
void GridTableModel::rowsAboutToBeRemoved(int32_t first, int32_t count) {
    beginRemoveRows(QModelIndex(), first, first + count - 1);
}

void GridTableModel::rowsRemoved() {
    endRemoveRows();
}

// Nothing happens between the two calls because the grid itself holds the data; they make the view
// drop its indexes and read the counts again.
void GridTableModel::reset() {
    beginResetModel();
    endResetModel();
}

GridWidget::GridWidget(GridModel& grid, QWidget* parent)
    : QTableView(parent), grid_(grid), table_(new GridTableModel(grid, this)) {
    setObjectName(QStringLiteral("Grid"));
    setModel(table_);
    // The view does not take ownership of a delegate, so the parent given here is what deletes it.
    setItemDelegate(new PictureDelegate(grid_, *table_, this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Without tracking, moves arrive only while a button is held, and the grid would not learn
    // which cell the mouse is over.
    setMouseTracking(true);
    bindings_.push_back(grid_.CellsChanged.connect([this](const GridRange& r) { cellsChanged(r); }));
    frameTimer_.setSingleShot(true);
    QObject::connect(&frameTimer_, &QTimer::timeout, this, [this] { flushCells(); });
    bindings_.push_back(grid_.RowsAboutToBeInserted.connect([this](int32_t first, int32_t count) {
        // The gathered range uses the old row numbers, so it has to go out before the rows shift.
        // The removal handler flushes for the same reason.
        flushCells();
        table_->rowsAboutToBeInserted(first, count);
    }));
    bindings_.push_back(grid_.RowsInserted.connect([this](int32_t, int32_t) {
        table_->rowsInserted();
        // Heights, hidden rows and spans are set by row number, so they are applied again after
        // rows come or go.
        applyRows();
    }));
    bindings_.push_back(grid_.RowsAboutToBeRemoved.connect([this](int32_t first, int32_t count) {
        flushCells();
        table_->rowsAboutToBeRemoved(first, count);
    }));
    bindings_.push_back(grid_.RowsRemoved.connect([this](int32_t, int32_t) {
        table_->rowsRemoved();
        applyRows();
    }));
    bindings_.push_back(grid_.SpansChanged.connect([this] { applySpans(); }));
    bindings_.push_back(grid_.LayoutChanged.connect([this] {
        // The reset re-reads all cells, so the gathered range is dropped and not flushed; its
        // positions may no longer exist.
        pendingCells_ = GridRange{};
        frameTimer_.stop();
        table_->reset();
        applyLayout();
        applySelection(); // a reset drops the view's selection
    }));
    bindings_.push_back(grid_.RedrawSwitched.connect([this](bool on) {
        // Cells still waiting are announced before updates resume, so the first repaint already
        // includes them.
        if (on) flushCells();
        setUpdatesEnabled(on);
    }));
    QObject::connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
                     [this] { guarded(std::string(kSource) + ":Scroll", [&] { grid_.Scroll(); }); });
    QObject::connect(this, &QTableView::clicked, this, [this](const QModelIndex& index) {
        guarded(std::string(kSource) + ":Click", [&] { grid_.clickCell(index.row(), index.column()); });
    });
    bindings_.push_back(grid_.SelectionChanged.connect([this] { applySelection(); }));
    // The grid may already hold rows, a selection and a switched-off redraw, none of which will
    // raise an event for this widget, so the current state is applied once here.
    applyLayout();
    applySelection();
    setUpdatesEnabled(grid_.Redraw());
}

void GridWidget::setFrameInterval(int milliseconds) {
    frameInterval_ = milliseconds > 0 ? milliseconds : 0;
    if (frameInterval_ == 0) flushCells();
}

// With an interval, changes grow one bounding rectangle. Cell (2, 1) followed by (5, 3) leaves
// rows 2 to 5 and columns 1 to 3, so unchanged cells in between are repainted too.
void GridWidget::cellsChanged(const GridRange& range) {
    if (frameInterval_ == 0) {
        table_->cellsChanged(range);
        return;
    }
    if (pendingCells_.empty()) {
        pendingCells_ = range;
    } else {
        pendingCells_.row1 = std::min(pendingCells_.row1, range.row1);
        pendingCells_.col1 = std::min(pendingCells_.col1, range.col1);
        pendingCells_.row2 = std::max(pendingCells_.row2, range.row2);
        pendingCells_.col2 = std::max(pendingCells_.col2, range.col2);
    }
    // A running timer will already flush the enlarged range. Restarting it would let a steady
    // stream of changes put off the repaint without end.
    if (frameTimer_.isActive()) return;
    // The first change after a quiet spell shows at once; those that follow wait for the frame's end.
    const qint64 since = sinceFlush_.isValid() ? sinceFlush_.elapsed() : frameInterval_;
    if (since >= frameInterval_) {
        flushCells();
        return;
    }
    // Waits only for the rest of the interval: at 17 ms, a change 5 ms after the last flush starts
    // a 12 ms timer.
    frameTimer_.start(static_cast<int>(frameInterval_ - since));
}

void GridWidget::flushCells() {
    frameTimer_.stop();
    // The clock restarts even when nothing is pending, so a flush made for a row change also
    // delays the next cell repaint.
    sinceFlush_.start();
    if (pendingCells_.empty()) return;
    const GridRange range = pendingCells_;
    // Cleared before the view is told, so a change arriving during that call starts a new range.
    pendingCells_ = GridRange{};
    // Rows may have gone since the change: what lies past them has nothing left to repaint.
    if (range.row1 >= grid_.Rows() || range.col1 >= grid_.Cols()) return;
    // The far corner is cut back to the grid: rows 3 to 9 with 6 rows left become 3 to 5.
    table_->cellsChanged(
        {range.row1, range.col1, std::min(range.row2, grid_.Rows() - 1), std::min(range.col2, grid_.Cols() - 1)});
}

// Widths and row heights come before the scroll to the top row, because that position depends on
// them.
void GridWidget::applyLayout() {
    // A grid never placed keeps the size its parent's layout gives it.
    if (grid_.Width() > 0 && grid_.Height() > 0)
        setGeometry(fromTwips(QRect(grid_.Left(), grid_.Top(), grid_.Width(), grid_.Height())));
    for (int32_t c = 0; c < grid_.Cols(); ++c)
        setColumnWidth(c, fromTwips(grid_.ColWidth(c)));
    applyRows();
    setShowGrid(true);
    setSelectionBehavior(grid_.SelectionMode() == 1 ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    // The setting is a pair of bits, 1 for the horizontal bar and 2 for the vertical, so 3 allows
    // both.
    setVerticalScrollBarPolicy(grid_.ScrollBars() & 2 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(grid_.ScrollBars() & 1 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    if (grid_.TopRow() < grid_.Rows()) scrollTo(table_->index(grid_.TopRow(), 0), QAbstractItemView::PositionAtTop);
    QPalette p = palette();
    p.setColor(QPalette::Base, toQColor(grid_.BackColor(), QPalette()));
    p.setColor(QPalette::Highlight, toQColor(grid_.BackColorSel(), QPalette()));
    p.setColor(QPalette::HighlightedText, toQColor(grid_.ForeColorSel(), QPalette()));
    setPalette(p);
}

void GridWidget::applyRows() {
    for (int32_t r = 0; r < grid_.Rows(); ++r) {
        const int32_t h = grid_.RowHeight(r);
        // A height of 0 hides the row. Any other height must also unhide it, since it may have
        // been hidden by an earlier call.
        setRowHidden(r, h == 0);
        if (h > 0) setRowHeight(r, fromTwips(h));
    }
    applySpans();
}

void GridWidget::applySpans() {
    // Old spans are cleared first, also when merging is off, so none is left behind from an
    // earlier state.
    clearSpans();
    if (grid_.MergeCells() == 0) return;
    for (int32_t c = 0; c < grid_.Cols(); ++c) {
        if (!grid_.MergeCol(c)) continue;
        for (int32_t r = 0; r < grid_.Rows(); ++r) {
            const int32_t span = grid_.mergedRowSpan(r, c);
            // A span of one cell is no span to Qt, which warns and ignores it.
            if (span > 1) setSpan(r, c, span, 1);
        }
    }
}

void GridWidget::applySelection() {
    QItemSelectionModel* selection = selectionModel();
    // An empty grid has no cells to index, so the view's selection is left as it is.
    if (!selection || grid_.Rows() == 0 || grid_.Cols() == 0) return;
    if (grid_.HighLight() == 0) {
        selection->clearSelection();
        return;
    }
    const GridRange range = grid_.Selection();
    const QItemSelection cells(table_->index(range.row1, range.col1), table_->index(range.row2, range.col2));
    selection->select(cells, QItemSelectionModel::ClearAndSelect);
}

void GridWidget::mousePressEvent(QMouseEvent* event) {
    // The view handles the press first, so its current cell and selection are updated before the
    // grid's event runs.
    QTableView::mousePressEvent(event);
    guarded(std::string(kSource) + ":MouseDown", [&] {
        grid_.MouseDown(buttonOf(event->button()), shiftMask(event->modifiers()),
                        static_cast<int32_t>(event->position().x()) * TwipsPerPixel,
                        static_cast<int32_t>(event->position().y()) * TwipsPerPixel);
    });
}

void GridWidget::mouseReleaseEvent(QMouseEvent* event) {
    // The view emits clicked from within this call, so the grid gets its click before MouseUp.
    QTableView::mouseReleaseEvent(event);
    guarded(std::string(kSource) + ":MouseUp", [&] {
        grid_.MouseUp(buttonOf(event->button()), shiftMask(event->modifiers()),
                      static_cast<int32_t>(event->position().x()) * TwipsPerPixel,
                      static_cast<int32_t>(event->position().y()) * TwipsPerPixel);
    });
}

void GridWidget::mouseMoveEvent(QMouseEvent* event) {
    QTableView::mouseMoveEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    // Off the cells there is no valid index and the grid is told nothing. Over a merged block the
    // index is that of the block's top cell.
    if (index.isValid()) grid_.mouseCell(index.row(), index.column());
}

} // namespace uicommon
