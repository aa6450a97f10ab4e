// The depth ladder on Qt Widgets: the ladder's grid filling the widget, at most one repaint a frame
// (60 a second) however fast depth arrives. Between frames the grid gathers what changed with its
// drawing off; each frame that had changes turns drawing on for one paint. The model outlives the widget.
// User-interface thread only.
#pragma once
#include "ui/common/GridWidget.h"
#include "ui/trading/DOMDisplay.h"

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace korvaneui {

// The grid's view, which tells its owner when a paint is done.
class DOMGridWidget : public uicommon::GridWidget {
public:
    DOMGridWidget(uicommon::GridModel& grid, QWidget* parent);
    int64_t paints() const { return paints_; }
    std::function<void()> painted;

protected:
    bool viewportEvent(QEvent* event) override;

private:
    int64_t paints_ = 0;
};

class DOMDisplayWidget : public QWidget {
public:
    static constexpr int FrameMillisecs = 16;
    // Pixels above and below a row's text.
    static constexpr int RowPadding = 4;

    explicit DOMDisplayWidget(DOMDisplay& display, QWidget* parent = nullptr);
    ~DOMDisplayWidget() override;
    DOMDisplayWidget(const DOMDisplayWidget&) = delete;
    DOMDisplayWidget& operator=(const DOMDisplayWidget&) = delete;

    DOMGridWidget& grid() { return *grid_; }
    // How many times the ladder's grid has painted.
    int64_t paints() const { return grid_->paints(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void frame();
    void afterPaint();
    void fitRowsToFont();

    DOMDisplay& display_;
    DOMGridWidget* grid_;
    QTimer frame_;
    uint64_t paintedChanges_ = 0;
};

} // namespace korvaneui
