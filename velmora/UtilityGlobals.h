// The global services of the utilities layer: identifiers, the current time and the texts of the bar
// period units. Callable from any thread.
#pragma once
#include "platform/Date.h"
#include "velmora/TimePeriodUnits.h"
#include "velmora/TimeframeDesignator.h"

#include <string>
#include <string_view>

namespace velmora {

// A new identifier: 36 upper-case hexadecimal characters in 8-4-4-4-12 groups, from a random GUID.
std::string generateGUIDString();
// A new short identifier, unique within the process: one to eight upper-case hexadecimal digits without
// leading zeros. For ids that never leave the process (one-cancels-all groups, for one); after 2^32 ids
// the numbering wraps.
std::string generateTextID();

// The current local time with a sub-second part. Read from the thread's event loop when there is one,
// so that code running on a test's virtual clock sees that clock.
platform::Date getTimestamp();

// "Seconds", "Minutes", "Hours", "Days", "Weeks", "Months", "Years", "Tick Movement", "Tick Volume" and
// "Volume". A value that is not a unit raises 5, with a description naming the value.
std::string timePeriodUnitsToString(TimePeriodUnits units);
// The inverse of timePeriodUnitsToString, without regard to letter case. A text that names no unit
// raises 5, with a description quoting the text.
TimePeriodUnits timePeriodUnitsFromString(std::string_view text);

// The length, a space and the units' text ("5 Minutes", "100 Volume"), the time units in the singular
// for a length of 1 ("1 Hour"), so that every timeframe has a text of its own. Units that are not a unit
// raise 5.
std::string timeframeToString(const TimeframeDesignator& timeframe);
// The inverse of timeframeToString, without regard to letter case, a time unit read in the singular or
// the plural. A text that is not a whole number, a space and a unit raises 5, quoting the text.
TimeframeDesignator timeframeFromString(std::string_view text);

} // namespace velmora
