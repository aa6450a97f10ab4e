/*
 * Forwards bar-time questions to the shared arithmetic in bartime, after doing what that layer
 * leaves to its callers. Session times are first reduced to their time of day, and some functions
 * also refuse units they cannot serve. No state is kept between calls, so their order does not
 * matter.
 */
#include "sessions/GlobalsClass.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "sessions/BarTimeArithmetic.h"

namespace periodix {

using platform::errors::InvalidArgument;

Date BarEndTime(Date timestamp, int32_t length, TimePeriodUnits units, Date sessionStartTime, Date sessionEndTime) {
    return bartime::BarEndTime(timestamp, length, units, bartime::timeOfDay(sessionStartTime, "BarEndTime"),
                               bartime::timeOfDay(sessionEndTime, "BarEndTime"));
}

Date barLength(int32_t length, TimePeriodUnits units) {
    // The range test relies on the units from seconds to days having consecutive values.
    if (units < velmora::TimePeriodSeconds || units > velmora::TimePeriodDays)
        throw platform::Error(InvalidArgument, "Indicore.GlobalsClass:BarLength",
                              "Can't calculate bar length for this time unit");
    return bartime::barLength(length, units);
}

// No session end is needed, as the grid runs on from the session start: with a 9:30 start and
// 60-minute bars, 10:45 gives 10:30.
Date BarStartTime(Date timestamp, int32_t length, TimePeriodUnits units, Date sessionStartTime) {
    return bartime::BarStartTime(timestamp, length, units, bartime::timeOfDay(sessionStartTime, "BarStartTime"));
}

Date MonthStartDate(int32_t monthNumber, Date baseDate) {
    return bartime::MonthStartDate(monthNumber, baseDate);
}

int32_t NumberOfBarsInSession(int32_t length, TimePeriodUnits units, Date sessionStartTime, Date sessionEndTime) {
    // Narrower than barLength: days are refused here too.
    if (units < velmora::TimePeriodSeconds || units > velmora::TimePeriodHours)
        throw platform::Error(InvalidArgument, "Periodix.GlobalsClass:NumberOfBarsInSession",
                              "Can't calculate number of bars in session for this time unit");
    return bartime::NumberOfBarsInSession(length, units, bartime::timeOfDay(sessionStartTime, "NumberOfBarsInSession"),
                                          bartime::timeOfDay(sessionEndTime, "NumberOfBarsInSession"));
}

Date OffsetBarStartTime(Date timestamp, int32_t length, TimePeriodUnits units, int32_t offset, Date sessionStartTime,
                        Date sessionEndTime) {
    // Only unit 0 is stopped here; days, weeks and longer units go through to the arithmetic.
    if (units == 0)
        throw platform::Error(InvalidArgument, "Periodix.GlobalsClass:OffsetBarStartTime",
                              "Invalid time units argument");
    return bartime::OffsetBarStartTime(timestamp, length, units, offset,
                                       bartime::timeOfDay(sessionStartTime, "OffsetBarStartTime"),
                                       bartime::timeOfDay(sessionEndTime, "OffsetBarStartTime"));
}

void SessionTimes(Date timestamp, Date& sessionStartTime, Date& sessionEndTime, Date startTime, Date endTime) {
    // The whole window is worked out before either output is written, so a raised error leaves the
    // caller's variables as they were.
    const bartime::Window w = bartime::SessionTimes(timestamp, bartime::timeOfDay(startTime, "SessionTimes"),
                                                    bartime::timeOfDay(endTime, "SessionTimes"));
    sessionStartTime = w.start;
    sessionEndTime = w.end;
}

Date WeekStartDate(int32_t weekNumber, Date baseDate) {
    return bartime::WeekStartDate(weekNumber, baseDate);
}

// Not a full inverse of WorkingDayNumber: a Saturday's number leads back to the Friday before it,
// and 0 to 31 December of the previous year.
Date WorkingDayDate(int32_t dayNumber, Date baseDate) {
    return bartime::WorkingDayDate(dayNumber, baseDate);
}

int32_t WorkingDayNumber(Date pDate) {
    return bartime::WorkingDayNumber(pDate);
}

} // namespace periodix
