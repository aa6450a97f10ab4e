/*
 * Maps times to numbered chart periods held as sorted start times. Lookup finds the latest start
 * not after a time, and addition relies on that lookup to refuse a time already covered, so a new
 * period goes only at either end. A period ends where the next begins; only the last takes its end
 * from the bar length and unit set beforehand.
 */
#include "vistrel/ChartPeriods.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "velmora/TimePeriodUnits.h"

#include <algorithm>
#include <cmath>

namespace vistrel {

namespace {
constexpr double SecondsPerDay = 86400.0;
// Bar times are sums of days and fractions of days: a time a rounding error short of a period's start
// belongs to that period (about 0.1 ms; a date near today has a resolution of a microsecond).
constexpr double Slack = 1e-9;
} // namespace

std::optional<Period> ChartPeriods::find(platform::Date timestamp) const {
    const double t = timestamp;
    if (starts_.empty() || !std::isfinite(t)) return std::nullopt;
    // Yields the first start beyond the time, so the one before it is the candidate; with starts
    // 10 and 11, a time of 10.5 gives index 0.
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), t + Slack);
    if (after == starts_.begin()) return std::nullopt;
    const auto index = static_cast<size_t>(after - starts_.begin()) - 1;
    const double start = starts_[index];
    if (index + 1 == starts_.size()) {
        const double end = endOfLast(start);
        // Without a bar length the end equals the start, and only the start itself, within Slack,
        // matches.
        if (end > start ? t >= end - Slack : std::fabs(t - start) > Slack) return std::nullopt;
    }
    return Period(first_ + static_cast<int32_t>(index), start);
}

Period ChartPeriods::item(platform::Date timestamp) {
    if (auto found = find(timestamp)) return *found;
    throw platform::Error(platform::errors::InvalidArgument, platform::errorSource("Vistrel", "Periods", "item"),
                          "No period holds this time");
}

Period ChartPeriods::add(platform::Date timestamp) {
    const double t = timestamp;
    if (!std::isfinite(t))
        throw platform::Error(platform::errors::InvalidArgument, platform::errorSource("Vistrel", "Periods", "add"),
                              "A period's time must be a finite date");
    if (find(timestamp))
        throw platform::Error(platform::errors::InvalidArgument, platform::errorSource("Vistrel", "Periods", "add"),
                              "A period already holds this time");
    Period added;
    // The failed lookup above rules out times between existing starts, so anything not after the
    // last start lies before the first and order holds.
    if (starts_.empty() || t > starts_.back()) {
        starts_.push_back(t);
        added = Period(lastNumber(), t);
    } else {
        // Before the first: the ones already there keep their numbers.
        starts_.insert(starts_.begin(), t);
        // Numbers may fall to zero and below: the first period added is 1, one put before it is 0,
        // the next -1.
        --first_;
        added = Period(first_, t);
    }
    if (onAdded) onAdded(added);
    return added;
}

Period ChartPeriods::findOrAdd(platform::Date timestamp) {
    if (auto found = find(timestamp)) return *found;
    return add(timestamp);
}

void ChartPeriods::setBarPeriod(int32_t barLength, int32_t timeUnits) {
    barLength_ = barLength;
    timeUnits_ = timeUnits;
}

platform::Date ChartPeriods::endOfLast(platform::Date start) const {
    if (barLength_ <= 0) return start;
    const double n = barLength_;
    switch (timeUnits_) {
    case velmora::TimePeriodSeconds:
        return start + n / SecondsPerDay;
    case velmora::TimePeriodMinutes:
        return start + n * 60.0 / SecondsPerDay;
    case velmora::TimePeriodHours:
        return start + n / 24.0;
    case velmora::TimePeriodDays:
        return start + n;
    case velmora::TimePeriodWeeks:
        return start + 7.0 * n;
    case velmora::TimePeriodMonths:
        // Months and years vary in length, so they need calendar arithmetic instead of a fixed
        // number of days.
        return platform::DateAdd("m", n, start);
    case velmora::TimePeriodYears:
        return platform::DateAdd("yyyy", n, start);
    default:
        return start; // ticks or volume: a bar has no length in time
    }
}

} // namespace vistrel
