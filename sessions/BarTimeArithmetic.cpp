/*
 * Places timestamps in bars and trading sessions and moves them by whole bars, weeks, months or
 * working days. A date is a double whose whole part is the day and whose fraction is the time of
 * day. The public functions check the date they are given, pass it to the internal helpers
 * together with their own name for error sources, and check what comes back. barStart does the
 * central work: the end and offset calculations first snap to a bar with it and then step by
 * calendar or from session to session. No state is kept between calls.
 */
#include "sessions/BarTimeArithmetic.h"

#include "platform/Calendar.h"
#include "platform/Error.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace periodix::bartime {

namespace {

using velmora::TimePeriodDays;
using velmora::TimePeriodHours;
using velmora::TimePeriodMinutes;
using velmora::TimePeriodMonths;
using velmora::TimePeriodSeconds;
using velmora::TimePeriodTickMovement;
using velmora::TimePeriodTickVolume;
using velmora::TimePeriodVolume;
using velmora::TimePeriodWeeks;
using velmora::TimePeriodYears;

using platform::calendar::floorDiv;

constexpr int32_t kFirstValidYear = platform::calendar::FirstValidYear;
constexpr int32_t kLastValidYear = platform::calendar::LastValidYear;

// `procedure` is the public function the caller used, so an error raised deep in a helper still
// carries that name in its source.
[[noreturn]] void raise(int32_t number, const char* procedure) {
    platform::raiseRuntimeError(number, platform::errorSource("Periodix", "GlobalsClass", procedure, ":"));
}

// Used on arguments as well as results, and inside loops before a date is turned into a day number
// again. It returns the value so that it can wrap an expression.
Date checked(Date value, const char* procedure) {
    if (!platform::calendar::isValidDateValue(value)) raise(platform::vberr::Overflow, procedure);
    return value;
}

struct Civil {
    int64_t year;
    int32_t month;
    int32_t day;
};

int64_t dayOf(int64_t y, int32_t m, int32_t d) {
    return platform::calendar::dayNumber(y, m, d);
}

Civil civilOf(int64_t dayNumber) {
    const platform::calendar::CivilDate c = platform::calendar::civilDate(dayNumber);
    return {c.year, c.month, c.day};
}

// Rounds down rather than towards zero, so -0.25 belongs to day -1 and leaves 0.75 as its time of
// day. Subtracting the day number thus gives a time in [0, 1) for dates before the zero date too.
int64_t dayNumberOf(Date x) {
    return static_cast<int64_t>(std::floor(x));
}
int64_t yearOf(int64_t dayNumber) {
    return civilOf(dayNumber).year;
}
int64_t januaryFirst(int64_t year) {
    return dayOf(year, 1, 1);
}

// Sunday 1 ... Saturday 7.
int32_t weekdayFromSunday(int64_t dayNumber) {
    return platform::calendar::weekday(dayNumber, platform::vbSunday);
}
// Monday 1 ... Sunday 7.
int32_t weekdayFromMonday(int64_t dayNumber) {
    return platform::calendar::weekday(dayNumber, platform::vbMonday);
}

// The remainder gives the days to wait from 1 January: 0 if it is a Monday (7 % 7), 6 if a
// Tuesday, 1 if a Sunday.
int64_t firstMonday(int64_t year) {
    const int64_t j = januaryFirst(year);
    return j + (8 - weekdayFromMonday(j)) % 7;
}

// Week 1 starts at the year's first Monday, and the days before it belong to the last week of the
// year before. The recursion goes one level deep at most, as 31 December cannot lie before a first
// Monday that falls on 7 January at the latest.
int32_t fullWeekOfDay(int64_t dayNumber) {
    const int64_t year = yearOf(dayNumber);
    const int64_t monday = firstMonday(year);
    if (dayNumber >= monday) return static_cast<int32_t>((dayNumber - monday) / 7 + 1);
    return fullWeekOfDay(januaryFirst(year) - 1);
}

// Gives 53 when the year starts on a Monday, or on a Sunday in a leap year, and 52 otherwise.
int32_t weeksInYear(int64_t year) {
    return fullWeekOfDay(dayOf(year, 12, 31));
}

// Counts Monday to Friday from 1 January; a Saturday or Sunday gets the number of the Friday
// before it. If 1 January is a Wednesday, its week holds 3 working days: that day gives 5 * (1 -
// 2) + 3 + 3 = 1, and the next Monday 5 * 0 + 3 + 1 = 4. A 1 January on a weekend gives 0.
int32_t workingDayOfDay(int64_t dayNumber) {
    const int64_t j = januaryFirst(yearOf(dayNumber));
    const int32_t firstWeekday = weekdayFromMonday(j);
    const int64_t week = (dayNumber - j + (firstWeekday - 1)) / 7 + 1;
    const int64_t firstWeekDays = firstWeekday <= 5 ? 6 - firstWeekday : 0;
    const int64_t weekday = std::min(weekdayFromMonday(dayNumber), 5);
    return static_cast<int32_t>(5 * (week - 2) + firstWeekDays + weekday);
}

void checkYear(int64_t year, const char* procedure) {
    if (year < kFirstValidYear || year > kLastValidYear) raise(platform::vberr::Overflow, procedure);
}

// The n-th working day of base's year (0: the day before 1 January; negative: counted back through the
// previous years), at base's time of day.
Date workingDayDate(int64_t n, Date base, const char* procedure) {
    const int64_t baseDay = dayNumberOf(base);
    const double time = base - static_cast<double>(baseDay);
    // About 2.6 million working days lie between the first and the last valid date.
    if (n > 3000000 || n < -3000000) raise(platform::vberr::Overflow, procedure);
    int64_t year = yearOf(baseDay);
    while (n < 0) {
        // The last day of the previous year carries that year's count of working days. The extra 1
        // is there because 0 is already taken by the day before 1 January: with 261 days in that
        // year, -1 becomes 261, its last working day.
        n += workingDayOfDay(januaryFirst(year) - 1) + 1;
        --year;
        checkYear(year, procedure);
    }
    const int64_t j = januaryFirst(year);
    int64_t day = j - 1;
    if (n > 0) {
        const int32_t firstWeekday = weekdayFromMonday(j);
        const int64_t monday = j - (firstWeekday - 1);
        // Weekdays of that first week lying before 1 January are skipped, and the cap at 5 makes a
        // Sunday count like a Saturday. With 1 January on a Wednesday, n = 4 gives 2 + 3 = 5,
        // which is the Monday one week on. Numbers beyond the year's end simply run on into the
        // next.
        const int64_t ordinal = std::min(firstWeekday - 1, 5) + n - 1; // from that Monday, 0-based
        day = monday + 7 * (ordinal / 5) + ordinal % 5;
    }
    return checked(static_cast<double>(day) + time, procedure);
}

// The Monday of full week n in base's year, at base's time of day. Week 0 or less counts back from
// the first Monday, and a number past the last week runs on into the next year.
Date weekStartDate(int64_t n, Date base, const char* procedure) {
    const int64_t baseDay = dayNumberOf(base);
    const double time = base - static_cast<double>(baseDay);
    if (n > 3000000 || n < -3000000) raise(platform::vberr::Overflow, procedure);
    return checked(static_cast<double>(firstMonday(yearOf(baseDay)) + 7 * (n - 1)) + time, procedure);
}

// 1 January of base's year plus (n - 1) months, at base's time of day.
Date monthStartDate(int64_t n, Date base, const char* procedure) {
    const int64_t baseDay = dayNumberOf(base);
    const double time = base - static_cast<double>(baseDay);
    if (n > 1200000 || n < -1200000) raise(platform::vberr::Overflow, procedure);
    // Months are numbered from year 0 so that leaving the year needs no special case. For 2024 and
    // n = 0 this is 24287; floorDiv gives 2023 and the remainder 11 makes it December.
    const int64_t months = yearOf(baseDay) * 12 + (n - 1);
    const int64_t year = floorDiv(months, 12);
    checkYear(year, procedure);
    return checked(static_cast<double>(dayOf(year, static_cast<int32_t>(months - year * 12) + 1, 1)) + time, procedure);
}

int32_t daysInMonth(int64_t y, int32_t m) {
    return platform::calendar::daysInMonth(y, m);
}

// Calendar arithmetic: the day of the month is kept (clamped to the month's last day), and so is the
// time of day.
Date addMonths(Date x, int64_t n, const char* procedure) {
    const int64_t day = dayNumberOf(x);
    const double time = x - static_cast<double>(day);
    const Civil c = civilOf(day);
    if (n > 1200000 || n < -1200000) raise(platform::vberr::Overflow, procedure);
    const int64_t months = c.year * 12 + (c.month - 1) + n;
    const int64_t year = floorDiv(months, 12);
    checkYear(year, procedure);
    const auto month = static_cast<int32_t>(months - year * 12) + 1;
    // 31 January 2024 plus one month would be 31 February; the day is cut to 29.
    return checked(static_cast<double>(dayOf(year, month, std::min(c.day, daysInMonth(year, month)))) + time,
                   procedure);
}

bool isIntraday(TimePeriodUnits units) {
    return units == TimePeriodSeconds || units == TimePeriodMinutes || units == TimePeriodHours;
}
bool isNonTime(TimePeriodUnits units) {
    return units == TimePeriodTickMovement || units == TimePeriodTickVolume || units == TimePeriodVolume;
}

// Exact halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int64_t roundHalfEven(double x) {
    return static_cast<int64_t>(std::nearbyint(x));
}

