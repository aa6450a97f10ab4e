#include "vistrel/ChartModel.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>

namespace vistrel {

namespace {

[[noreturn]] void invalid(const char* member, const std::string& text) {
    throw platform::Error(platform::errors::InvalidArgument,
                          platform::errorSource("Vistrel", "ChartController", member), text);
}

bool percentage(double v) {
    return std::isfinite(v) && v >= 0.0 && v <= 100.0;
}

} // namespace

ChartModel::ChartModel()
    : periods_(std::make_shared<ChartPeriods>()), defaultRegionStyle_(std::make_shared<RegionStyle>()) {
    periods_->onAdded = [this](const Period& p) { periodAdded(p); };
}

ChartModel::~ChartModel() {
    periods_->onAdded = nullptr;
    for (const auto& region : regions_)
        region->detach();
}

void ChartModel::suspendDrawing(bool value) {
    if (value) {
        ++suspensions_;
        return;
    }
    if (suspensions_ == 0) return;
    if (--suspensions_ == 0 && pending_) Damaged();
}

void ChartModel::clearChart() {
    periods_->onAdded = nullptr;
    for (const auto& region : regions_)
        region->detach();
    regions_.clear();
    periods_ = std::make_shared<ChartPeriods>();
    periods_->setBarPeriod(barLength_, barTimeUnits_);
    periods_->onAdded = [this](const Period& p) { periodAdded(p); };
    last_ = 0;
    markFull();
    ChartCleared();
}

std::shared_ptr<ChartRegion> ChartModel::regionByName(const std::string& name) {
    for (const auto& region : regions_)
        if (platform::iequals(region->name(), name)) return region;
    return nullptr;
}

std::shared_ptr<ChartRegion> ChartModel::addChartRegion(double percentHeight, double minimumPercentHeight,
                                                        const std::shared_ptr<RegionStyle>& style,
                                                        const std::string& name) {
    if (!percentage(percentHeight)) invalid("addChartRegion", "A region's height must be a percentage from 0 to 100");
    if (!percentage(minimumPercentHeight))
        invalid("addChartRegion", "A region's minimum height must be a percentage from 0 to 100");
    auto region = std::make_shared<ModelRegion>(this, name, percentHeight, minimumPercentHeight,
                                                style ? *style : *defaultRegionStyle_);
    regions_.push_back(region);
    layoutRegions();
    markFull();
    return region;
}

std::shared_ptr<ModelRegion> ChartModel::addRegion(double percentHeight, double minimumPercentHeight) {
    return std::static_pointer_cast<ModelRegion>(addChartRegion(percentHeight, minimumPercentHeight, nullptr, ""));
}

std::shared_ptr<ModelRegion> ChartModel::find(const std::shared_ptr<ChartRegion>& region) const {
    for (const auto& r : regions_)
        if (r.get() == region.get()) return r;
    return nullptr;
}

void ChartModel::removeChartRegion(const std::shared_ptr<ChartRegion>& region) {
    const auto found = find(region);
    if (!found) return;
    found->detach();
    regions_.erase(std::find(regions_.begin(), regions_.end(), found));
    layoutRegions();
    markFull();
}

void ChartModel::defaultRegionStyle(const std::shared_ptr<RegionStyle>& style) {
    if (!style) invalid("defaultRegionStyle", "The default region style cannot be none");
    defaultRegionStyle_ = style->clone();
}

std::shared_ptr<DataPointStyle> ChartModel::defaultDataPointStyle() const {
    return std::make_shared<DataPointStyle>();
}
std::shared_ptr<LineStyle> ChartModel::defaultLineStyle() const {
    return std::make_shared<LineStyle>();
}
std::shared_ptr<BarStyle> ChartModel::defaultBarStyle() const {
    return std::make_shared<BarStyle>();
}
std::shared_ptr<TextStyle> ChartModel::defaultTextStyle() const {
    return std::make_shared<TextStyle>();
}

void ChartModel::setSessionTimes(platform::Date startTime, platform::Date endTime) {
    if (!std::isfinite(startTime.days) || !std::isfinite(endTime.days))
        invalid("setSessionTimes", "Session times must be finite");
    sessionStart_ = platform::Date(startTime - std::floor(startTime));
    sessionEnd_ = platform::Date(endTime - std::floor(endTime));
}

platform::Date ChartModel::sessionStartFor(platform::Date t) const {
    const double day = std::floor(t.days);
    const double start = day + sessionStart_.days;
    return platform::Date(t.days >= start ? start : start - 1.0);
}

platform::Date ChartModel::currentSessionStartTime() const {
    const platform::Date newest = periods_->count() > 0 ? periods_->startOf(periods_->lastNumber()) : platform::Date();
    return sessionStartFor(newest);
}

platform::Date ChartModel::currentSessionEndTime() const {
    double length = sessionEnd_.days - sessionStart_.days;
    if (length <= 0.0) length += 1.0; // overnight, or a whole day when the times are equal
    return platform::Date(currentSessionStartTime().days + length);
}

void ChartModel::setBarPeriod(int32_t barLength, int32_t timeUnits) {
    if (barLength < 0) invalid("setBarPeriod", "A bar length cannot be negative");
    barLength_ = barLength;
    barTimeUnits_ = timeUnits;
    periods_->setBarPeriod(barLength, timeUnits);
}

int32_t ChartModel::visiblePeriodCount() const {
    const double n = std::floor(plotWidthPx() / barWidthPx());
    return n < 1.0 ? 1 : static_cast<int32_t>(std::min(n, 1.0e6));
}

int32_t ChartModel::firstVisiblePeriod() const {
    return last_ - visiblePeriodCount() + 1;
}

void ChartModel::lastVisiblePeriod(int32_t value) {
    if (value == last_) return;
    last_ = value;
    scrolled();
}

void ChartModel::scrolled() {
    for (const auto& region : regions_)
        region->invalidateScale();
    markFull();
}

void ChartModel::periodAdded(const Period& period) {
    const int32_t n = period.periodNumber();
    timeAxis_ = true;
    if (n == periods_->lastNumber()) {
        // Follow the newest period only while the one before it was in view (or the chart was empty).
        const bool follow = autoscroll_ && (periods_->count() == 1 || isVisible(n - 1));
        if (follow && n + rightMarginPeriods_ > last_) {
            last_ = n + rightMarginPeriods_;
            scrolled();
            return;
        }
    }
    if (isVisible(n)) {
        noteDamage();
    }
}

void ChartModel::notifyPeriodAdded(int32_t /*count*/) {
    timeAxis_ = true;
    noteDamage();
}

void ChartModel::chartBackColor(int32_t value) {
    chartBackColor_ = value;
    markFull();
}
void ChartModel::showHorizontalScrollBar(bool value) {
    showHorizontalScrollBar_ = value;
    markFull();
}
void ChartModel::RegionDefaultGridlineSpacingY(double value) {
    if (!std::isfinite(value) || value <= 0.0)
        invalid("RegionDefaultGridlineSpacingY", "The grid spacing must be above 0 centimetres");
    defaultRegionStyle_->gridlineSpacingY(value);
}
void ChartModel::PointerCrosshairsColor(int32_t value) {
    pointerCrosshairsColor_ = value;
}
void ChartModel::PointerDiscColor(int32_t value) {
    pointerDiscColor_ = value;
}
void ChartModel::showToolbar(bool value) {
    showToolbar_ = value;
    markFull();
}
void ChartModel::twipsPerBar(int32_t value) {
    if (value <= 0) invalid("twipsPerBar", "A period must be wider than 0 twips");
    if (value == twipsPerBar_) return;
    twipsPerBar_ = value;
    scrolled();
}
void ChartModel::YAxisWidthCm(float value) {
    if (!std::isfinite(value) || value < 0.0F) invalid("YAxisWidthCm", "The axis width must be 0 centimetres or more");
    yAxisWidthCm_ = value;
    scrolled();
}
void ChartModel::axisLabelRoomPx(int32_t value) {
    value = std::max(value, 0);
    if (value == axisLabelRoom_) return;
    const int32_t before = yAxisWidthPx();
    axisLabelRoom_ = value;
    if (yAxisWidthPx() != before) scrolled(); // every period moves
}
void ChartModel::rightMarginPeriods(int32_t value) {
    if (value < 0) invalid("rightMarginPeriods", "The margin cannot be negative");
    rightMarginPeriods_ = value;
}

void ChartModel::viewSize(int32_t width, int32_t height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == viewWidth_ && height == viewHeight_) return;
    viewWidth_ = width;
    viewHeight_ = height;
    layoutRegions();
    scrolled();
}

