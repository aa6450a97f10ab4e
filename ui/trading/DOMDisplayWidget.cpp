#include "ui/trading/DOMDisplayWidget.h"

#include "platform/Twips.h"

#include <QEvent>
#include <QResizeEvent>

#include <utility>

namespace korvaneui {

DOMGridWidget::DOMGridWidget(uicommon::GridModel& grid, QWidget* parent) : GridWidget(grid, parent) {}

bool DOMGridWidget::viewportEvent(QEvent* event) {
    const bool paint = event->type() == QEvent::Paint;
    const bool handled = GridWidget::viewportEvent(event);
    if (paint) {
        ++paints_;
        if (painted) painted();
    }
    return handled;
}

DOMDisplayWidget::DOMDisplayWidget(DOMDisplay& display, QWidget* parent)
    : QWidget(parent), display_(display), grid_(new DOMGridWidget(display.DOMGrid, this)) {
    setObjectName(QStringLiteral("DOMDisplay"));
    grid_->setObjectName(QStringLiteral("DOMGrid"));
    grid_->painted = [this] { afterPaint(); };
    frame_.setTimerType(Qt::PreciseTimer);
    frame_.setSingleShot(true);
    frame_.setInterval(FrameMillisecs);
    QObject::connect(&frame_, &QTimer::timeout, this, [this] { frame(); });
    paintedChanges_ = display_.changeCount();
    fitRowsToFont();
    resize(360, 480);
}

void DOMDisplayWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        fitRowsToFont();
        display_.resize(width() * platform::TwipsPerPixel, height() * platform::TwipsPerPixel);
    }
}

void DOMDisplayWidget::fitRowsToFont() {
    // The grid's rows hold the default font; a larger one gets rows a little taller than its lines.
    const int needed = fontMetrics().height() + RowPadding;
    const int standard = platform::fromTwips(uicommon::GridModel::DefaultRowHeight);
    display_.rowHeight(needed > standard ? needed * platform::TwipsPerPixel : 0);
}

DOMDisplayWidget::~DOMDisplayWidget() {
    grid_->painted = nullptr;
    display_.DOMGrid.Redraw(true);
}

void DOMDisplayWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    display_.resize(event->size().width() * platform::TwipsPerPixel, event->size().height() * platform::TwipsPerPixel);
}

void DOMDisplayWidget::afterPaint() {
    // What this paint showed is on screen; what comes before the next frame waits for it.
    if (display_.changeCount() == paintedChanges_ && display_.DOMGrid.Redraw()) return;
    paintedChanges_ = display_.changeCount();
    if (display_.DOMGrid.Redraw()) display_.DOMGrid.Redraw(false);
    if (!frame_.isActive()) frame_.start();
}

void DOMDisplayWidget::frame() {
    // One repaint of everything gathered; when nothing came since the last paint, drawing stays on until
    // the ladder changes again.
    display_.DOMGrid.Redraw(true);
}

} // namespace korvaneui
