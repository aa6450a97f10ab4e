/*
 * Keeps a region's series in drawing order and turns their changes into damage for the next paint
 * and into a vertical scale. A series reports either a single column through columnChanged or the
 * region as a whole through regionChanged. The lowest and highest visible values are cached in
 * low_ and high_: single ticks update them in place, while broader changes clear extentsValid_ and
 * leave the recount to the next request for the scale. scaleFromExtents turns them into the scale
 * and remembers it in lastScale_, against which the next tick is compared. Once detached from its
 * model, the region still holds its data but records no damage.
 */
#include "vistrel/ModelRegion.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "vistrel/ChartModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vistrel {

namespace {

[[noreturn]] void invalid(const char* member, const std::string& text) {
    throw platform::Error(platform::errors::InvalidArgument, platform::errorSource("Vistrel", "ChartRegion", member),
                          text);
}

bool finite(double v) {
    return std::isfinite(v);
}

} // namespace

// attachSeries fills exactly one of the four pointers, so the first one found is the series.
Series* SeriesEntry::series() const {
    if (dataPoints) return dataPoints.get();
    if (bars) return bars.get();
    if (lines) return lines.get();
    return texts.get();
}

ModelRegion::ModelRegion(ChartModel* model, std::string name, double percentHeight, double minimumPercentHeight,
                         const RegionStyle& style)
    : model_(model), name_(std::move(name)), percentHeight_(percentHeight), minimumPercentHeight_(minimumPercentHeight),
      style_(style) {}

void ModelRegion::setTitle(const std::string& text, int32_t color, const std::shared_ptr<ChartFont>& font) {
    title_ = text;
    titleColor_ = color;
    titleFont_ = font ? font->clone() : nullptr;
    regionChanged();
}

void ModelRegion::autoscale(bool value) {
    style_.autoscale(value);
    changedStyle();
}

// The limits are checked before anything is stored, so a refused call leaves the old scale in
// force. Autoscale has to go off here, or verticalScale() would pass over fixed_.
void ModelRegion::setVerticalScale(double minimum, double maximum) {
    if (!finite(minimum) || !finite(maximum) || !(minimum < maximum))
        invalid("setVerticalScale", "The minimum of a vertical scale must lie below its maximum, both finite numbers");
    fixed_ = VerticalScale{minimum, maximum};
    style_.autoscale(false);
    changedStyle();
}

// Without a model the series gets periods of its own and no owner, so it can still be filled but
// reports to nobody.
template <class S>
std::shared_ptr<S> ModelRegion::attachSeries(std::shared_ptr<S> series, int32_t layer, int32_t subLayer) {
    const int32_t resolved =
        model_ ? model_->defaultLayer(layer) : (layer == LayerDefault ? DefaultLayerNumber : layer);
    std::shared_ptr<ChartPeriods> periods = model_ ? model_->chartPeriods() : std::make_shared<ChartPeriods>();
    series->attach(model_ ? this : nullptr, std::move(periods), resolved, subLayer);
    SeriesEntry entry;
    entry.layer = resolved;
    entry.subLayer = subLayer;
    entry.sequence = nextSequence_++;
    if constexpr (std::is_same_v<S, DataPointSeries>) entry.dataPoints = series;
    if constexpr (std::is_same_v<S, BarSeries>) entry.bars = series;
    if constexpr (std::is_same_v<S, LineSeries>) entry.lines = series;
    if constexpr (std::is_same_v<S, TextSeries>) entry.texts = series;
    // Stable order: after every entry that draws before or with it.
    const auto at =
        std::upper_bound(series_.begin(), series_.end(), entry, [](const SeriesEntry& a, const SeriesEntry& b) {
            return a.layer != b.layer ? a.layer < b.layer : a.subLayer < b.subLayer;
        });
    // With entries at layers 1, 1 and 2, all of sublayer 0, a new one at layer 1 goes in third:
    // over its equals and under layer 2.
    series_.insert(at, std::move(entry));
    regionChanged();
    return series;
}