void ChartModel::twipsPerPixel(double value) {
    if (!std::isfinite(value) || value <= 0.0) invalid("twipsPerPixel", "A pixel must be wider than 0 twips");
    twipsPerPixel_ = value;
    scrolled();
}

int32_t ChartModel::yAxisWidthPx() const {
    return std::max(static_cast<int32_t>(std::lround(cmToPx(yAxisWidthCm_))), axisLabelRoom_);
}

int32_t ChartModel::plotWidthPx() const {
    return std::max(0, viewWidth_ - yAxisWidthPx());
}

double ChartModel::periodX(int32_t periodNumber) const {
    return plotWidthPx() - (last_ - periodNumber + 0.5) * barWidthPx();
}

int32_t ChartModel::periodAtX(double x) const {
    return last_ - static_cast<int32_t>(std::floor((plotWidthPx() - x) / barWidthPx()));
}

double ChartModel::valueY(const ModelRegion& region, double value) const {
    const VerticalScale s = region.verticalScale();
    return region.top() + (s.maximum - value) / (s.maximum - s.minimum) * region.height();
}

double ChartModel::valueAtY(const ModelRegion& region, double y) const {
    const VerticalScale s = region.verticalScale();
    if (region.height() <= 0) return s.minimum;
    return s.maximum - (y - region.top()) / region.height() * (s.maximum - s.minimum);
}

