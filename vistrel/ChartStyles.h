// The style objects of the chart: plain settings objects that a caller gets from the controller's default
// style getters (each call a new object), changes and hands to a series or region, which keeps a copy of its own.
// ChartDimension is the offset of a text, ChartFont the font of a text style. UI thread only.
#pragma once
#include "platform/Object.h"
#include "vistrel/ChartEnums.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace vistrel {

// A font of a text style: face, size in points and the three emphases. Shared between styles as an object, copied with
// the style that a series takes.
class ChartFont : public platform::Object {
public:
    const std::string& name() const { return name_; }
    void name(const std::string& value) { name_ = value; }
    // points
    double size() const { return size_; }
    void size(double value) { size_ = value; }
    bool bold() const { return bold_; }
    void bold(bool value) { bold_ = value; }
    bool italic() const { return italic_; }
    void italic(bool value) { italic_ = value; }
    bool underline() const { return underline_; }
    void underline(bool value) { underline_ = value; }
    std::shared_ptr<ChartFont> clone() const { return std::make_shared<ChartFont>(*this); }

private:
    std::string name_ = "Sans Serif";
    double size_ = 8.0;
    bool bold_ = false;
    bool italic_ = false;
    bool underline_ = false;
};

// An offset in centimetres from a point, y upward: the displacement of a text from its position.
class ChartDimension : public platform::Object {
public:
    double x() const { return x_; }
    void x(double value) { x_ = value; }
    double y() const { return y_; }
    void y(double value) { y_ = value; }
    std::shared_ptr<ChartDimension> clone() const { return std::make_shared<ChartDimension>(*this); }

private:
    double x_ = 0.0;
    double y_ = 0.0;
};

// How a data-point series draws: as points, a line, a stepped line or a histogram.
class DataPointStyle : public platform::Object {
public:
    // the colour of points and lines, and of histogram bars without an up or down colour
    int32_t color() const { return color_; }
    void color(int32_t value) { color_ = value; }
    // a point above the one before takes this colour when it is set
    int32_t upColor() const { return upColor_; }
    void upColor(int32_t value) { upColor_ = value; }
    // a point below the one before takes this colour when it is set
    int32_t downColor() const { return downColor_; }
    void downColor(int32_t value) { downColor_ = value; }
    // DataPointDisplayModes
    int32_t displayMode() const { return displayMode_; }
    void displayMode(int32_t value) { displayMode_ = value; }
    // ChartLineStyles, for the two line modes
    int32_t lineStyle() const { return lineStyle_; }
    void lineStyle(int32_t value) { lineStyle_ = value; }
    // pixels; also the diameter of a point
    int32_t lineThickness() const { return lineThickness_; }
    void lineThickness(int32_t value) { lineThickness_ = value; }
    // PointShapes
    int32_t pointStyle() const { return pointStyle_; }
    void pointStyle(int32_t value) { pointStyle_ = value; }
    // share of a period's width
    float histogramBarWidth() const { return histogramBarWidth_; }
    void histogramBarWidth(float value) { histogramBarWidth_ = value; }
    bool includeInAutoscale() const { return includeInAutoscale_; }
    void includeInAutoscale(bool value) { includeInAutoscale_ = value; }
    std::shared_ptr<DataPointStyle> clone() const { return std::make_shared<DataPointStyle>(*this); }

private:
    int32_t color_ = 0;
    int32_t upColor_ = NoColor;
    int32_t downColor_ = NoColor;
    int32_t displayMode_ = DataPointDisplayModeLine;
    int32_t lineStyle_ = LineSolid;
    int32_t lineThickness_ = 1;
    int32_t pointStyle_ = PointRound;
    float histogramBarWidth_ = 0.6F;
    bool includeInAutoscale_ = true;
};