// Comparing in whole seconds removes the tiny differences between two doubles that stand for the
// same moment.
int64_t wholeSeconds(Date x) {
    return roundHalfEven(x * 86400.0);
}

// Finds the start of the bar containing t0. Units that are not based on time have no grid, so t0
// is returned as it is, and an unknown unit gives 0; both are settled before the length is looked
// at, so a zero length raises for time units alone.
Date barStart(Date t0, int32_t length, TimePeriodUnits units, Date sessionStart, const char* procedure) {
    if (isNonTime(units)) return t0;
    const bool known = isIntraday(units) || units == TimePeriodDays || units == TimePeriodWeeks ||
                       units == TimePeriodMonths || units == TimePeriodYears;
    if (!known) return 0;
    // Every time unit divides by the length below (a length of 0 would give inf or NaN).
    if (length == 0) raise(platform::vberr::DivisionByZero, procedure);

    // The epsilon comes before rounding down because a start such as 09:30 may be stored a hair
    // low and would otherwise become minute 569 instead of 570. Subtracting the floor drops any
    // date part of the session start.
    const auto sessionStartMinutes =
        static_cast<int64_t>(std::floor(((sessionStart + kTimeEpsilon) - std::floor(sessionStart)) * 1440.0));
    // Minutes into the day, 0 to 1440: exact as a double.
    const auto startMinutes = static_cast<double>(sessionStartMinutes);
    double d = std::floor(t0);
    const double t = (t0 + kTimeEpsilon) - d;
    const double len = length;

    switch (units) {
    case TimePeriodSeconds: {
        double s = std::trunc(t * 86400.0);
        // The grid is anchored at the session start, so an earlier time of day belongs to the grid
        // that began the day before. The time is then counted on from that day's midnight.
        if (s < 60.0 * startMinutes) {
            d -= 1;
            s += 86400.0;
        }
        const double n = std::floor((s - 60.0 * startMinutes) / len);
        return (len * n + 60.0 * startMinutes) / 86400.0 + d;
    }
    case TimePeriodMinutes:
    case TimePeriodHours: {
        // With a 09:30 start (570) and 5-minute bars, 09:43 is minute 583: floor(13 / 5) = 2 gives
        // 580, or 09:40. With 60-minute bars 08:00 becomes 1920 on the day before: floor(1350 /
        // 60) = 22 gives 1890, which is 07:30 today.
        double m = std::trunc(t * 1440.0);
        if (m < startMinutes) {
            d -= 1;
            m += 1440.0;
        }
        if (units == TimePeriodMinutes) {
            const double n = std::floor((m - startMinutes) / len);
            return (len * n + startMinutes) / 1440.0 + d;
        }
        // Hour bars count from the session start too, so with a 09:30 start they begin at half
        // past.
        const double n = std::floor((m - startMinutes) / (60.0 * len));
        return (startMinutes + 60.0 * len * n) / 1440.0 + d;
    }
    case TimePeriodDays: {
        // A time before the session start is part of the previous day's bar. One-day bars stop
        // there without using working-day numbers; longer ones start at working days 1, L + 1, 2L
        // + 1 and so on of the year, so for L = 3 working day 5 falls in the bar that starts at 4.
        if (t < sessionStart) d -= 1;
        if (length == 1) return d + sessionStart;
        const int64_t w = workingDayOfDay(static_cast<int64_t>(d));
        return workingDayDate(length * floorDiv(w - 1, length) + 1, d, procedure) + sessionStart;
    }
    case TimePeriodWeeks: {
        auto day = static_cast<int64_t>(d);
        const int64_t k = fullWeekOfDay(day);
        const Civil c = civilOf(day);
        // Early January days may belong to the last week of the previous year, while weekStartDate
        // counts in the year of its base. Friday 1 January 2021 is in week 52, so the base moves
        // to 1 January 2020, and week 52 from there is Monday 28 December 2020.
        if (c.month == 1 && k >= 52) day = dayOf(c.year - 1, 1, c.day);
        return weekStartDate(length * floorDiv(k - 1, length) + 1, static_cast<double>(day), procedure) + sessionStart;
    }
    // Groups of months are counted from January: with a length of 3, August gives 3 * floor(7 / 3)
    // + 1 = 7, so the bar starts in July.
    case TimePeriodMonths: {
        const Civil c = civilOf(static_cast<int64_t>(d));
        return monthStartDate(length * floorDiv(c.month - 1, length) + 1, d, procedure) + sessionStart;
    }
    case TimePeriodYears: {
        const int64_t year = civilOf(static_cast<int64_t>(d)).year;
        // Groups of years are aligned to 1900: with a length of 5, 2023 falls in the group that
        // starts in 2020. The result is midnight on 1 January, without the session start.
        const int64_t first = 1900 + length * floorDiv(year - 1900, length);
        checkYear(first, procedure);
        return static_cast<double>(januaryFirst(first));
    }
    default:
        return 0;
    }
}

