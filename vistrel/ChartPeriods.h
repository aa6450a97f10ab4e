// The chart model's Periods: the start times in one sorted vector, numbered from the first period's
// number. Looking a time up is a binary search; adding at the end (the common case) is amortised constant,
// adding before the first moves the vector once. The model hears each added period to scroll and repaint.
#pragma once
#include "vistrel/Periods.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vistrel {

class ChartPeriods : public Periods {
public:
    Period item(platform::Date timestamp) override;
    Period add(platform::Date timestamp) override;
    std::optional<Period> find(platform::Date timestamp) const override;
    int32_t count() const override { return static_cast<int32_t>(starts_.size()); }

    // The period holding the time, added when none does: what a bar or data-point series needs.
    Period findOrAdd(platform::Date timestamp);
    // First and last period numbers; first > last while there is none.
    int32_t firstNumber() const { return first_; }
    int32_t lastNumber() const { return first_ + count() - 1; }
    bool contains(int32_t periodNumber) const { return periodNumber >= first_ && periodNumber <= lastNumber(); }
    // The start of a period that exists.
    platform::Date startOf(int32_t periodNumber) const { return starts_[static_cast<size_t>(periodNumber - first_)]; }

    // The length of the last period: barLength units of a velmora::TimePeriodUnits; a length of 0 or a unit
    // that is not a time leaves the last period only its start.
    void setBarPeriod(int32_t barLength, int32_t timeUnits);
    // The end of the period that starts at start, were it the last.
    platform::Date endOfLast(platform::Date start) const;

    // Told of every period added, after it is in the collection.
    std::function<void(const Period&)> onAdded;

private:
    std::vector<double> starts_;
    int32_t first_ = 1;
    int32_t barLength_ = 0;
    int32_t timeUnits_ = 0;
};

} // namespace vistrel