double ChartModel::pointX(const ChartPoint& p) const {
    if (p.xCode() == CoordsRelative) return p.x() / 100.0 * plotWidthPx();
    return plotWidthPx() - (last_ - p.x() + 0.5) * barWidthPx();
}

double ChartModel::pointY(const ModelRegion& region, const ChartPoint& p) const {
    if (p.yCode() == CoordsRelative) return region.top() + (1.0 - p.y() / 100.0) * region.height();
    return valueY(region, p.y());
}

double ChartModel::gridStep(const ModelRegion& region) const {
    const VerticalScale s = region.verticalScale();
    const double range = s.maximum - s.minimum;
    const double spacing = cmToPx(region.gridlineSpacingY());
    if (region.height() <= 0 || !(range > 0.0) || !(spacing > 0.0)) return 0.0;
    const double raw = range * spacing / region.height();
    const double decade = std::pow(10.0, std::floor(std::log10(raw)));
    // The round step nearest the raw one, compared on a log scale.
    double step = decade;
    for (const double m : {2.0, 5.0, 10.0})
        if (std::fabs(std::log(decade * m / raw)) < std::fabs(std::log(step / raw))) step = decade * m;
    // A step that leaves a short region fewer than two lines gives way to the next finer ones: 10, 5, 2, 1.
    for (int finer = 0; finer < 2 && std::floor(s.maximum / step) - std::ceil(s.minimum / step) < 1.0; ++finer) {
        const double power = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
        const double m = std::round(step / power);
        step = m == 5.0 ? 2.0 * power : m == 2.0 ? power : power / 2.0;
    }
    if (region.integerYScale()) step = std::max(1.0, std::round(step));
    const double tick = region.priceStep();
    if (tick > 0.0) step = std::max(tick, std::round(step / tick) * tick);
    return step;
}