// A null series, or one that is not in this region, is ignored. The entry is found by the series'
// address, whichever of the four kinds it is.
template <class S> void ModelRegion::removeSeries(const std::shared_ptr<S>& series) {
    if (!series) return;
    const auto it =
        std::find_if(series_.begin(), series_.end(), [&](const SeriesEntry& e) { return e.series() == series.get(); });
    if (it == series_.end()) return;
    series->detach();
    series_.erase(it);
    regionChanged();
}

std::shared_ptr<DataPointSeries> ModelRegion::addDataPointSeries(int32_t layer, int32_t subLayer,
                                                                 const std::shared_ptr<DataPointStyle>& style) {
    const auto own = style ? style : (model_ ? model_->defaultDataPointStyle() : std::make_shared<DataPointStyle>());
    return attachSeries(std::make_shared<DataPointSeries>(*own), layer, subLayer);
}
std::shared_ptr<BarSeries> ModelRegion::addBarSeries(int32_t layer, int32_t subLayer,
                                                     const std::shared_ptr<BarStyle>& style) {
    const auto own = style ? style : (model_ ? model_->defaultBarStyle() : std::make_shared<BarStyle>());
    return attachSeries(std::make_shared<BarSeries>(*own), layer, subLayer);
}
std::shared_ptr<LineSeries> ModelRegion::addLineSeries(int32_t layer, int32_t subLayer,
                                                       const std::shared_ptr<LineStyle>& style) {
    const auto own = style ? style : (model_ ? model_->defaultLineStyle() : std::make_shared<LineStyle>());
    return attachSeries(std::make_shared<LineSeries>(*own), layer, subLayer);
}
std::shared_ptr<TextSeries> ModelRegion::addTextSeries(int32_t layer, int32_t subLayer,
                                                       const std::shared_ptr<TextStyle>& style) {
    const auto own = style ? style : (model_ ? model_->defaultTextStyle() : std::make_shared<TextStyle>());
    return attachSeries(std::make_shared<TextSeries>(*own), layer, subLayer);
}
void ModelRegion::removeDataPointSeries(const std::shared_ptr<DataPointSeries>& series) {
    removeSeries(series);
}
void ModelRegion::removeBarSeries(const std::shared_ptr<BarSeries>& series) {
    removeSeries(series);
}
void ModelRegion::removeLineSeries(const std::shared_ptr<LineSeries>& series) {
    removeSeries(series);
}
void ModelRegion::removeTextSeries(const std::shared_ptr<TextSeries>& series) {
    removeSeries(series);
}

// Loose lines share one series per requested layer, made on first use with the default style.
// Series are looked up by the layer as passed in, before the default layer is resolved to a
// number.
ChartLine ModelRegion::addLine(int32_t layer) {
    auto& series = freeLines_[layer];
    if (!series) series = addLineSeries(layer, 0, nullptr);
    return series->add();
}

ChartText ModelRegion::addText(int32_t layer) {
    auto& series = freeTexts_[layer];
    if (!series) series = addTextSeries(layer, 0, nullptr);
    return series->add();
}

ChartPoint ModelRegion::newPoint(double x, double y, int32_t xCode, int32_t yCode) {
    if (xCode != CoordsLogical && xCode != CoordsRelative && xCode != CoordsPeriodValue)
        invalid("newPoint", "Unknown x coordinate code " + std::to_string(xCode));
    if (yCode != CoordsLogical && yCode != CoordsRelative)
        invalid("newPoint", "Unknown y coordinate code " + std::to_string(yCode));
    return ChartPoint(x, y, xCode, yCode);
}

std::shared_ptr<ChartDimension> ModelRegion::newDimension(double x, double y) {
    auto d = std::make_shared<ChartDimension>();
    d->x(x);
    d->y(y);
    return d;
}

