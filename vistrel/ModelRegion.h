// The chart model's region: its style, title, series by layer, period backgrounds and vertical scale, and
// the damage it has taken since the last paint. A removed region (or one of a cleared chart) stays usable:
// its series keep their objects and nothing of it is drawn. Renderers read it through the members under
// "For renderers". UI thread only.
#pragma once
#include "vistrel/ChartRegion.h"
#include "vistrel/Damage.h"
#include "vistrel/Series.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vistrel {

class ChartModel;

struct VerticalScale {
    double minimum = 0.0;
    double maximum = 1.0;
    friend bool operator==(const VerticalScale&, const VerticalScale&) = default;
};

// One series of a region, in drawing order.
struct SeriesEntry {
    int32_t layer = 0;
    int32_t subLayer = 0;
    uint64_t sequence = 0;
    std::shared_ptr<DataPointSeries> dataPoints;
    std::shared_ptr<BarSeries> bars;
    std::shared_ptr<LineSeries> lines;
    std::shared_ptr<TextSeries> texts;
    Series* series() const;
};

class ModelRegion : public ChartRegion, public SeriesOwner, public std::enable_shared_from_this<ModelRegion> {
public:
    ModelRegion(ChartModel* model, std::string name, double percentHeight, double minimumPercentHeight,
                const RegionStyle& style);

    std::string name() const override { return name_; }
    void setTitle(const std::string& text, int32_t color, const std::shared_ptr<ChartFont>& font) override;
    bool autoscale() const override { return style_.autoscale(); }
    void autoscale(bool value) override;
    void setVerticalScale(double minimum, double maximum) override;

    std::shared_ptr<DataPointSeries> addDataPointSeries(int32_t layer, int32_t subLayer,
                                                        const std::shared_ptr<DataPointStyle>& style) override;
    std::shared_ptr<BarSeries> addBarSeries(int32_t layer, int32_t subLayer,
                                            const std::shared_ptr<BarStyle>& style) override;
    std::shared_ptr<LineSeries> addLineSeries(int32_t layer, int32_t subLayer,
                                              const std::shared_ptr<LineStyle>& style) override;
    std::shared_ptr<TextSeries> addTextSeries(int32_t layer, int32_t subLayer,
                                              const std::shared_ptr<TextStyle>& style) override;
    void removeDataPointSeries(const std::shared_ptr<DataPointSeries>& series) override;
    void removeBarSeries(const std::shared_ptr<BarSeries>& series) override;
    void removeLineSeries(const std::shared_ptr<LineSeries>& series) override;
    void removeTextSeries(const std::shared_ptr<TextSeries>& series) override;
    ChartLine addLine(int32_t layer) override;
    ChartText addText(int32_t layer) override;

    ChartPoint newPoint(double x, double y, int32_t xCode, int32_t yCode) override;
    std::shared_ptr<ChartDimension> newDimension(double x, double y) override;
    void setPeriodBackgroundColor(int32_t periodNumber, int32_t color) override;

    double gridlineSpacingY() const override { return style_.gridlineSpacingY(); }
    void gridlineSpacingY(double value) override;
    double minimumHeight() const override { return style_.minimumHeight(); }
    void minimumHeight(double value) override;
    bool integerYScale() const override { return style_.integerYScale(); }
    void integerYScale(bool value) override;
    double priceStep() const override { return style_.priceStep(); }
    void priceStep(double value) override;
    bool hasGridText() const override { return style_.hasGridText(); }
    void hasGridText(bool value) override;
    std::shared_ptr<RegionStyle> regionStyle() const override { return style_.clone(); }
    void regionStyle(const std::shared_ptr<RegionStyle>& style) override;
    double percentHeight() const override { return percentHeight_; }
    double minimumPercentHeight() const override { return minimumPercentHeight_; }

    // SeriesOwner
    void columnChanged(int32_t periodNumber, double oldLow, double oldHigh, double newLow, double newHigh,
                       bool inAutoscale) override;
    void regionChanged() override;

    // For renderers.
    const RegionStyle& style() const { return style_; }
    const std::string& title() const { return title_; }
    int32_t titleColor() const { return titleColor_; }
    const std::shared_ptr<ChartFont>& titleFont() const { return titleFont_; }
    // Series in drawing order: lower layers first, then lower sub-layers, then order of addition.
    const std::vector<SeriesEntry>& series() const { return series_; }
    // NoColor where the period has no background of its own.
    int32_t periodBackgroundColor(int32_t periodNumber) const;
    // The scale drawn: the fixed one, or the automatic one over the visible periods (from 0 to the highest
    // when only histograms of values of 0 or more scale the region).
    VerticalScale verticalScale() const;
    const RegionDamage& damage() const { return damage_; }
    bool attached() const { return model_ != nullptr; }
    // Band in the view, in pixels, from the model's last layout.
    int32_t top() const { return top_; }
    int32_t height() const { return height_; }

    // library-only
    void detach();
    void clearDamage() { damage_.clear(); }
    void markWhole();
    void invalidateScale() { extentsValid_ = false; }
    void setBand(int32_t top, int32_t height) {
        top_ = top;
        height_ = height;
    }

private:
    template <class S> std::shared_ptr<S> attachSeries(std::shared_ptr<S> series, int32_t layer, int32_t subLayer);
    template <class S> void removeSeries(const std::shared_ptr<S>& series);
    void changedStyle();
    void computeExtents() const;
    VerticalScale scaleFromExtents() const;

    ChartModel* model_;
    std::string name_;
    double percentHeight_;
    double minimumPercentHeight_;
    RegionStyle style_;
    std::string title_;
    int32_t titleColor_ = 0;
    std::shared_ptr<ChartFont> titleFont_;
    VerticalScale fixed_;
    std::vector<SeriesEntry> series_;
    uint64_t nextSequence_ = 0;
    std::map<int32_t, std::shared_ptr<LineSeries>> freeLines_;
    std::map<int32_t, std::shared_ptr<TextSeries>> freeTexts_;
    struct Background {
        int32_t color = NoColor;
        bool present = false;
    };
    PeriodStore<Background> backgrounds_;
    RegionDamage damage_;
    int32_t top_ = 0;
    int32_t height_ = 0;
    // The visible values' extent and the scale made from it, kept between paints so that a change can
    // tell cheaply whether the scale moves.
    mutable bool extentsValid_ = false;
    mutable double low_ = 0.0;
    mutable double high_ = 0.0;
    mutable bool hasExtents_ = false;
    mutable bool histogramsOnly_ = false; // nothing but histograms scales the region
    mutable VerticalScale lastScale_;
};

} // namespace vistrel