// Gives the session that t0 lies in, or the next one if t0 lies between sessions. The end is
// exclusive, which the walks over sessions rely on: asking again with a session's end gives the
// following session. For 18:00 to 17:00, a time of 16:59 is in the session begun the evening
// before, and 17:00 already belongs to the one starting at 18:00. Equal start and end times mean
// the whole calendar day.
Window sessionWindow(Date t0, Date sessionStart, Date sessionEnd) {
    const int64_t seconds = wholeSeconds(t0);
    const int64_t dayNumber = floorDiv(seconds, 86400);
    const int64_t time = seconds - dayNumber * 86400;
    const auto d = static_cast<double>(dayNumber);
    // Session times are compared in whole seconds too, so that 16:00:00 taken from a timestamp equals
    // a session end of 16:00 whatever rounding either went through.
    const int64_t s = wholeSeconds(sessionStart);
    const int64_t e = wholeSeconds(sessionEnd);
    if (s < e) {
        if (time < e) return {d + sessionStart, d + sessionEnd};
        return {d + 1 + sessionStart, d + 1 + sessionEnd};
    }
    if (s == e) return {d, d + 1};
    if (time < e) return {d - 1 + sessionStart, d + sessionEnd};
    return {d + sessionStart, d + 1 + sessionEnd};
}

