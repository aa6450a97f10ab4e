/*
 * Draws the chart model into a kept image and turns mouse, wheel and key input into changes of the
 * model. Input handlers paint no chart content themselves: the model's Damaged signal starts the
 * frame timer, whose tick calls flush() to repaint the damaged rectangles of the image and ask the
 * area to show them. The crosshair stays out of the image and is drawn over it in the area's paint
 * event, so moving it redraws nothing beneath. The scroll bar and the model's last visible period
 * follow each other, with syncing_ breaking the loop.
 */
#include "vistrel/qt/Chart.h"

#include "ui/common/Twips.h"
#include "vistrel/qt/ChartPainter.h"

#include <QAction>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vistrel {

namespace {
constexpr int FrameMs = 16;
constexpr int DragThreshold = 3;
constexpr double ZoomStep = 1.25;
constexpr int32_t MinTwipsPerBar = 15;
constexpr int32_t MaxTwipsPerBar = 15 * 200;
} // namespace

// The chart area: shows the kept image, draws the crosshair over it and turns input into model changes.
class Chart::Area : public QWidget {
public:
    explicit Area(Chart& chart) : QWidget(&chart), chart_(chart) {
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        // Qt no longer clears the background with this attribute, so paintEvent has to cover the
        // whole event rectangle itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMinimumSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        const QRect r = event->rect();
        // After a resize the image keeps its old size until the next flush(); in between the area
        // shows plain background.
        if (chart_.image_.size() == size())
            p.drawImage(r, chart_.image_, r);
        else
            p.fillRect(r, chart_.painter_->colour(chart_.model_->chartBackColor()));
        if (chart_.crosshair_) chart_.painter_->paintCrosshair(p, *chart_.crosshair_);
    }
    void resizeEvent(QResizeEvent* /*event*/) override {
        chart_.model_->viewSize(width(), std::max(0, height() - chart_.painter_->timeAxisHeight()));
        chart_.scheduleFrame();
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        ChartModel& m = *chart_.model_;
        pressAt_ = event->position();
        // A drag is measured from the state at the press, not from the previous move, so rounding
        // to whole periods never adds up.
        pressLast_ = m.lastVisiblePeriod();
        chart_.dragRegion_ = m.regionAtY(pressAt_.y());
        if (chart_.dragRegion_) pressScale_ = chart_.dragRegion_->verticalScale();
        verticalDrag_ = false;
        dragging_ = true;
        chart_.crosshair(std::nullopt);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        const QPointF at = event->position();
        if (!dragging_ || !(event->buttons() & Qt::LeftButton)) {
            chart_.crosshair(at.toPoint());
            return;
        }
        ChartModel& m = *chart_.model_;
        const double dx = at.x() - pressAt_.x();
        const double dy = at.y() - pressAt_.y();
        // Dragging right goes back in time: with bars 8 pixels wide, a drag of 20 pixels gives
        // 2.5, rounded to 3 periods earlier.
        if (m.AllowHorizontalMouseScrolling())
            m.lastVisiblePeriod(pressLast_ - static_cast<int32_t>(std::lround(dx / m.barWidthPx())));
        const auto& region = chart_.dragRegion_;
        // The threshold keeps a mostly horizontal drag from switching autoscale off. Once passed,
        // verticalDrag_ holds for the rest of the drag, so returning near the start still moves
        // the scale. The height test guards the division below.
        if (m.AllowVerticalMouseScrolling() && region && region->height() > 0 &&
            (verticalDrag_ || std::fabs(dy) >= DragThreshold)) {
            verticalDrag_ = true;
            if (region->autoscale()) region->autoscale(false);
            // Pixels become scale units: for a scale from 100 to 110 over 200 pixels, dragging
            // down 20 shifts it by 1, to 101 to 111.
            const double shift = dy * (pressScale_.maximum - pressScale_.minimum) / region->height();
            region->setVerticalScale(pressScale_.minimum + shift, pressScale_.maximum + shift);
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        dragging_ = false;
        chart_.dragRegion_.reset();
        chart_.crosshair(event->position().toPoint());
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        ChartModel& m = *chart_.model_;
        // Only a double click right of the plot, over the value axis, counts; it gives back the
        // autoscale that a vertical drag switched off.
        if (event->position().x() < m.plotWidthPx()) return;
        if (auto region = m.regionAtY(event->position().y())) region->autoscale(true);
    }
    void wheelEvent(QWheelEvent* event) override {
        const int steps = event->angleDelta().y();
        if (steps == 0) return;
        // A usual wheel notch is 120 units, so finer steps zoom by a fraction of it: 60 gives the
        // square root of 1.25, about 1.118.
        chart_.zoom(std::pow(ZoomStep, steps / 120.0), event->position().x());
        event->accept();
    }
    void keyPressEvent(QKeyEvent* event) override {
        ChartModel& m = *chart_.model_;
        // A page leaves one period of the old view in sight, and moves by at least one however few
        // are visible.
        const int32_t page = std::max(1, m.visiblePeriodCount() - 1);
        switch (event->key()) {
        case Qt::Key_Left:
            chart_.scrollBy(-1);
            break;
        case Qt::Key_Right:
            chart_.scrollBy(1);
            break;
        case Qt::Key_PageUp:
            chart_.scrollBy(-page);
            break;
        case Qt::Key_PageDown:
            chart_.scrollBy(page);
            break;
        case Qt::Key_Home:
            // The view is placed by its last period, so with first number 1 and 50 visible
            // periods, Home sets 50.
            if (m.chartPeriods()->count() > 0)
                m.lastVisiblePeriod(m.chartPeriods()->firstNumber() + m.visiblePeriodCount() - 1);
            break;
        case Qt::Key_End:
            chart_.toLatest();
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
        }
        event->accept();
    }
    void leaveEvent(QEvent* /*event*/) override {
        if (!dragging_) chart_.crosshair(std::nullopt);
    }

private:
    Chart& chart_;
    QPointF pressAt_;
    int32_t pressLast_ = 0;
    VerticalScale pressScale_;
    bool dragging_ = false;
    bool verticalDrag_ = false;
};

Chart::Chart(QWidget* parent)
    : QWidget(parent), model_(std::make_shared<ChartModel>()), painter_(std::make_unique<ChartPainter>(*model_)) {
    painter_->palette(palette());
    model_->twipsPerPixel(platform::twipsPerPixelAt(logicalDpiX()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    toolbar_ = new QToolBar(this);
    toolbar_->addAction(QStringLiteral("Zoom in"), this, [this] { zoom(ZoomStep, model_->plotWidthPx() / 2.0); });
    toolbar_->addAction(QStringLiteral("Zoom out"), this,
                        [this] { zoom(1.0 / ZoomStep, model_->plotWidthPx() / 2.0); });
    toolbar_->addAction(QStringLiteral("To latest"), this, [this] { toLatest(); });
    area_ = new Area(*this);
    scrollBar_ = new QScrollBar(Qt::Horizontal, this);
    layout->addWidget(toolbar_);
    layout->addWidget(area_, 1);
    layout->addWidget(scrollBar_);
    connect(scrollBar_, &QScrollBar::valueChanged, this, [this](int value) {
        if (!syncing_) model_->lastVisiblePeriod(value);
    });
    // The frame timer runs while damage keeps coming and stops after a frame with none: a steady stream of
    // ticks then costs no timer set-up per frame.
    frame_.setInterval(FrameMs);
    // Suspended drawing stops the timer too, while the damage stays in the model; the next Damaged
    // signal or a resize starts it again.
    connect(&frame_, &QTimer::timeout, this, [this] {
        if (model_->damaged() && !model_->suspendDrawing())
            flush();
        else
            frame_.stop();
    });
    damaged_ = model_->Damaged.connect([this] { scheduleFrame(); });
    overlay_.reserve(8);
    painted_.reserve(16);
    damage_.reserve(16);
    syncVisibility();
    scheduleFrame();
}

Chart::~Chart() {
    imagePainter_.reset(); // before the image it paints on
}

void Chart::changeEvent(QEvent* event) {
    // System colours follow the palette.
    if (event->type() == QEvent::PaletteChange) {
        // The kept image still holds the old colours, so the whole chart has to be painted anew.
        painter_->palette(palette());
        model_->markFull();
    }
    QWidget::changeEvent(event);
}

QWidget* Chart::chartArea() const {
    return area_;
}

void Chart::scheduleFrame() {
    // Starting a running QTimer restarts its interval, so without this test changes arriving
    // faster than FrameMs would keep putting the frame off.
    if (!frame_.isActive()) frame_.start();
}

void Chart::syncVisibility() {
    const bool toolbar = model_->showToolbar();
    const bool scroll = model_->showHorizontalScrollBar();
    // isVisibleTo() answers for the chart as if it were shown, so the comparison also holds before
    // the window appears.
    if (toolbar_->isVisibleTo(this) == toolbar && scrollBar_->isVisibleTo(this) == scroll) return;
    toolbar_->setVisible(toolbar);
    scrollBar_->setVisible(scroll);
    // Lays the children out at once, because flush() reads the area's size right after this call.
    if (layout()) layout()->activate();
}

void Chart::syncScrollBar() {
    if (!scrollBar_->isVisibleTo(this)) return;
    const auto& periods = *model_->chartPeriods();
    const int32_t visible = model_->visiblePeriodCount();
    const int32_t last = model_->lastVisiblePeriod();
    int32_t low = periods.count() > 0 ? periods.firstNumber() + visible - 1 : last;
    int32_t high = periods.count() > 0 ? periods.lastNumber() + model_->rightMarginPeriods() : last;
    // With few periods the ends can cross: first number 1, 20 periods, 50 visible and a margin of
    // 5 give low 50 and high 25. The range is widened to hold last as well, since QScrollBar would
    // clamp a value outside it.
    low = std::min({low, high, last});
    high = std::max(high, last);
    // setRange() and setValue() emit valueChanged at once; the flag keeps that from being written
    // back to the model as a scroll.
    syncing_ = true;
    scrollBar_->setRange(low, high);
    scrollBar_->setPageStep(visible);
    scrollBar_->setValue(last);
    syncing_ = false;
}

void Chart::flush() {
    painted_.clear();
    if (model_->suspendDrawing()) return;
    syncVisibility();
    const QSize size = area_->size();
    if (image_.size() != size) {
        // The painter must end before its image is replaced. An empty size gives a null image and
        // no painter; flush() then skips the painting but still clears the damage.
        imagePainter_.reset();
        image_ = QImage(size, QImage::Format_RGB32);
        if (!image_.isNull()) imagePainter_ = std::make_unique<QPainter>(&image_);
        model_->viewSize(size.width(), std::max(0, size.height() - painter_->timeAxisHeight()));
        model_->markFull();
    }
    if (!model_->damaged()) return;
    // Settles the axis width first, so that the full damage flag and the plot width below are read
    // afterwards.
    fitValueAxis();
    const bool full = model_->fullDamage();
    if (full || model_->timeAxisDamaged()) syncScrollBar();
    if (imagePainter_) {
        QPainter& p = *imagePainter_;
        if (full) {
            painted_.push_back(image_.rect());
        } else {
            model_->damagedRects(damage_);
            const int32_t plot = model_->plotWidthPx();
            for (const PixelRect& r : damage_) {
                QRect rect(r.left, r.top, r.width, r.height);
                // A region's value axis changes with its columns only where the last value's box moves.
                if (r.left == plot && r.left + r.width == model_->viewWidth()) rect = painter_->valueAxisDamage(rect);
                if (!rect.isEmpty()) painted_.push_back(rect);
            }
            if (model_->timeAxisDamaged()) painted_.push_back(painter_->timeAxisRect());
        }
        for (const QRect& r : painted_) {
            if (full)
                painter_->paint(p, r);
            else
                painter_->paintInto(p, r);
        }
    }
    model_->clearDamage();
    // update() only queues a paint event, in which the area copies these rectangles from the
    // finished image.
    for (const QRect& r : painted_)
        area_->update(r);
    ++paintCount_;
}

void Chart::fitValueAxis() {
    // Wider at once when a label needs it; narrower only with a whole repaint, so that ticks moving the scale
    // to and fro never make the plot jump. A second look settles a width that changed the visible periods.
    for (int pass = 0; pass < 2; ++pass) {
        const int32_t needed = painter_->valueAxisRoom();
        const int32_t room = model_->axisLabelRoomPx();
        // With room 40, a need of 52 widens at once, while a need of 30 waits for full damage.
        // Narrowing is limited to the first pass, so the two passes cannot swing back and forth.
        if (needed > room || (pass == 0 && needed < room && model_->fullDamage()))
            model_->axisLabelRoomPx(needed);
        else
            return;
    }
}

void Chart::crosshair(std::optional<QPoint> at) {
    // Mouse moves within the same pixel, or repeated hiding, cost no repaint.
    if (at == crosshair_) return;
    const auto from = crosshair_;
    crosshair_ = at;
    repaintOverlay(from, at);
}

void Chart::repaintOverlay(std::optional<QPoint> from, std::optional<QPoint> to) {
    // The old place is updated to restore the image under the crosshair, the new one to draw it.
    for (const auto& at : {from, to}) {
        if (!at) continue;
        painter_->crosshairRects(*at, overlay_);
        for (const QRect& r : overlay_)
            area_->update(r);
    }
}

void Chart::scrollBy(int32_t periods) {
    model_->lastVisiblePeriod(model_->lastVisiblePeriod() + periods);
}

void Chart::toLatest() {
    const auto& periods = *model_->chartPeriods();
    if (periods.count() > 0) model_->lastVisiblePeriod(periods.lastNumber() + model_->rightMarginPeriods());
}

void Chart::zoom(double factor, double x) {
    ChartModel& m = *model_;
    const int32_t before = m.twipsPerBar();
    auto after = static_cast<int32_t>(std::lround(before * factor));
    // A small factor can round to no change, such as 40 times 1.01; one twip is then added or
    // taken so that fine wheel steps still zoom.
    if (after == before) after += factor > 1.0 ? 1 : -1;
    after = std::clamp(after, MinTwipsPerBar, MaxTwipsPerBar);
    // At either limit the clamp gives back the old width, and the view stays where it is.
    if (after == before) return;
    const double plot = m.plotWidthPx();
    // The (fractional) period under x stays under x.
    const double period = m.lastVisiblePeriod() + 0.5 - (plot - x) / m.barWidthPx();
    m.twipsPerBar(after);
    // barWidthPx() now gives the new width. With plot 800, x 400, last period 200 and bars going
    // from 8 to 10 pixels, the period under x is 200.5 - 50 = 150.5, and the new last one is 150 +
    // 40 = 190.
    m.lastVisiblePeriod(static_cast<int32_t>(std::lround(period - 0.5 + (plot - x) / m.barWidthPx())));
}

} // namespace vistrel
