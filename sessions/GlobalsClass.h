// Bar-time arithmetic for clients: where the bar that holds a timestamp starts and ends for a bar
// period (a length and a unit), how many bars a session holds, which bar lies a number of bars away,
// and the session window (with the weekend rule) that holds a timestamp. Stateless; any thread.
//
// Session start and end arguments count only by their time of day; omitted, they are midnight. Bars of
// seconds, minutes and hours form a grid from the session start, around the clock; days count working
// days (Monday to Friday) from the year's first one, weeks count from the year's first Monday, months
// from January, years from 1900. There are no holidays.
//
// Errors: a length of 0, or a unit without a bar length where one is needed, raises 11 "Division by
// zero"; a result outside the valid dates raises 6 "Overflow"; an offset of bars with a negative length
// raises 5, as no walk over sessions could reach it.
#pragma once
#include "platform/Date.h"
#include "velmora/TimePeriodUnits.h"

#include <cstdint>

namespace periodix {

using platform::Date;
using velmora::TimePeriodUnits;

// The end of the bar that holds timestamp: the last instant inside it for seconds, minutes and hours
// (one microsecond before the next bar), clipped to the session start for a bar that runs into it;
// timestamp itself for the non-time units; 0 for a value that is not a unit.
Date BarEndTime(Date timestamp, int32_t barLength, TimePeriodUnits units, Date sessionStartTime = 0,
                Date sessionEndTime = 0);
// The bar length as a fraction of a day; units other than seconds, minutes, hours and days raise
// 0x80040402 "Can't calculate bar length for this time unit".
Date barLength(int32_t length, TimePeriodUnits units);
// The start of the bar that holds timestamp; timestamp itself for the non-time units; 0 for a value
// that is not a unit.
Date BarStartTime(Date timestamp, int32_t barLength, TimePeriodUnits units, Date sessionStartTime = 0);
// 1 January of baseDate's year plus monthNumber - 1 months, at baseDate's time of day.
Date MonthStartDate(int32_t monthNumber, Date baseDate);
// Units other than seconds, minutes and hours raise 0x80040402 "Can't calculate number of bars in
// session for this time unit".
int32_t NumberOfBarsInSession(int32_t barLength, TimePeriodUnits units, Date sessionStartTime, Date sessionEndTime);
// The start of the bar offset bars after (or, negative, before) the bar that holds timestamp; bars of
// seconds, minutes and hours are counted inside sessions only. Unit 0 raises 0x80040402 "Invalid time
// units argument".
Date OffsetBarStartTime(Date timestamp, int32_t barLength, TimePeriodUnits units, int32_t offset,
                        Date sessionStartTime = 0, Date sessionEndTime = 0);
// The session window that holds timestamp: a time before today's session maps to it, a time after it
// to the next; a session that would begin on a weekend moves to the next working week's first one.
void SessionTimes(Date timestamp, Date& sessionStartTime, Date& sessionEndTime, Date startTime = 0, Date endTime = 0);
// The Monday that begins full week weekNumber of baseDate's year, at baseDate's time of day.
Date WeekStartDate(int32_t weekNumber, Date baseDate);
// The dayNumber-th working day of baseDate's year (0: 31 December before; negative: back through the
// previous years), at baseDate's time of day.
Date WorkingDayDate(int32_t dayNumber, Date baseDate);
// The count of working days from 1 January up to and including pDate; a weekend day carries the number
// of the Friday before it, or 0 before the year's first working day.
int32_t WorkingDayNumber(Date pDate);

} // namespace periodix