// Moves a window that starts on a day without trading to the next one that has it. An overnight
// session starting on Friday or Saturday goes to Sunday evening; a daytime session on Saturday or
// Sunday goes to Monday. Both ends move together, so the length is kept.
Window weekendRule(Window w, Date sessionStart, Date sessionEnd) {
    const int32_t weekday = weekdayFromSunday(dayNumberOf(w.start));
    int shift = 0;
    if (wholeSeconds(sessionStart) > wholeSeconds(sessionEnd)) {
        if (weekday == platform::vbFriday)
            shift = 2;
        else if (weekday == platform::vbSaturday)
            shift = 1;
    } else {
        if (weekday == platform::vbSaturday)
            shift = 2;
        else if (weekday == platform::vbSunday)
            shift = 1;
    }
    return {w.start + shift, w.end + shift};
}

Window sessionTimes(Date t0, Date sessionStart, Date sessionEnd) {
    return weekendRule(sessionWindow(t0, sessionStart, sessionEnd), sessionStart, sessionEnd);
}

int32_t barsInSession(int32_t length, TimePeriodUnits units, Date sessionStart, Date sessionEnd,
                      const char* procedure) {
    const double bar = barLength(length, units);
    // Covers a length of 0 as well as units for which barLength gives 0, such as weeks, months and
    // volume.
    if (bar == 0) raise(platform::vberr::DivisionByZero, procedure);
    // A session whose end is not after its start runs past midnight; equal times give a full day.
    const double span = sessionEnd > sessionStart ? sessionEnd - sessionStart : sessionEnd + 1 - sessionStart;
    double quotient = span / bar;
    // Times of day and bar lengths are inexact fractions of a day: 30 one-minute bars in 00:05-00:35
    // come out a hair above 30, which rounding up would turn into 31. The tolerance is relative, far
    // below any genuine part bar (a second of an hour-long bar), and nothing is taken for no bars.
    if (const double whole = std::nearbyint(quotient); std::fabs(quotient - whole) <= 1e-9 * std::fabs(whole))
        quotient = whole;
    // Rounds up, so a part bar at the end counts: 390 minutes in 60-minute bars is 6.5 and gives
    // 7. The range test below is negated so that a NaN raises as well.
    const double bars = -std::floor(-quotient);
    if (!(bars >= INT32_MIN && bars <= INT32_MAX)) raise(platform::vberr::Overflow, procedure);
    return static_cast<int32_t>(bars);
}