void ModelRegion::setPeriodBackgroundColor(int32_t periodNumber, int32_t color) {
    Background& b = backgrounds_.ensure(periodNumber);
    if (b.color == color) return;
    b.color = color;
    // A background has no value to scale by, hence the NaNs: only the column is repainted.
    columnChanged(periodNumber, std::nan(""), std::nan(""), std::nan(""), std::nan(""), false);
}

int32_t ModelRegion::periodBackgroundColor(int32_t periodNumber) const {
    const Background* b = backgrounds_.at(periodNumber);
    return b ? b->color : NoColor;
}

void ModelRegion::gridlineSpacingY(double value) {
    // NaN fails every comparison, so the range test alone would let it through; the finite test is
    // what stops it.
    if (!finite(value) || value <= 0.0) invalid("gridlineSpacingY", "The grid spacing must be above 0 centimetres");
    style_.gridlineSpacingY(value);
    changedStyle();
}
void ModelRegion::minimumHeight(double value) {
    // 0 is allowed and turns off the widening to a least range in scaleFromExtents.
    if (!finite(value) || value < 0.0) invalid("minimumHeight", "The least vertical range must be 0 or more");
    style_.minimumHeight(value);
    changedStyle();
}
void ModelRegion::integerYScale(bool value) {
    style_.integerYScale(value);
    changedStyle();
}
void ModelRegion::priceStep(double value) {
    // 0 means that no step is given; scaleFromExtents then falls back on its own amounts.
    if (!finite(value) || value < 0.0) invalid("priceStep", "The price step must be 0 or more");
    style_.priceStep(value);
    changedStyle();
}
void ModelRegion::hasGridText(bool value) {
    style_.hasGridText(value);
    changedStyle();
}
void ModelRegion::regionStyle(const std::shared_ptr<RegionStyle>& style) {
    if (!style) invalid("regionStyle", "A region needs a style");
    style_ = *style;
    changedStyle();
}

void ModelRegion::changedStyle() {
    // Cleared here as well because regionChanged() returns early when there is no model.
    extentsValid_ = false;
    regionChanged();
}

void ModelRegion::markWhole() {
    damage_.whole = true;
    damage_.axis = true;
}

// While drawing is suspended the whole chart is marked instead, which covers this region too. In
// both cases the extents are recounted when the scale is next asked for.
void ModelRegion::regionChanged() {
    if (!model_) return;
    extentsValid_ = false;
    if (model_->suspendDrawing()) {
        model_->markFull();
        return;
    }
    markWhole();
    model_->noteDamage();
}

// Repaints one column if the scale holds and the whole region if it moves, since a new scale
// shifts everything drawn. Old and new values are the low and high that the column's item had and
// now has, NaN where it draws nothing.
void ModelRegion::columnChanged(int32_t periodNumber, double oldLow, double oldHigh, double newLow, double newHigh,
                                bool inAutoscale) {
    if (!model_) return;
    // While drawing is held back, a change costs one flag: the whole chart is painted when it resumes.
    if (model_->suspendDrawing() || model_->fullDamage()) {
        // The extents are not kept up to date from here on, so they must be recounted before they
        // are used again.
        extentsValid_ = false;
        model_->markFull();
        return;
    }
    // A period out of view is neither painted nor counted in the extents.
    if (!model_->isVisible(periodNumber)) return;
    if (inAutoscale && style_.autoscale()) {
        // There is nothing to compare the tick with yet. Marking the region is enough, as
        // verticalScale() will count the extents afresh.
        if (!extentsValid_) {
            markWhole();
            model_->noteDamage();
            return;
        }
        // Only an extreme that moves inward (or stops being drawn) can shrink the extent.
        const bool leftLow = finite(oldLow) && oldLow == low_ && !(newLow <= oldLow);
        // Written as a negation so that a NaN, a value no longer drawn, also counts as leaving.
        // With high_ at 105, a high going from 105 to 104 forces a recount, because another item
        // may also reach 105; one going from 105 to 106 just raises high_.
        const bool leftHigh = finite(oldHigh) && oldHigh == high_ && !(newHigh >= oldHigh);
        if (leftLow || leftHigh) {
            computeExtents(); // an extreme moved inward: the extent may shrink
        } else {
            // The first value replaces the extents rather than being merged with their initial 0;
            // otherwise a first value of 50 would give a low of 0. hasExtents_ is therefore
            // updated only after both ends.
            if (finite(newLow)) low_ = hasExtents_ ? std::min(low_, newLow) : newLow;
            if (finite(newHigh)) high_ = hasExtents_ ? std::max(high_, newHigh) : newHigh;
            hasExtents_ = hasExtents_ || finite(newLow) || finite(newHigh);
        }
        // Copied first, because scaleFromExtents() overwrites lastScale_. A new extreme need not
        // move the scale: with whole-number scaling and no least range, extents of 100 to 110 give
        // 99 to 111, and a new high of 110.2 still does.
        const VerticalScale before = lastScale_;
        if (!(scaleFromExtents() == before)) {
            markWhole();
            model_->noteDamage();
            return;
        }
    }
    damage_.addColumn(periodNumber);
    damage_.axis = true;
    model_->noteDamage();
}

