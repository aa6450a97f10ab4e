// What a chart's users call on the chart: its periods, regions and default styles, suspending its drawing,
// clearing it, its visible periods and session times. Implemented by ChartModel (and so by the widget
// that shows one); abstract so that a recording wrapper can stand in for it. UI thread only.
#pragma once
#include "platform/Date.h"
#include "platform/Event.h"
#include "platform/Object.h"
#include "vistrel/ChartRegion.h"
#include "vistrel/ChartStyles.h"
#include "vistrel/Periods.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vistrel {

class ChartController : public platform::Object {
public:
    // The chart's periods; a new collection after each clearChart.
    virtual std::shared_ptr<Periods> periods() = 0;

    // True holds every redraw back until the matching false: suspensions nest, and the getter reads true
    // while one is open. A false with none open does nothing.
    virtual bool suspendDrawing() const = 0;
    virtual void suspendDrawing(bool value) = 0;

    // Removes every region, series and period, then raises ChartCleared.
    virtual void clearChart() = 0;
    // The region of that name (any letter case), or none.
    virtual std::shared_ptr<ChartRegion> regionByName(const std::string& name) = 0;
    // A new region below those there are. Heights are percentages of the chart, 0 to 100; a height outside
    // that fails and adds nothing. Style none: the chart's default region style.
    virtual std::shared_ptr<ChartRegion> addChartRegion(double percentHeight, double minimumPercentHeight,
                                                        const std::shared_ptr<RegionStyle>& style,
                                                        const std::string& name) = 0;
    // Removing a region that is not on the chart does nothing.
    virtual void removeChartRegion(const std::shared_ptr<ChartRegion>& region) = 0;

    // Each call a new style object with the chart's defaults, for the caller to change and keep.
    virtual std::shared_ptr<RegionStyle> defaultRegionStyle() const = 0;
    virtual void defaultRegionStyle(const std::shared_ptr<RegionStyle>& style) = 0;
    virtual std::shared_ptr<DataPointStyle> defaultDataPointStyle() const = 0;
    virtual std::shared_ptr<LineStyle> defaultLineStyle() const = 0;
    virtual std::shared_ptr<BarStyle> defaultBarStyle() const = 0;
    virtual std::shared_ptr<TextStyle> defaultTextStyle() const = 0;

    // The start and end of the session that holds the newest period, from the session times.
    virtual platform::Date currentSessionStartTime() const = 0;
    virtual platform::Date currentSessionEndTime() const = 0;
    // Session start and end as times of day; equal times make a session of a whole day.
    virtual void setSessionTimes(platform::Date startTime, platform::Date endTime) = 0;
    // The bar length of the periods: barLength units of a velmora::TimePeriodUnits (0 and 0: none).
    virtual void setBarPeriod(int32_t barLength, int32_t timeUnits) = 0;

    virtual int32_t firstVisiblePeriod() const = 0;
    virtual int32_t lastVisiblePeriod() const = 0;
    // Scrolls the chart so that this period is the last one shown.
    virtual void lastVisiblePeriod(int32_t value) = 0;
    // Told after periods are added (the count of them); the chart already follows its periods, so this
    // only marks the time axis for repainting.
    virtual void notifyPeriodAdded(int32_t count) = 0;

    virtual int32_t chartBackColor() const = 0;
    virtual void chartBackColor(int32_t value) = 0;
    virtual bool showHorizontalScrollBar() const = 0;
    virtual void showHorizontalScrollBar(bool value) = 0;

    platform::Event<> ChartCleared;
};

} // namespace vistrel