Date offsetWeeks(Date t0, int32_t length, int64_t offset, Date sessionStart, const char* procedure) {
    const Date start = checked(barStart(t0, length, TimePeriodWeeks, sessionStart, procedure), procedure);
    const int64_t startDay = dayNumberOf(start);
    const double time = start - static_cast<double>(startDay);
    const int64_t k = fullWeekOfDay(startDay);
    int64_t year = yearOf(startDay);
    // If the target week is still in the same year, the grid goes on evenly and the week can be
    // computed directly.
    const int64_t h = k + length * offset;
    if (h >= 1 && h <= weeksInYear(year))
        return weekStartDate(h, static_cast<double>(januaryFirst(year)) + time, procedure);

    // The count leaves the year: walk the bar grids of the neighbouring years, whose bars start at weeks
    // 1, L + 1, 2L + 1, ... of each year.
    if (length < 0) raise(platform::vberr::InvalidProcedureCall, procedure);
    // A year's last bar may be short, so bars are counted and not weeks. With L = 4 a 52-week year
    // has 51 / 4 + 1 = 13 bars; from the bar at week 49 (index 12) one step gives 13, which
    // becomes index 0, week 1 of the next year.
    auto barsInYear = [length](int64_t y) { return (weeksInYear(y) - 1) / length + 1; };
    int64_t j = (k - 1) / length + offset;
    while (j < 0) {
        --year;
        checkYear(year, procedure);
        j += barsInYear(year);
    }
    while (j >= barsInYear(year)) {
        j -= barsInYear(year);
        ++year;
        checkYear(year, procedure);
    }
    return weekStartDate(1 + j * length, static_cast<double>(januaryFirst(year)) + time, procedure);
}

