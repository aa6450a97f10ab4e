// A grid model on Qt Widgets: a QTableView over an adapter that reads the model's texts, colours, bold
// and pictures, with spans for the merged cells of column 0 and the model's widths, heights and hidden
// rows. One cell's change repaints that cell (dataChanged for it alone); rows come and go as rows; only a
// change of layout re-reads everything. Redraw off suspends the view's updates. Clicks, mouse buttons, the
// cell under the mouse and scrolling go back to the model's events. The model outlives the widget.
// User-interface thread only.
#pragma once
#include "ui/common/FieldBinding.h"
#include "ui/common/GridModel.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTableView>
#include <QTimer>

#include <map>
#include <string>

namespace uicommon {

class GridTableModel : public QAbstractTableModel {
public:
    explicit GridTableModel(GridModel& grid, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The pictures that cells name; GridPictureExpand and GridPictureContract are there from the start.
    void setPicture(const std::string& name, const QPixmap& picture) { pictures_[name] = picture; }
    const QPixmap* picture(const std::string& name) const;

    // For the view, which the grid's own events drive.
    void cellsChanged(const GridRange& range);
    void rowsAboutToBeInserted(int32_t first, int32_t count);
    void rowsInserted();
    void rowsAboutToBeRemoved(int32_t first, int32_t count);
    void rowsRemoved();
    void reset();

private:
    GridModel& grid_;
    std::map<std::string, QPixmap> pictures_;
};

class GridWidget : public QTableView {
public:
    explicit GridWidget(GridModel& grid, QWidget* parent = nullptr);

    GridTableModel& tableModel() { return *table_; }

    // Paces the repaints of cell changes: with an interval above 0, the cells that change within one
    // interval are repainted together at its end, so a grid fed at tick rate repaints at most once an
    // interval (17 ms: at screen rate). Rows, layout and resumed drawing still show at once, after the cells
    // gathered so far. 0 (the default) repaints each change as it comes.
    void setFrameInterval(int milliseconds);
    int frameInterval() const { return frameInterval_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void applyLayout();
    void applyRows();
    void applySpans();
    void applySelection();
    void cellsChanged(const GridRange& range);
    void flushCells();

    GridModel& grid_;
    GridTableModel* table_;
    Bindings bindings_;
    int frameInterval_ = 0;
    GridRange pendingCells_;
    QTimer frameTimer_;
    QElapsedTimer sinceFlush_;
};

} // namespace uicommon