// How the lines of a line series draw, with their arrowheads.
class LineStyle : public platform::Object {
public:
    int32_t color() const { return color_; }
    void color(int32_t value) { color_ = value; }
    // pixels
    int32_t thickness() const { return thickness_; }
    void thickness(int32_t value) { thickness_ = value; }
    // ChartLineStyles
    int32_t lineStyle() const { return lineStyle_; }
    void lineStyle(int32_t value) { lineStyle_ = value; }
    // ArrowStyles
    int32_t arrowStartStyle() const { return arrowStartStyle_; }
    void arrowStartStyle(int32_t value) { arrowStartStyle_ = value; }
    // ArrowStyles
    int32_t arrowEndStyle() const { return arrowEndStyle_; }
    void arrowEndStyle(int32_t value) { arrowEndStyle_ = value; }
    // fill of the start arrowhead; none: the line's colour
    int32_t arrowStartColor() const { return arrowStartColor_; }
    void arrowStartColor(int32_t value) { arrowStartColor_ = value; }
    // fill of the end arrowhead; none: the line's colour
    int32_t arrowEndColor() const { return arrowEndColor_; }
    void arrowEndColor(int32_t value) { arrowEndColor_ = value; }
    // outline of the start arrowhead; none: the line's colour
    int32_t arrowStartLineColor() const { return arrowStartLineColor_; }
    void arrowStartLineColor(int32_t value) { arrowStartLineColor_ = value; }
    // outline of the end arrowhead; none: the line's colour
    int32_t arrowEndLineColor() const { return arrowEndLineColor_; }
    void arrowEndLineColor(int32_t value) { arrowEndLineColor_ = value; }
    // ends given in values count for the region's automatic scale
    bool includeInAutoscale() const { return includeInAutoscale_; }
    void includeInAutoscale(bool value) { includeInAutoscale_ = value; }
    // the line goes on beyond point1 to the region's edge
    bool extendBefore() const { return extendBefore_; }
    void extendBefore(bool value) { extendBefore_ = value; }
    // the line goes on beyond point2 to the region's edge
    bool extendAfter() const { return extendAfter_; }
    void extendAfter(bool value) { extendAfter_ = value; }
    // true: the line is clipped to its region; false: it may run into the axis area
    bool flag() const { return flag_; }
    void flag(bool value) { flag_ = value; }
    std::shared_ptr<LineStyle> clone() const { return std::make_shared<LineStyle>(*this); }

private:
    int32_t color_ = 0;
    int32_t thickness_ = 1;
    int32_t lineStyle_ = LineSolid;
    int32_t arrowStartStyle_ = ArrowNone;
    int32_t arrowEndStyle_ = ArrowNone;
    int32_t arrowStartColor_ = NoColor;
    int32_t arrowEndColor_ = NoColor;
    int32_t arrowStartLineColor_ = NoColor;
    int32_t arrowEndLineColor_ = NoColor;
    bool includeInAutoscale_ = false;
    bool extendBefore_ = false;
    bool extendAfter_ = false;
    bool flag_ = false;
};

// How the bars of a bar series draw: as bars, candles or a line of closes.
class BarStyle : public platform::Object {
public:
    // bar or candle frame; none: the body's colour
    int32_t color() const { return color_; }
    void color(int32_t value) { color_ = value; }
    int32_t upColor() const { return upColor_; }
    void upColor(int32_t value) { upColor_ = value; }
    // none: down bodies take upColor
    int32_t downColor() const { return downColor_; }
    void downColor(int32_t value) { downColor_ = value; }
    // pixels of a candle body's frame
    int32_t outlineThickness() const { return outlineThickness_; }
    void outlineThickness(int32_t value) { outlineThickness_ = value; }
    // BarDisplayModes
    int32_t displayMode() const { return displayMode_; }
    void displayMode(int32_t value) { displayMode_ = value; }
    // false draws up candles hollow
    bool solidUpBody() const { return solidUpBody_; }
    void solidUpBody(bool value) { solidUpBody_ = value; }
    // share of a period's width
    float barWidth() const { return barWidth_; }
    void barWidth(float value) { barWidth_ = value; }
    // pixels of a bar's lines, and of the line of closes
    int32_t barThickness() const { return barThickness_; }
    void barThickness(int32_t value) { barThickness_ = value; }
    // pixels of a candle's wicks
    int32_t tailThickness() const { return tailThickness_; }
    void tailThickness(int32_t value) { tailThickness_ = value; }
    bool includeInAutoscale() const { return includeInAutoscale_; }
    void includeInAutoscale(bool value) { includeInAutoscale_ = value; }
    std::shared_ptr<BarStyle> clone() const { return std::make_shared<BarStyle>(*this); }

private:
    int32_t color_ = NoColor;
    int32_t upColor_ = 0x1D9311;
    int32_t downColor_ = 0x043FC2;
    int32_t outlineThickness_ = 1;
    int32_t displayMode_ = BarDisplayModeCandlestick;
    bool solidUpBody_ = true;
    float barWidth_ = 0.6F;
    int32_t barThickness_ = 2;
    int32_t tailThickness_ = 1;
    bool includeInAutoscale_ = true;
};