Date offsetIntraday(Date t0, int32_t length, TimePeriodUnits units, int64_t offset, Date sessionStart, Date sessionEnd,
                    const char* procedure) {
    // A unit without a bar length, or a length of 0, has no bars to count.
    const int32_t nb = barsInSession(length, units, sessionStart, sessionEnd, procedure);
    // A negative length would never let the walk over sessions reach its target.
    if (nb <= 0) raise(platform::vberr::InvalidProcedureCall, procedure);
    // The small excess makes a step land just after a bar boundary instead of just before it; the
    // closing barStart brings the result back to the exact start.
    const double len = barLength(length, units) + kTimeEpsilon;
    double bs = barStart(t0, length, units, sessionStart, procedure);
    Window session = sessionTimes(t0, sessionStart, sessionEnd);
    double r = 0;

    if (offset > 0) {
        // A bar that starts before the session is followed by the session's first bar, so moving
        // to the session start uses up one step.
        if (bs < session.start) {
            bs = session.start;
            --offset;
        }
        int64_t k = roundHalfEven((session.end - bs) / len);
        // Rounding loses the session's last bar when less than half of it lies inside the session
        // (11-minute bars in 09:30-16:00 leave 5 minutes for the last); without it the walk would
        // carry on from inside this session and land before the timestamp.
        if (wholeSeconds(bs + static_cast<double>(k) * len) < wholeSeconds(session.end)) ++k;
        // For 60-minute bars in 09:30-16:00, starting at 14:30, k is 2. One step gives 15:30; two
        // give 16:30, past the end, which the check after the walk turns into the next session's
        // start.
        if (k >= offset) {
            r = bs + static_cast<double>(offset) * len;
        } else {
            offset -= k;
            r = bs + static_cast<double>(k) * len;
            while (offset > 0) {
                checked(r, procedure);
                session = sessionTimes(r, sessionStart, sessionEnd);
                if (nb >= offset) {
                    r = session.start + static_cast<double>(offset) * len;
                    offset = 0;
                } else {
                    // Leaving r on the session's end is what makes the next lookup return the
                    // following session.
                    r = session.end;
                    offset -= nb;
                }
            }
        }
        if (r >= session.end) r = sessionTimes(checked(r, procedure), sessionStart, sessionEnd).start;
    } else {
        // An offset of 0 comes this way too: n is 0, no session is left, and the bar at the
        // timestamp results.
        int64_t n = -offset;
        if (bs < session.start) bs = session.start;
        const int64_t k = roundHalfEven((bs - session.start) / len);
        if (k >= n) {
            r = session.start + static_cast<double>(k - n) * len;
        } else {
            n -= k;
            r = session.start;
            while (n > 0) {
                // Goes back a day at a time until the lookup yields an earlier session. From
                // Monday 09:30, Sunday and Saturday are both moved forward to that same Monday by
                // the weekend rule, so it takes three days to reach Friday.
                for (int i = 1;; ++i) {
                    session = sessionTimes(checked(r - i, procedure), sessionStart, sessionEnd);
                    if (session.start < r) break;
                }
                if (nb >= n) {
                    // One step back from a session's start is the last bar of the session before:
                    // with 7 bars, n = 1 gives index 6, or 15:30 for hour bars from 09:30.
                    r = session.start + static_cast<double>(nb - n) * len;
                    n = 0;
                } else {
                    r = session.start;
                    n -= nb;
                }
            }
        }
    }
    return barStart(checked(r, procedure), length, units, sessionStart, procedure);
}

} // namespace

// Gives a value in [0, 1) for negative dates as well: -0.25 gives 0.75. Infinities and NaN raise,
// but the range of valid dates is not checked.
Date timeOfDay(Date x, const char* procedure) {
    if (!std::isfinite(x)) raise(platform::vberr::Overflow, procedure);
    return x - std::floor(x);
}

bool isValidDate(Date x) {
    return platform::calendar::isValidDateValue(x);
}

Window SessionTimes(Date timestamp, Date sessionStart, Date sessionEnd) {
    const char* procedure = "SessionTimes";
    const Window w = sessionTimes(checked(timestamp, procedure), sessionStart, sessionEnd);
    // Even for a valid timestamp the session may lie some days later, after the daily and weekend
    // shifts, so its end can pass the last valid date.
    checked(w.end, procedure);
    return w;
}

// The length in days, with the factors 1/86400, 1/1440 and 1/24. Weeks, months and years give 0
// like the units not based on time, and barsInSession reports that as a division by zero.
Date barLength(int32_t length, TimePeriodUnits units) {
    switch (units) {
    case TimePeriodSeconds:
        return length * 1.1574074074074073e-05;
    case TimePeriodMinutes:
        return length * 0.0006944444444444445;
    case TimePeriodHours:
        return length * 0.041666666666666664;
    case TimePeriodDays:
        return length;
    default:
        return 0;
    }
}

int32_t NumberOfBarsInSession(int32_t length, TimePeriodUnits units, Date sessionStart, Date sessionEnd) {
    return barsInSession(length, units, sessionStart, sessionEnd, "NumberOfBarsInSession");
}

Date BarStartTime(Date timestamp, int32_t length, TimePeriodUnits units, Date sessionStart) {
    const char* procedure = "BarStartTime";
    return checked(barStart(checked(timestamp, procedure), length, units, sessionStart, procedure), procedure);
}

