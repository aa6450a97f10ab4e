// The chart's periods: the x positions of the chart, one per bar time. The first period added is number 1,
// each later one the next; a time before the first gets the first's number less one, so that no period
// ever changes its number (lines and texts are placed by number). A period holds the times from its start
// to the next period's start; the last one holds its bar length (setBarPeriod), or only its start when
// the bar period has no length. Implemented by the chart model; abstract so that a recording wrapper can
// stand in for it. UI thread only.
#pragma once
#include "platform/Date.h"
#include "platform/Object.h"

#include <cstdint>
#include <optional>

namespace vistrel {

// One period as a value: its number and its start time.
class Period {
public:
    Period() = default;
    Period(int32_t periodNumber, platform::Date timestamp) : number_(periodNumber), timestamp_(timestamp) {}

    int32_t periodNumber() const { return number_; }
    platform::Date timestamp() const { return timestamp_; }
    // The period's default value, usable as a number: its number.
    double value() const { return static_cast<double>(number_); }

    friend bool operator==(const Period& a, const Period& b) {
        return a.number_ == b.number_ && a.timestamp_.days == b.timestamp_.days;
    }

private:
    int32_t number_ = 0;
    platform::Date timestamp_{0.0};
};

class Periods : public platform::Object {
public:
    // The period holding the time; fails with an invalid argument when none does.
    virtual Period item(platform::Date timestamp) = 0;
    // A new period starting at the time; fails when a period already holds the time.
    virtual Period add(platform::Date timestamp) = 0;
    // The period holding the time, or nothing: the look-up of the value path, which never throws.
    virtual std::optional<Period> find(platform::Date timestamp) const = 0;
    virtual int32_t count() const = 0;
};

} // namespace vistrel