// How the texts of a text series draw, with their optional box.
class TextStyle : public platform::Object {
public:
    int32_t color() const { return color_; }
    void color(int32_t value) { color_ = value; }
    // the text stands in a box
    bool box() const { return box_; }
    void box(bool value) { box_ = value; }
    // pixels of the box outline
    int32_t boxThickness() const { return boxThickness_; }
    void boxThickness(int32_t value) { boxThickness_ = value; }
    // ChartLineStyles, LineInvisible for none
    int32_t boxOutlineStyle() const { return boxOutlineStyle_; }
    void boxOutlineStyle(int32_t value) { boxOutlineStyle_ = value; }
    int32_t boxOutlineColor() const { return boxOutlineColor_; }
    void boxOutlineColor(int32_t value) { boxOutlineColor_ = value; }
    // FillStyles
    int32_t boxFillStyle() const { return boxFillStyle_; }
    void boxFillStyle(int32_t value) { boxFillStyle_ = value; }
    int32_t boxFillColor() const { return boxFillColor_; }
    void boxFillColor(int32_t value) { boxFillColor_ = value; }
    // none: the widget's default font
    const std::shared_ptr<ChartFont>& font() const { return font_; }
    void font(const std::shared_ptr<ChartFont>& value) { font_ = value; }
    // positions given in values count for the region's automatic scale
    bool includeInAutoscale() const { return includeInAutoscale_; }
    void includeInAutoscale(bool value) { includeInAutoscale_ = value; }
    // true: the text is clipped to its region; false: it may run into the axis area
    bool flag() const { return flag_; }
    void flag(bool value) { flag_ = value; }
    // A copy with a font of its own, so that a later change of the caller's font reaches no series.
    std::shared_ptr<TextStyle> clone() const {
        auto copy = std::make_shared<TextStyle>(*this);
        if (font_) copy->font_ = font_->clone();
        return copy;
    }

private:
    int32_t color_ = 0;
    bool box_ = false;
    int32_t boxThickness_ = 1;
    int32_t boxOutlineStyle_ = LineSolid;
    int32_t boxOutlineColor_ = 0;
    int32_t boxFillStyle_ = FillSolid;
    int32_t boxFillColor_ = 0xFFFFFF;
    std::shared_ptr<ChartFont> font_ = nullptr;
    bool includeInAutoscale_ = false;
    bool flag_ = false;
};

// How a region draws and scales: background, grid, grid text, pointer and the limits of its automatic scale.
class RegionStyle : public platform::Object {
public:
    // the vertical scale follows the visible values
    bool autoscale() const { return autoscale_; }
    void autoscale(bool value) { autoscale_ = value; }
    int32_t backColor() const { return backColor_; }
    void backColor(int32_t value) { backColor_ = value; }
    int32_t gridColor() const { return gridColor_; }
    void gridColor(int32_t value) { gridColor_ = value; }
    // centimetres between horizontal grid lines, rounded to a round step
    double gridlineSpacingY() const { return gridlineSpacingY_; }
    void gridlineSpacingY(double value) { gridlineSpacingY_ = value; }
    int32_t gridTextColor() const { return gridTextColor_; }
    void gridTextColor(int32_t value) { gridTextColor_ = value; }
    bool hasGrid() const { return hasGrid_; }
    void hasGrid(bool value) { hasGrid_ = value; }
    // the grid's values are also written inside the region, above their lines (the value axis has its
    // labels either way)
    bool hasGridText() const { return hasGridText_; }
    void hasGridText(bool value) { hasGridText_ = value; }
    // PointerStyles
    int32_t pointerStyle() const { return pointerStyle_; }
    void pointerStyle(int32_t value) { pointerStyle_ = value; }
    // the scale and its grid keep to whole numbers
    bool integerYScale() const { return integerYScale_; }
    void integerYScale(bool value) { integerYScale_ = value; }
    // the least vertical range of the automatic scale
    double minimumHeight() const { return minimumHeight_; }
    void minimumHeight(double value) { minimumHeight_ = value; }
    // the values' step (a tick size); 0 for none
    double priceStep() const { return priceStep_; }
    void priceStep(double value) { priceStep_ = value; }
    std::shared_ptr<RegionStyle> clone() const { return std::make_shared<RegionStyle>(*this); }

private:
    bool autoscale_ = true;
    int32_t backColor_ = 0xFFFFFF;
    int32_t gridColor_ = 0xC0C0C0;
    double gridlineSpacingY_ = 1.8;
    int32_t gridTextColor_ = 0;
    bool hasGrid_ = true;
    bool hasGridText_ = false;
    int32_t pointerStyle_ = PointerCrosshairs;
    bool integerYScale_ = false;
    double minimumHeight_ = 0.0;
    double priceStep_ = 0.0;
};

} // namespace vistrel