void ChartModel::gridValues(const ModelRegion& region, std::vector<double>& out) const {
    out.clear();
    const double step = gridStep(region);
    if (!(step > 0.0)) return;
    const VerticalScale s = region.verticalScale();
    constexpr int MaxLines = 500;
    for (double k = std::ceil(s.minimum / step); k * step <= s.maximum && out.size() < MaxLines; k += 1.0)
        out.push_back(k * step);
}

std::shared_ptr<ModelRegion> ChartModel::regionAtY(double y) const {
    for (const auto& region : regions_)
        if (y >= region->top() && y < region->top() + region->height()) return region;
    return nullptr;
}

void ChartModel::layoutRegions() {
    const size_t n = regions_.size();
    if (n == 0) return;
    const double total = viewHeight_;
    std::vector<double> heights(n, 0.0);
    std::vector<bool> pinned(n, false);
    // Share the height by percentage; a region that would fall below its minimum is held at the minimum
    // and the rest shared again among the others.
    for (;;) {
        double rest = total;
        double weight = 0.0;
        size_t free = 0;
        for (size_t i = 0; i < n; ++i) {
            if (pinned[i]) {
                rest -= regions_[i]->minimumPercentHeight() / 100.0 * total;
            } else {
                weight += regions_[i]->percentHeight();
                ++free;
            }
        }
        if (free == 0) break;
        rest = std::max(rest, 0.0);
        bool more = false;
        for (size_t i = 0; i < n; ++i) {
            if (pinned[i]) continue;
            const double share = weight > 0.0 ? regions_[i]->percentHeight() / weight : 1.0 / static_cast<double>(free);
            heights[i] = rest * share;
            if (heights[i] < regions_[i]->minimumPercentHeight() / 100.0 * total) {
                pinned[i] = true;
                more = true;
            }
        }
        if (!more) break;
    }
    for (size_t i = 0; i < n; ++i)
        if (pinned[i]) heights[i] = regions_[i]->minimumPercentHeight() / 100.0 * total;
    // Minimums that add up to more than the chart share it by their sizes.
    double sum = 0.0;
    for (const double h : heights)
        sum += h;
    if (sum > total && sum > 0.0)
        for (double& h : heights)
            h *= total / sum;
    double top = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const auto from = static_cast<int32_t>(std::lround(top));
        top += heights[i];
        const auto to = static_cast<int32_t>(std::lround(top));
        regions_[i]->setBand(from, to - from);
    }
}

bool ChartModel::damaged() const {
    return pending_;
}

void ChartModel::markFull() {
    full_ = true;
    noteDamage();
}

void ChartModel::noteDamage() {
    if (pending_) return;
    pending_ = true;
    if (suspensions_ == 0) Damaged();
}

void ChartModel::clearDamage() {
    full_ = false;
    timeAxis_ = false;
    pending_ = false;
    for (const auto& region : regions_)
        region->clearDamage();
}

void ChartModel::damagedRects(std::vector<PixelRect>& out) const {
    out.clear();
    if (!pending_) return;
    if (full_) {
        out.push_back(PixelRect{0, 0, viewWidth_, viewHeight_});
        return;
    }
    const int32_t plot = plotWidthPx();
    const double bar = barWidthPx();
    for (const auto& region : regions_) {
        const RegionDamage& d = region->damage();
        if (!d.any()) continue;
        if (d.whole) {
            out.push_back(PixelRect{0, region->top(), viewWidth_, region->height()});
            continue;
        }
        if (d.firstPeriod <= d.lastPeriod) {
            const double left = std::max(0.0, std::floor(periodX(d.firstPeriod) - bar / 2.0));
            const double right = std::min(static_cast<double>(plot), std::ceil(periodX(d.lastPeriod) + bar / 2.0));
            if (right > left)
                out.push_back(PixelRect{static_cast<int32_t>(left), region->top(), static_cast<int32_t>(right - left),
                                        region->height()});
        }
        if (d.axis) out.push_back(PixelRect{plot, region->top(), viewWidth_ - plot, region->height()});
    }
}

} // namespace vistrel
