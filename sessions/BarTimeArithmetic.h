// library-only: the bar-time rules shared by the global functions and Session. Session times passed
// here are already reduced to their time of day; the unit checks of the global functions are not made.
// Every operation refuses what would divide by zero (error 11) and results outside the valid dates
// (error 6) before they can turn into inf, NaN or an endless walk.
#pragma once
#include "platform/Date.h"
#include "velmora/TimePeriodUnits.h"

#include <cstdint>

namespace periodix::bartime {

using platform::Date;
using velmora::TimePeriodUnits;

// One microsecond, as a fraction of a day.
inline constexpr double kTimeEpsilon = 1.15740740740741e-11;

struct Window {
    Date start = 0;
    Date end = 0;
};

// The time of day of x; raises 6 for a value that is not a finite date.
Date timeOfDay(Date x, const char* procedure);
// Whether x lies within the valid dates (1 January 100 to 31 December 9999).
bool isValidDate(Date x);

Window SessionTimes(Date timestamp, Date sessionStart, Date sessionEnd);
Date barLength(int32_t length, TimePeriodUnits units);
int32_t NumberOfBarsInSession(int32_t length, TimePeriodUnits units, Date sessionStart, Date sessionEnd);
Date BarStartTime(Date timestamp, int32_t length, TimePeriodUnits units, Date sessionStart);
Date BarEndTime(Date timestamp, int32_t length, TimePeriodUnits units, Date sessionStart, Date sessionEnd);
Date OffsetBarStartTime(Date timestamp, int32_t length, TimePeriodUnits units, int32_t offset, Date sessionStart,
                        Date sessionEnd);
Date MonthStartDate(int32_t monthNumber, Date baseDate);
Date WeekStartDate(int32_t weekNumber, Date baseDate);
Date WorkingDayDate(int32_t dayNumber, Date baseDate);
int32_t WorkingDayNumber(Date date);

// Weeks begin on Monday; week 1 begins on the year's first Monday; earlier dates carry the previous
// year's last week.
int32_t fullWeekNumber(Date date);

} // namespace periodix::bartime
