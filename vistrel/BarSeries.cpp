#include "vistrel/BarSeries.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"

#include <cmath>
#include <limits>

namespace vistrel {

namespace {
const BarRecord& emptyBar() {
    static const BarRecord none;
    return none;
}
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

void ChartBar::tick(double price) {
    if (series_) series_->tick(period_, price);
}

void ChartBar::color(int32_t value) {
    if (series_) series_->setColor(period_, value);
}

const BarRecord& ChartBar::record() const {
    const BarRecord* r = series_ ? series_->record(period_) : nullptr;
    return r ? *r : emptyBar();
}

BarSeries::BarSeries(const BarStyle& style) {
    styles_.push_back(style.clone());
}

ChartBar BarSeries::add(platform::Date timestamp, int32_t /*flags*/, const std::shared_ptr<BarStyle>& style) {
    const Period period = periods_->findOrAdd(timestamp);
    BarRecord& r = bars_.ensure(period.periodNumber());
    if (style) {
        styles_.push_back(style->clone());
        r.style = static_cast<uint32_t>(styles_.size() - 1);
        if (owner_ && r.opened) owner_->columnChanged(period.periodNumber(), r.low, r.high, r.low, r.high, false);
    }
    return ChartBar(shared_from_this(), period.periodNumber());
}

ChartBar BarSeries::item(int32_t periodNumber) {
    if (!bars_.at(periodNumber))
        throw platform::Error(platform::errors::InvalidArgument, platform::errorSource("Vistrel", "BarSeries", "item"),
                              "The series has no bar in period " + std::to_string(periodNumber));
    return ChartBar(shared_from_this(), periodNumber);
}

void BarSeries::tick(int32_t periodNumber, double price) {
    BarRecord* r = bars_.at(periodNumber);
    if (!r || !std::isfinite(price)) return;
    const double oldLow = r->opened ? r->low : NaN;
    const double oldHigh = r->opened ? r->high : NaN;
    if (!r->opened) {
        r->open = r->high = r->low = r->close = price;
        r->opened = true;
    } else {
        if (price > r->high) r->high = price;
        if (price < r->low) r->low = price;
        r->close = price;
    }
    if (owner_) owner_->columnChanged(periodNumber, oldLow, oldHigh, r->low, r->high, includeInAutoscale());
}

void BarSeries::setColor(int32_t periodNumber, int32_t value) {
    BarRecord* r = bars_.at(periodNumber);
    if (!r) return;
    r->color = value;
    if (owner_ && r->opened) owner_->columnChanged(periodNumber, r->low, r->high, r->low, r->high, false);
}

} // namespace vistrel
