// The chart as data: periods, regions stacked by percentage, their series and styles, the chart-wide
// settings, the scrolling state and the damage since the last paint, with the geometry a renderer needs
// (visible periods, x of a period, y of a value, grid steps) as plain functions, so that a widget only
// paints. Sizes are pixels of the view the widget gives with viewSize; settings in twips and centimetres
// are converted at twipsPerPixel (15 at 96 dots an inch). Owned by its widget or by a test; regions and
// series refer back to it only while they are on it. UI thread only.
#pragma once
#include "platform/Event.h"
#include "vistrel/ChartController.h"
#include "vistrel/ChartPeriods.h"
#include "vistrel/Damage.h"
#include "vistrel/ModelRegion.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vistrel {

inline constexpr double TwipsPerInch = 1440.0;
inline constexpr double TwipsPerCm = TwipsPerInch / 2.54;

class ChartModel : public ChartController, public std::enable_shared_from_this<ChartModel> {
public:
    ChartModel();
    ~ChartModel() override;
    ChartModel(const ChartModel&) = delete;
    ChartModel& operator=(const ChartModel&) = delete;

    // ChartController
    std::shared_ptr<Periods> periods() override { return periods_; }
    bool suspendDrawing() const override { return suspensions_ > 0; }
    void suspendDrawing(bool value) override;
    void clearChart() override;
    std::shared_ptr<ChartRegion> regionByName(const std::string& name) override;
    std::shared_ptr<ChartRegion> addChartRegion(double percentHeight, double minimumPercentHeight,
                                                const std::shared_ptr<RegionStyle>& style,
                                                const std::string& name) override;
    void removeChartRegion(const std::shared_ptr<ChartRegion>& region) override;
    std::shared_ptr<RegionStyle> defaultRegionStyle() const override { return defaultRegionStyle_->clone(); }
    void defaultRegionStyle(const std::shared_ptr<RegionStyle>& style) override;
    std::shared_ptr<DataPointStyle> defaultDataPointStyle() const override;
    std::shared_ptr<LineStyle> defaultLineStyle() const override;
    std::shared_ptr<BarStyle> defaultBarStyle() const override;
    std::shared_ptr<TextStyle> defaultTextStyle() const override;
    platform::Date currentSessionStartTime() const override;
    platform::Date currentSessionEndTime() const override;
    void setSessionTimes(platform::Date startTime, platform::Date endTime) override;
    void setBarPeriod(int32_t barLength, int32_t timeUnits) override;
    int32_t firstVisiblePeriod() const override;
    int32_t lastVisiblePeriod() const override { return last_; }
    void lastVisiblePeriod(int32_t value) override;
    void notifyPeriodAdded(int32_t count) override;
    int32_t chartBackColor() const override { return chartBackColor_; }
    void chartBackColor(int32_t value) override;
    bool showHorizontalScrollBar() const override { return showHorizontalScrollBar_; }
    void showHorizontalScrollBar(bool value) override;

    // A new region with no name and the default style.
    std::shared_ptr<ModelRegion> addRegion(double percentHeight, double minimumPercentHeight = 0.0);
    // The concrete periods, for code of this library and renderers.
    const std::shared_ptr<ChartPeriods>& chartPeriods() const { return periods_; }
    // The bar period last set.
    int32_t barLength() const { return barLength_; }
    int32_t barTimeUnits() const { return barTimeUnits_; }
    platform::Date sessionStartTime() const { return sessionStart_; }
    platform::Date sessionEndTime() const { return sessionEnd_; }

    // Chart-wide settings, with their defaults.
    bool AllowHorizontalMouseScrolling() const { return allowHorizontalMouseScrolling_; } // true
    void AllowHorizontalMouseScrolling(bool value) { allowHorizontalMouseScrolling_ = value; }
    bool AllowVerticalMouseScrolling() const { return allowVerticalMouseScrolling_; } // true
    void AllowVerticalMouseScrolling(bool value) { allowVerticalMouseScrolling_ = value; }
    // Follow the newest period while it is in view. true.
    bool Autoscroll() const { return autoscroll_; }
    void Autoscroll(bool value) { autoscroll_ = value; }
    // The default region style's settings, one by one.
    bool RegionDefaultAutoscale() const { return defaultRegionStyle_->autoscale(); } // true
    void RegionDefaultAutoscale(bool value) { defaultRegionStyle_->autoscale(value); }
    int32_t RegionDefaultBackColor() const { return defaultRegionStyle_->backColor(); } // 0xFFFFFF
    void RegionDefaultBackColor(int32_t value) { defaultRegionStyle_->backColor(value); }
    int32_t RegionDefaultGridColor() const { return defaultRegionStyle_->gridColor(); } // 0xC0C0C0
    void RegionDefaultGridColor(int32_t value) { defaultRegionStyle_->gridColor(value); }
    double RegionDefaultGridlineSpacingY() const { return defaultRegionStyle_->gridlineSpacingY(); } // 1.8
    void RegionDefaultGridlineSpacingY(double value);
    int32_t RegionDefaultGridTextColor() const { return defaultRegionStyle_->gridTextColor(); } // 0
    void RegionDefaultGridTextColor(int32_t value) { defaultRegionStyle_->gridTextColor(value); }
    bool RegionDefaultHasGrid() const { return defaultRegionStyle_->hasGrid(); } // true
    void RegionDefaultHasGrid(bool value) { defaultRegionStyle_->hasGrid(value); }
    bool RegionDefaultHasGridText() const { return defaultRegionStyle_->hasGridText(); } // false
    void RegionDefaultHasGridText(bool value) { defaultRegionStyle_->hasGridText(value); }
    int32_t RegionDefaultPointerStyle() const { return defaultRegionStyle_->pointerStyle(); } // 1
    void RegionDefaultPointerStyle(int32_t value) { defaultRegionStyle_->pointerStyle(value); }
    int32_t PointerCrosshairsColor() const { return pointerCrosshairsColor_; } // 0x0C1DFE
    void PointerCrosshairsColor(int32_t value);
    int32_t PointerDiscColor() const { return pointerDiscColor_; } // 0x89FFFF
    void PointerDiscColor(int32_t value);
    bool showToolbar() const { return showToolbar_; } // true
    void showToolbar(bool value);
    // The width of a period in twips; above 0. 150.
    int32_t twipsPerBar() const { return twipsPerBar_; }
    void twipsPerBar(int32_t value);
    // The width of the value axis in centimetres; 0 or more. 1.3.
    float YAxisWidthCm() const { return yAxisWidthCm_; }
    void YAxisWidthCm(float value);
    // The pixels the value axis's widest label needs, as the widget measures it with its font: the axis is
    // as wide as YAxisWidthCm or this, whichever is wider. 0.
    int32_t axisLabelRoomPx() const { return axisLabelRoom_; }
    void axisLabelRoomPx(int32_t value);
    // Empty periods kept right of the newest one when the chart follows it. 0.
    int32_t rightMarginPeriods() const { return rightMarginPeriods_; }
    void rightMarginPeriods(int32_t value);