// The series are detached along with the region, and they stay in the list with their data.
void ModelRegion::detach() {
    for (const SeriesEntry& e : series_)
        e.series()->detach();
    model_ = nullptr;
}

// Recounts the extents over the visible periods. They are marked valid even when nothing is found
// or there is no model; hasExtents_ then stays false and the last scale is kept.
void ModelRegion::computeExtents() const {
    hasExtents_ = false;
    low_ = high_ = 0.0;
    extentsValid_ = true;
    if (!model_) return;
    const int32_t first = model_->firstVisiblePeriod();
    const int32_t last = model_->lastVisiblePeriod();
    auto take = [this](double lo, double hi) {
        // A pair with one end that is not finite is dropped as a whole, so low_ and high_ always
        // come from real values.
        if (!finite(lo) || !finite(hi)) return;
        if (!hasExtents_) {
            low_ = lo;
            high_ = hi;
            hasExtents_ = true;
        } else {
            low_ = std::min(low_, lo);
            high_ = std::max(high_, hi);
        }
    };
    // An end of a line or a text's position counts only if its y is a value on the scale and its x
    // is a period in view. A line that crosses the view with both ends outside it does not affect
    // the scale.
    auto visibleEnd = [&](const ChartPoint& p) {
        return p.yCode() == CoordsLogical && p.xIsPeriod() && p.x() >= first && p.x() <= last;
    };
    // Histograms rise from 0: a region that scales by nothing else keeps 0 in view. Bars and points that
    // may arrive later count by their series, as a tick changes the extent without asking again.
    histogramsOnly_ = true;
    for (const SeriesEntry& e : series_) {
        if (e.bars && e.bars->includeInAutoscale()) histogramsOnly_ = false;
        if (e.dataPoints && e.dataPoints->includeInAutoscale() && !e.dataPoints->histogramsOnly())
            histogramsOnly_ = false;
    }
    for (const SeriesEntry& e : series_) {
        if (e.bars) {
            // Only the periods that are both in view and covered by the series are visited.
            const int32_t from = std::max(first, e.bars->firstPeriod());
            const int32_t to = std::min(last, e.bars->lastPeriod());
            for (int32_t n = from; n <= to; ++n) {
                const BarRecord* r = e.bars->record(n);
                if (r && r->opened && e.bars->styleOf(*r).includeInAutoscale()) {
                    take(r->low, r->high);
                    histogramsOnly_ = false;
                }
            }
        } else if (e.dataPoints) {
            const int32_t from = std::max(first, e.dataPoints->firstPeriod());
            const int32_t to = std::min(last, e.dataPoints->lastPeriod());
            for (int32_t n = from; n <= to; ++n) {
                const DataPointRecord* r = e.dataPoints->record(n);
                if (r && r->set && e.dataPoints->styleOf(*r).includeInAutoscale()) {
                    take(r->value, r->value);
                    // The first pass goes by the series' own style; this catches a point whose own
                    // style takes part in the autoscale when the series' does not.
                    if (!e.dataPoints->histogramsOnly()) histogramsOnly_ = false;
                }
            }
        } else if (e.lines) {
            for (const LineRecord& r : e.lines->records()) {
                if (!r.placed || r.hidden || !e.lines->styleOf(r).includeInAutoscale()) continue;
                if (visibleEnd(r.point1)) take(r.point1.y(), r.point1.y());
                if (visibleEnd(r.point2)) take(r.point2.y(), r.point2.y());
                if (visibleEnd(r.point1) || visibleEnd(r.point2)) histogramsOnly_ = false;
            }
        } else if (e.texts) {
            for (const TextRecord& r : e.texts->records()) {
                if (r.placed && e.texts->styleOf(r).includeInAutoscale() && visibleEnd(r.position)) {
                    take(r.position.y(), r.position.y());
                    histogramsOnly_ = false;
                }
            }
        }
    }
}