Date BarEndTime(Date timestamp, int32_t length, TimePeriodUnits units, Date sessionStart, Date sessionEnd) {
    const char* procedure = "BarEndTime";
    const Date start =
        checked(barStart(checked(timestamp, procedure), length, units, sessionStart, procedure), procedure);
    Date end = 0;
    switch (units) {
    case TimePeriodSeconds:
        // Seconds, minutes and hours end a little before the next bar's start, so that the end
        // time itself does not fall into the next bar.
        end = (start + length / 86400.0) - kTimeEpsilon;
        break;
    case TimePeriodMinutes:
        end = (start + length / 1440.0) - kTimeEpsilon;
        break;
    case TimePeriodHours:
        end = (start + length / 24.0) - kTimeEpsilon;
        break;
    case TimePeriodDays:
        // The end is the start of the working day `length` further on: a one-day bar on a Friday
        // with number 5 ends on number 6, the Monday, at the same time of day.
        end = workingDayDate(static_cast<int64_t>(workingDayOfDay(dayNumberOf(start))) + length, start, procedure);
        break;
    case TimePeriodWeeks:
        end = start + 7.0 * length;
        break;
    case TimePeriodMonths:
        end = addMonths(start, length, procedure);
        break;
    case TimePeriodYears:
        end = addMonths(start, 12 * static_cast<int64_t>(length), procedure);
        break;
    case TimePeriodTickMovement:
    case TimePeriodTickVolume:
    case TimePeriodVolume:
        end = timestamp;
        break;
    default:
        return 0;
    }
    checked(end, procedure);
    // A bar that begins before the session start and would run into it ends exactly at the start. For
    // seconds, minutes and hours that is the start of the raw window itself: the day of the end is not
    // the session's once the bar runs past midnight.
    const Window raw = sessionWindow(start, sessionStart, sessionEnd);
    if (start < raw.start && end > raw.start)
        end = isIntraday(units) ? raw.start : Date(std::floor(end) + sessionStart);
    return end;
}

Date OffsetBarStartTime(Date timestamp, int32_t length, TimePeriodUnits units, int32_t offset, Date sessionStart,
                        Date sessionEnd) {
    const char* procedure = "OffsetBarStartTime";
    checked(timestamp, procedure);
    // Widened before multiplying, since the product of two int32_t values may not fit in 32 bits;
    // the helpers then refuse step counts that are too large.
    const int64_t steps = static_cast<int64_t>(length) * offset;
    switch (units) {
    case TimePeriodDays: {
        const Date start = checked(barStart(timestamp, length, units, sessionStart, procedure), procedure);
        return workingDayDate(workingDayOfDay(dayNumberOf(start)) + steps, start, procedure);
    }
    case TimePeriodMonths:
        return addMonths(checked(barStart(timestamp, length, units, sessionStart, procedure), procedure), steps,
                         procedure);
    case TimePeriodYears:
        return addMonths(checked(barStart(timestamp, length, units, sessionStart, procedure), procedure), 12 * steps,
                         procedure);
    case TimePeriodWeeks:
        return offsetWeeks(timestamp, length, offset, sessionStart, procedure);
    // Intraday bars start afresh in each session and need the walk over sessions. Units not based
    // on time end up here as well and raise there, because they have no bar length.
    default:
        return checked(offsetIntraday(timestamp, length, units, offset, sessionStart, sessionEnd, procedure),
                       procedure);
    }
}

// Only the year and the time of day of baseDate matter. Month 13 is January of the following year
// and month 0 is December of the one before.
Date MonthStartDate(int32_t monthNumber, Date baseDate) {
    return monthStartDate(monthNumber, checked(baseDate, "MonthStartDate"), "MonthStartDate");
}

Date WeekStartDate(int32_t weekNumber, Date baseDate) {
    return weekStartDate(weekNumber, checked(baseDate, "WeekStartDate"), "WeekStartDate");
}

Date WorkingDayDate(int32_t dayNumber, Date baseDate) {
    return workingDayDate(dayNumber, checked(baseDate, "WorkingDayDate"), "WorkingDayDate");
}

// A date on a weekend gives the number of the Friday before it, or 0 if the year has had no
// working day yet.
int32_t WorkingDayNumber(Date date) {
    return workingDayOfDay(dayNumberOf(checked(date, "WorkingDayNumber")));
}

// Days before the year's first Monday give 52 or 53, the last week of the previous year, so a
// date's week and its calendar year need not belong together.
int32_t fullWeekNumber(Date date) {
    return fullWeekOfDay(dayNumberOf(checked(date, "fullWeekNumber")));
}

} // namespace periodix::bartime