    // The view, in pixels: the area of the regions and their value axis, which the widget sets on resize.
    int32_t viewWidth() const { return viewWidth_; }
    int32_t viewHeight() const { return viewHeight_; }
    void viewSize(int32_t width, int32_t height);
    double twipsPerPixel() const { return twipsPerPixel_; }
    void twipsPerPixel(double value);

    // Geometry. The plot area is the view less the value axis at its right, YAxisWidthCm wide or as wide as
    // its labels need.
    int32_t yAxisWidthPx() const;
    int32_t plotWidthPx() const;
    double barWidthPx() const { return twipsPerBar_ / twipsPerPixel_; }
    int32_t visiblePeriodCount() const;
    bool isVisible(int32_t periodNumber) const { return periodNumber >= firstVisiblePeriod() && periodNumber <= last_; }
    // The centre of a period's column, and the period whose column holds an x.
    double periodX(int32_t periodNumber) const;
    int32_t periodAtX(double x) const;
    // The region's band and the y of a value in it; the value at a y.
    double valueY(const ModelRegion& region, double value) const;
    double valueAtY(const ModelRegion& region, double y) const;
    // Where a point of a line or text lies in the view.
    double pointX(const ChartPoint& p) const;
    double pointY(const ModelRegion& region, const ChartPoint& p) const;
    double cmToPx(double cm) const { return cm * TwipsPerCm / twipsPerPixel_; }
    // The grid values of a region: round steps (1, 2 or 5 times a power of ten, whole numbers on an integer
    // scale, multiples of the price step where there is one) near its gridlineSpacingY, within its scale; up
    // to two round steps finer where that would leave fewer than two lines.
    double gridStep(const ModelRegion& region) const;
    void gridValues(const ModelRegion& region, std::vector<double>& out) const;
    // The region under a y of the view, or none.
    std::shared_ptr<ModelRegion> regionAtY(double y) const;
    const std::vector<std::shared_ptr<ModelRegion>>& regions() const { return regions_; }

    // Damage since the last paint. fullDamage: everything; timeAxisDamaged: the period labels.
    bool fullDamage() const { return full_; }
    bool timeAxisDamaged() const { return timeAxis_; }
    bool damaged() const;
    // The rectangles to repaint, into out (cleared first; its room is reused).
    void damagedRects(std::vector<PixelRect>& out) const;
    // The widget has painted: no damage.
    void clearDamage();
    // Raised when damage arrives with drawing on and none pending, and when drawing resumes with damage
    // pending: the widget schedules one repaint for the next frame.
    platform::Event<> Damaged;

    // library-only: what regions and periods tell the model.
    void markFull();
    void noteDamage();
    int32_t defaultLayer(int32_t layer) const { return layer == LayerDefault ? DefaultLayerNumber : layer; }

private:
    void periodAdded(const Period& period);
    void layoutRegions();
    void scrolled();
    std::shared_ptr<ModelRegion> find(const std::shared_ptr<ChartRegion>& region) const;
    platform::Date sessionStartFor(platform::Date t) const;

    std::shared_ptr<ChartPeriods> periods_;
    std::vector<std::shared_ptr<ModelRegion>> regions_;
    std::shared_ptr<RegionStyle> defaultRegionStyle_;
    int32_t suspensions_ = 0;
    int32_t barLength_ = 0;
    int32_t barTimeUnits_ = 0;
    platform::Date sessionStart_{0.0};
    platform::Date sessionEnd_{0.0};
    int32_t last_ = 0;

    bool allowHorizontalMouseScrolling_ = true;
    bool allowVerticalMouseScrolling_ = true;
    bool autoscroll_ = true;
    int32_t chartBackColor_ = 0xFFFFFF;
    int32_t pointerCrosshairsColor_ = 0x0C1DFE;
    int32_t pointerDiscColor_ = 0x89FFFF;
    bool showHorizontalScrollBar_ = true;
    bool showToolbar_ = true;
    int32_t twipsPerBar_ = 150;
    float yAxisWidthCm_ = 1.3F;
    int32_t axisLabelRoom_ = 0;
    int32_t rightMarginPeriods_ = 0;

    int32_t viewWidth_ = 800;
    int32_t viewHeight_ = 600;
    double twipsPerPixel_ = 15.0;

    bool full_ = true;
    bool timeAxis_ = false;
    bool pending_ = true; // some damage since the last clearDamage
};

} // namespace vistrel