// Works from low_ and high_ alone, so columnChanged can call it on each tick without visiting the
// series again.
VerticalScale ModelRegion::scaleFromExtents() const {
    if (!hasExtents_) return lastScale_; // nothing to scale by: keep what was drawn
    double lo = low_;
    double hi = high_;
    const double least = style_.minimumHeight();
    // Values from 3 to 8 give 0 to 8, or 0 to 10 with a least range of 10. No margin is added, so
    // the histograms stand on the region's lower edge. A negative value sends the region to the
    // general case below.
    if (histogramsOnly_ && lo >= 0.0) {
        // From 0 to the highest, so that each bar's height reads as its value.
        hi = std::max({hi, least, 0.0});
        // All values are 0 and no least range is set: an empty range could not be drawn, so one
        // price step is used, or 1.
        if (!(hi > 0.0)) hi = style_.priceStep() > 0.0 ? style_.priceStep() : 1.0;
        if (style_.integerYScale()) hi = std::ceil(hi);
        lastScale_ = VerticalScale{0.0, hi};
        return lastScale_;
    }
    // Widened evenly about the middle: 100 to 101 with a least range of 4 becomes 98.5 to 102.5,
    // and the margin then makes it 98.3 to 102.7.
    if (hi - lo < least) {
        const double mid = (lo + hi) / 2.0;
        lo = mid - least / 2.0;
        hi = mid + least / 2.0;
    }
    if (hi - lo <= 0.0) {
        // Reached when all values are equal and there is no least range. The scale opens by one
        // price step each way, else by 1% of the value, else by 0.5 around 0: a lone 200 without a
        // step gives 198 to 202 before the margin.
        const double half = style_.priceStep() > 0.0 ? style_.priceStep() : (lo != 0.0 ? std::fabs(lo) * 0.01 : 0.5);
        lo -= half;
        hi += half;
    }
    // A margin above and below keeps the extremes off the region's edges.
    const double margin = (hi - lo) * 0.05;
    lo -= margin;
    hi += margin;
    if (style_.integerYScale()) {
        // Rounded outward and after the margin, so no value is cut off: 98.3 to 102.7 becomes 98
        // to 103.
        lo = std::floor(lo);
        hi = std::ceil(hi);
    }
    lastScale_ = VerticalScale{lo, hi};
    return lastScale_;
}

// The extents are counted here at the latest, so several changes between two paints cost one
// recount. The call also refreshes lastScale_, the scale that later ticks are measured against.
VerticalScale ModelRegion::verticalScale() const {
    if (!style_.autoscale()) return fixed_;
    if (!extentsValid_) computeExtents();
    return scaleFromExtents();
}

} // namespace vistrel
