// The chart widget: a toolbar (zoom and "to latest"), the chart itself and a horizontal scroll bar. It
// draws its model (chart(), the controller callers build the chart through) and nothing else: the model's
// damage is painted into a kept image at most once a frame, and the crosshair is drawn over that image, so
// moving the pointer never draws a series again. A trader drags to scroll (sideways through time, up and
// down through values, which turns the region's autoscale off; a double-click on the value axis turns it
// back on), turns the wheel to zoom about the pointer, and uses the arrows, PageUp/PageDown and Home/End.
// UI thread only.
#pragma once
#include "platform/Event.h"
#include "vistrel/ChartModel.h"

#include <QImage>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QScrollBar;
class QToolBar;
class QAction;

namespace vistrel {

class ChartPainter;

class Chart : public QWidget {
public:
    explicit Chart(QWidget* parent = nullptr);
    ~Chart() override;
    Chart(const Chart&) = delete;
    Chart& operator=(const Chart&) = delete;

    // The model the widget draws: the chart controller, its regions and series.
    ChartModel& model() { return *model_; }
    const std::shared_ptr<ChartModel>& controller() const { return model_; }
    std::shared_ptr<ChartController> chartController() const { return model_; }

    // What a form calls on the chart, each the model's member of that name.
    bool suspendDrawing() const { return model_->suspendDrawing(); }
    void suspendDrawing(bool value) { model_->suspendDrawing(value); }
    bool Autoscroll() const { return model_->Autoscroll(); }
    void Autoscroll(bool value) { model_->Autoscroll(value); }
    bool showHorizontalScrollBar() const { return model_->showHorizontalScrollBar(); }
    void showHorizontalScrollBar(bool value) { model_->showHorizontalScrollBar(value); }
    bool AllowHorizontalMouseScrolling() const { return model_->AllowHorizontalMouseScrolling(); }
    void AllowHorizontalMouseScrolling(bool value) { model_->AllowHorizontalMouseScrolling(value); }
    bool AllowVerticalMouseScrolling() const { return model_->AllowVerticalMouseScrolling(); }
    void AllowVerticalMouseScrolling(bool value) { model_->AllowVerticalMouseScrolling(value); }
    int32_t twipsPerBar() const { return model_->twipsPerBar(); }
    void twipsPerBar(int32_t value) { model_->twipsPerBar(value); }
    std::shared_ptr<RegionStyle> defaultRegionStyle() const { return model_->defaultRegionStyle(); }
    void defaultRegionStyle(const std::shared_ptr<RegionStyle>& style) { model_->defaultRegionStyle(style); }
    std::shared_ptr<BarStyle> defaultBarStyle() const { return model_->defaultBarStyle(); }
    std::shared_ptr<DataPointStyle> defaultDataPointStyle() const { return model_->defaultDataPointStyle(); }
    std::shared_ptr<LineStyle> defaultLineStyle() const { return model_->defaultLineStyle(); }
    std::shared_ptr<TextStyle> defaultTextStyle() const { return model_->defaultTextStyle(); }
    std::shared_ptr<Periods> periods() const { return model_->periods(); }
    // A new region with no name and the default style.
    std::shared_ptr<ModelRegion> addRegion(double percentHeight, double minimumPercentHeight = 0.0) {
        return model_->addRegion(percentHeight, minimumPercentHeight);
    }
    void setBarPeriod(int32_t barLength, int32_t timeUnits) { model_->setBarPeriod(barLength, timeUnits); }
    void clearChart() { model_->clearChart(); }

    // Paints the damage now instead of at the next frame.
    void flush();
    // What the chart shows, without the toolbar and scroll bar; the crosshair is drawn over it on screen.
    // Frames paint into it in place: copy() it to keep a picture.
    const QImage& image() const { return image_; }
    // The rectangles the last frame painted into the image.
    const std::vector<QRect>& lastPainted() const { return painted_; }
    // Number of frames that painted into the image.
    int paintCount() const { return paintCount_; }

    // The pointer's place over the chart, in the chart area's coordinates; none hides the crosshair.
    void crosshair(std::optional<QPoint> at);
    std::optional<QPoint> crosshair() const { return crosshair_; }
    // The chart area (inside the toolbar and scroll bar).
    QWidget* chartArea() const;

    // Zoom by a factor of the period width, keeping the period at x of the chart area where it is.
    void zoom(double factor, double x);
    // Scroll so that the newest period is the last in view.
    void toLatest();

protected:
    void changeEvent(QEvent* event) override;

private:
    class Area;
    friend class Area;
    void scheduleFrame();
    void layoutArea();
    void syncScrollBar();
    // Makes the value axis as wide as its labels need (never below YAxisWidthCm).
    void fitValueAxis();
    void syncVisibility();
    void scrollBy(int32_t periods);
    void repaintOverlay(std::optional<QPoint> from, std::optional<QPoint> to);

    std::shared_ptr<ModelRegion> dragRegion_;
    std::shared_ptr<ChartModel> model_;
    std::unique_ptr<ChartPainter> painter_;
    platform::Connection damaged_;
    QToolBar* toolbar_ = nullptr;
    Area* area_ = nullptr;
    QScrollBar* scrollBar_ = nullptr;
    QTimer frame_;
    QImage image_;
    std::unique_ptr<QPainter> imagePainter_; // kept open: a frame then makes no painter of its own
    std::vector<PixelRect> damage_;
    std::vector<QRect> painted_;
    std::vector<QRect> overlay_;
    std::optional<QPoint> crosshair_;
    int paintCount_ = 0;
    bool syncing_ = false;
};

} // namespace vistrel
