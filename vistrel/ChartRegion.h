// A horizontal band of the chart with its own vertical scale, grid, title and series. Regions are stacked
// in the order they were added and share the chart's height by their percentages. Implemented by the chart
// model (ModelRegion); abstract so that a recording wrapper can stand in for it. UI thread only.
#pragma once
#include "platform/Object.h"
#include "vistrel/BarSeries.h"
#include "vistrel/ChartPoint.h"
#include "vistrel/ChartStyles.h"
#include "vistrel/DataPointSeries.h"
#include "vistrel/LineSeries.h"
#include "vistrel/TextSeries.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vistrel {

class ChartRegion : public platform::Object {
public:
    virtual std::string name() const = 0;
    // The title drawn at the region's top left; font none for the widget's default.
    virtual void setTitle(const std::string& text, int32_t color, const std::shared_ptr<ChartFont>& font) = 0;

    // Automatic scaling over the visible periods; off, the region keeps its fixed scale.
    virtual bool autoscale() const = 0;
    virtual void autoscale(bool value) = 0;
    // A fixed scale from minimum to maximum (autoscale goes off). Fails, changing nothing, unless both are
    // finite and minimum lies below maximum.
    virtual void setVerticalScale(double minimum, double maximum) = 0;

    // New series on a layer (LayerDefault for the default layer); subLayer orders series of one layer,
    // lower first, then in order of addition. The series keeps a copy of the style; none: the chart's
    // default style.
    virtual std::shared_ptr<DataPointSeries> addDataPointSeries(int32_t layer, int32_t subLayer,
                                                                const std::shared_ptr<DataPointStyle>& style) = 0;
    virtual std::shared_ptr<BarSeries> addBarSeries(int32_t layer, int32_t subLayer,
                                                    const std::shared_ptr<BarStyle>& style) = 0;
    virtual std::shared_ptr<LineSeries> addLineSeries(int32_t layer, int32_t subLayer,
                                                      const std::shared_ptr<LineStyle>& style) = 0;
    virtual std::shared_ptr<TextSeries> addTextSeries(int32_t layer, int32_t subLayer,
                                                      const std::shared_ptr<TextStyle>& style) = 0;
    // Removing a series that is not on the region does nothing.
    virtual void removeDataPointSeries(const std::shared_ptr<DataPointSeries>& series) = 0;
    virtual void removeBarSeries(const std::shared_ptr<BarSeries>& series) = 0;
    virtual void removeLineSeries(const std::shared_ptr<LineSeries>& series) = 0;
    virtual void removeTextSeries(const std::shared_ptr<TextSeries>& series) = 0;
    // A free line or text on a layer, drawn with the chart's default style.
    virtual ChartLine addLine(int32_t layer) = 0;
    virtual ChartText addText(int32_t layer) = 0;

    // A point for a line or text (CoordinateTypes; x takes 0, 1 or 3, y 0 or 1). Fails on another code.
    virtual ChartPoint newPoint(double x, double y, int32_t xCode, int32_t yCode) = 0;
    // A text offset in centimetres, y upward.
    virtual std::shared_ptr<ChartDimension> newDimension(double x, double y) = 0;
    // The background of one period's column; NoColor takes it away.
    virtual void setPeriodBackgroundColor(int32_t periodNumber, int32_t color) = 0;

    // Settings of the region's own style.
    virtual double gridlineSpacingY() const = 0;
    virtual void gridlineSpacingY(double value) = 0;
    virtual double minimumHeight() const = 0;
    virtual void minimumHeight(double value) = 0;
    virtual bool integerYScale() const = 0;
    virtual void integerYScale(bool value) = 0;
    virtual double priceStep() const = 0;
    virtual void priceStep(double value) = 0;
    virtual bool hasGridText() const = 0;
    virtual void hasGridText(bool value) = 0;
    // A copy of the region's style; setting one copies it into the region.
    virtual std::shared_ptr<RegionStyle> regionStyle() const = 0;
    virtual void regionStyle(const std::shared_ptr<RegionStyle>& style) = 0;
    virtual double percentHeight() const = 0;
    virtual double minimumPercentHeight() const = 0;
};

} // namespace vistrel
