// The units of a bar period. 0 and 7 are not units; the non-time units 9 to 11 count ticks or volume
// rather than time.
#pragma once
#include <cstdint>

namespace velmora {

enum TimePeriodUnits : int32_t {
    TimePeriodSeconds = 1,
    TimePeriodMinutes = 2,
    TimePeriodHours = 3,
    TimePeriodDays = 4,
    TimePeriodWeeks = 5,
    TimePeriodMonths = 6,
    TimePeriodYears = 8,
    TimePeriodTickMovement = 9,
    TimePeriodTickVolume = 10,
    TimePeriodVolume = 11,
};

} // namespace velmora
