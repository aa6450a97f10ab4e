/*
 * Writes made through a DataPoint reach its series, which finds the record by period number,
 * changes it and tells the owning region which column to repaint and how the drawn value moved.
 * NaN in such a report means that nothing is drawn, so the region can leave it out of its scale. A
 * handle without a series reads a shared empty record and ignores writes, and a series without an
 * owner keeps its data but reports nothing.
 */
#include "vistrel/DataPointSeries.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"

#include <cmath>
#include <limits>

namespace vistrel {

namespace {
const DataPointRecord& emptyPoint() {
    static const DataPointRecord none;
    return none;
}
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
double drawn(const DataPointRecord& r) {
    return r.set && std::isfinite(r.value) ? r.value : NaN;
}
} // namespace

void DataPoint::value(double v) {
    if (series_) series_->setValue(period_, v);
}
void DataPoint::upColor(int32_t colour) {
    if (series_) series_->setColours(period_, &colour, nullptr);
}
void DataPoint::downColor(int32_t colour) {
    if (series_) series_->setColours(period_, nullptr, &colour);
}
const DataPointRecord& DataPoint::record() const {
    const DataPointRecord* r = series_ ? series_->record(period_) : nullptr;
    return r ? *r : emptyPoint();
}

DataPointSeries::DataPointSeries(const DataPointStyle& style)
    : histogramsOnly_(style.displayMode() == DataPointDisplayModeHistogram) {
    // Slot 0 is the series' own style. Records start with style index 0, so a point added without
    // a style uses it.
    styles_.push_back(style.clone());
}

// Without a style nothing is reported: a new point is not drawn until its value is set, and an
// existing one is returned unchanged.
DataPoint DataPointSeries::add(platform::Date timestamp, int32_t /*flags*/,
                               const std::shared_ptr<DataPointStyle>& style) {
    const Period period = periods_->findOrAdd(timestamp);
    DataPointRecord& r = points_.ensure(period.periodNumber());
    if (style) {
        styles_.push_back(style->clone());
        r.style = static_cast<uint32_t>(styles_.size() - 1);
        if (histogramsOnly_ && style->displayMode() != DataPointDisplayModeHistogram) {
            // The region may no longer scale these values from 0.
            histogramsOnly_ = false;
            if (owner_) owner_->regionChanged();
        }
        // The same value twice says that only the look changed: the column is repainted but the
        // extent stays.
        report(period.periodNumber(), drawn(r), drawn(r));
    }
    return DataPoint(shared_from_this(), period.periodNumber());
}

DataPoint DataPointSeries::item(int32_t periodNumber) {
    if (!points_.at(periodNumber))
        throw platform::Error(platform::errors::InvalidArgument,
                              platform::errorSource("Vistrel", "DataPointSeries", "item"),
                              "The series has no data point in period " + std::to_string(periodNumber));
    return DataPoint(shared_from_this(), periodNumber);
}

void DataPointSeries::setValue(int32_t periodNumber, double v) {
    DataPointRecord* r = points_.at(periodNumber);
    if (!r) return;
    // Taken before the write, because the region needs the old value to see whether an extreme
    // moved inward: from 12 to 10 is reported as 12, 12, 10, 10.
    const double before = drawn(*r);
    r->value = v;
    r->set = true;
    report(periodNumber, before, drawn(*r));
}

void DataPointSeries::setColours(int32_t periodNumber, const int32_t* up, const int32_t* down) {
    DataPointRecord* r = points_.at(periodNumber);
    if (!r) return;
    if (up) r->upColor = *up;
    if (down) r->downColor = *down;
    report(periodNumber, drawn(*r), drawn(*r));
}

void DataPointSeries::report(int32_t periodNumber, double oldValue, double newValue) {
    if (!owner_) return;
    const bool scaled = includeInAutoscale();
    owner_->columnChanged(periodNumber, oldValue, oldValue, newValue, newValue, scaled);
    // The next point's colour (up or down against this one) and, drawn as a line, the segments to both
    // neighbours reach into their columns.
    const int32_t mode = styles_.front()->displayMode();
    const bool joined = mode == DataPointDisplayModeLine || mode == DataPointDisplayModeSteppedLine;
    // The neighbours' own values have not changed, so they are sent as NaN and outside the
    // autoscale, purely to repaint.
    if (joined && points_.at(periodNumber - 1)) owner_->columnChanged(periodNumber - 1, NaN, NaN, NaN, NaN, false);
    if (points_.at(periodNumber + 1)) owner_->columnChanged(periodNumber + 1, NaN, NaN, NaN, NaN, false);
}

} // namespace vistrel
