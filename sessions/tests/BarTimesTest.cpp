/*
 * Checks the functions that place bars and trading sessions in time: where a bar starts and ends,
 * which session a moment belongs to, and how bars, weeks and working days are counted. A date is a
 * double counting days, with the time of day as its fraction, so a computed time is compared
 * within kTol unless equality itself is the point. Tables of worked cases pin down single rules,
 * and loops then compare the functions with independent arithmetic, with strftime or with one
 * another. Refused input goes through thrown, which turns an exception into a plain record to
 * compare. The tests share only constants and small helpers.
 */
#include "sessions/GlobalsClass.h"

#include "platform/Date.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "sessions/BarTimeArithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <functional>
#include <limits>
#include <string>

using namespace periodix;
using namespace velmora;
using platform::Date;

namespace {

// Tolerance for timestamps that must land on a boundary: far below the one-microsecond nudge.
constexpr double kTol = 3e-11; // a few ulps at today's day numbers (about 2.6 us)
// How far before the next bar's start an intraday bar's end is expected. Taken from the code under
// test, so the expectations move with it if the nudge changes.
constexpr double kEps = bartime::kTimeEpsilon;

Date at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return platform::makeDate(y, mo, d, h, mi, s);
}
// A bare time of day, a fraction of one day with no date in it: 09:30 is 570 / 1440, about 0.3958.
Date tod(int h, int mi, int s = 0) {
    return platform::TimeSerial(h, mi, s);
}

// The day session, 390 minutes long. The expected bar counts below rest on that length.
const Date S0930 = tod(9, 30);
const Date E1600 = tod(16, 0);
// The overnight session. Its start is later in the day than its end, so it runs past midnight:
// 1439 minutes, with a gap of one minute before the next one.
const Date S2200 = tod(22, 0);
const Date E2159 = tod(21, 59);

// Formats a date for failure messages. The raw day number follows the clock time because
// differences below a microsecond don't show in the rounded part.
std::string show(Date d) {
    char buf[64];
    // The fraction of the day in microseconds, rounded before it is split into fields. Cutting it
    // off instead could print 10:04:59.999999 for a 10:05 stored a hair low.
    const double us = std::round((d - std::floor(d)) * 86400e6);
    const auto total = static_cast<long long>(us);
    // Dates in the present century take 47 of the 64 characters, and snprintf cuts off longer text
    // rather than writing past the buffer.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02lld:%02lld:%02lld.%06lld (%.12f)", platform::Year(d),
                  platform::Month(d), platform::Day(d), total / 3600000000LL, total / 60000000LL % 60,
                  total / 1000000LL % 60, total % 1000000LL, static_cast<double>(d));
    return buf;
}

// What a call raised, copied out so that it can be compared after the exception is gone. A number
// of 0 with empty texts means that nothing was thrown.
struct Thrown {
    int32_t number = 0;
    std::string source;
    std::string description;
};

// Runs f and reports its platform::Error. Any other exception passes through and fails the test by
// itself. A call that throws nothing gives number 0, which then fails the comparison with the
// expected error number.
Thrown thrown(const std::function<void()>& f) {
    try {
        f();
    } catch (const platform::Error& e) {
        return {e.number(), e.source(), e.description()};
    }
    return {};
}

constexpr auto kInvalidArgument = platform::errors::InvalidArgument;

// How BarRow::end is to be read. EndExact means the bar ends on that very time; EndLastInstant
// means it ends kEps before it. In the table, intraday bars that run their full length end at the
// last instant, while bars cut short by a session start, and day and longer bars, end exactly.
enum EndKind { EndExact, EndLastInstant };

struct BarRow {
    const char* what;
    Date timestamp;
    int32_t length;
    TimePeriodUnits units;
    Date sessionStart;
    Date sessionEnd;
    Date start;
    // The boundary itself for both kinds of end. The nudge is taken off in the comparison, not in
    // the table.
    Date end;
    EndKind endKind;
};

// Makes a unit from a bare number, so that the tests can pass values such as 0, 7, 12 and -1.
TimePeriodUnits unit(int n) {
    return static_cast<TimePeriodUnits>(n);
}

} // namespace

// Intraday bars are counted from the latest session start, also outside session hours, and a bar
// is cut at the next session start. For 7 minutes at 09:27, 205 bars from 09:30 the day before
// make 1435 minutes, so the bar starts at 09:25; its full length would reach 09:32, so it ends at
// 09:30. With session times of 0 the count runs from midnight, and 09:27 is itself a start, 81
// bars of 7 minutes into the day.
TEST(BarTimes, StartAndEndOfTheBarHoldingATimestamp) {
    // 2009-01-05 is a Monday; 2009-01-07 a Wednesday.
    // The double just below 10:05, a fraction of a microsecond short, as sums of bar lengths leave it.
    const Date nudged = std::nextafter(at(2009, 1, 7, 10, 5), 0.0);
    // A quarter of a second past a whole second, so any rounding of the timestamp would show up in
    // the tick and volume rows, which expect it back unchanged.
    const Date tick = at(2009, 1, 7, 10, 7, 31) + 0.25 / 86400;

    // Longer bars follow a grid that restarts each year. For 5 days on 14 January 2009, the 10th
    // working day of the year, the bar covers working days 6 to 10, so it starts on the 8th and
    // ends on the 15th. Bars of 5 years instead begin in years divisible by 5, so 2012 falls in
    // the bar from 2010 to 2015.
    const BarRow rows[] = {
        {"5 min", at(2009, 1, 7, 10, 7, 30), 5, TimePeriodMinutes, S0930, E1600, at(2009, 1, 7, 10, 5),
         at(2009, 1, 7, 10, 10), EndLastInstant},
        {"5 min after the session", at(2009, 1, 7, 16, 2), 5, TimePeriodMinutes, S0930, E1600, at(2009, 1, 7, 16, 0),
         at(2009, 1, 7, 16, 5), EndLastInstant},
        {"60 min before the session", at(2009, 1, 7, 9, 0), 60, TimePeriodMinutes, S0930, E1600, at(2009, 1, 7, 8, 30),
         at(2009, 1, 7, 9, 30), EndLastInstant},
        {"1 hour before the session", at(2009, 1, 7, 9, 0), 1, TimePeriodHours, S0930, E1600, at(2009, 1, 7, 8, 30),
         at(2009, 1, 7, 9, 30), EndLastInstant},
        {"7 min clipped to the session start", at(2009, 1, 7, 9, 27), 7, TimePeriodMinutes, S0930, E1600,
         at(2009, 1, 7, 9, 25), at(2009, 1, 7, 9, 30), EndExact},
        {"7 min without session times", at(2009, 1, 7, 9, 27), 7, TimePeriodMinutes, 0, 0, at(2009, 1, 7, 9, 27),
         at(2009, 1, 7, 9, 34), EndLastInstant},
        {"nudged over a boundary", nudged, 5, TimePeriodMinutes, S0930, E1600, at(2009, 1, 7, 10, 5),
         at(2009, 1, 7, 10, 10), EndLastInstant},
        {"30 s", at(2009, 1, 7, 10, 7, 45), 30, TimePeriodSeconds, S0930, E1600, at(2009, 1, 7, 10, 7, 30),
         at(2009, 1, 7, 10, 8), EndLastInstant},
        {"7 s at the session start", at(2009, 1, 7, 9, 30), 7, TimePeriodSeconds, S0930, E1600, at(2009, 1, 7, 9, 30),
         at(2009, 1, 7, 9, 30, 7), EndLastInstant},
        {"15 s before the session", at(2009, 1, 7, 9, 29, 50), 15, TimePeriodSeconds, S0930, E1600,
         at(2009, 1, 7, 9, 29, 45), at(2009, 1, 7, 9, 30), EndLastInstant},
        {"1 week, Friday in week 52 of the year before", at(2009, 1, 2, 10, 0), 1, TimePeriodWeeks, S0930, E1600,
         at(2008, 12, 29, 9, 30), at(2009, 1, 5, 9, 30), EndExact},
        {"2 weeks, weeks 51-52", at(2009, 1, 2, 10, 0), 2, TimePeriodWeeks, S0930, E1600, at(2008, 12, 22, 9, 30),
         at(2009, 1, 5, 9, 30), EndExact},
        {"1 week, week 1", at(2009, 1, 5, 10, 0), 1, TimePeriodWeeks, S0930, E1600, at(2009, 1, 5, 9, 30),
         at(2009, 1, 12, 9, 30), EndExact},
        {"1 day, before the session", at(2009, 1, 6, 8, 0), 1, TimePeriodDays, S0930, E1600, at(2009, 1, 5, 9, 30),
         at(2009, 1, 6, 9, 30), EndExact},
        {"1 day, Friday ends Monday", at(2009, 1, 9, 12, 0), 1, TimePeriodDays, S0930, E1600, at(2009, 1, 9, 9, 30),
         at(2009, 1, 12, 9, 30), EndExact},
        {"1 day, Saturday", at(2009, 1, 10, 12, 0), 1, TimePeriodDays, S0930, E1600, at(2009, 1, 10, 9, 30),
         at(2009, 1, 12, 9, 30), EndExact},
        {"5 days from the year's first working day", at(2009, 1, 14, 12, 0), 5, TimePeriodDays, S0930, E1600,
         at(2009, 1, 8, 9, 30), at(2009, 1, 15, 9, 30), EndExact},
        // Saturday 1 January 2011 carries working day 0, so its bar is the one counted back from 2011's grid.
        {"5 days, a weekend before the year's first working day", at(2011, 1, 1, 12, 0), 5, TimePeriodDays, S0930,
         E1600, at(2010, 12, 28, 9, 30), at(2011, 1, 4, 9, 30), EndExact},
        {"3 months", at(2009, 5, 15, 12, 0), 3, TimePeriodMonths, S0930, E1600, at(2009, 4, 1, 9, 30),
         at(2009, 7, 1, 9, 30), EndExact},
        {"3 months, first quarter", at(2009, 2, 15, 12, 0), 3, TimePeriodMonths, S0930, E1600, at(2009, 1, 1, 9, 30),
         at(2009, 4, 1, 9, 30), EndExact},
        {"3 months, third quarter", at(2009, 9, 30, 12, 0), 3, TimePeriodMonths, S0930, E1600, at(2009, 7, 1, 9, 30),
         at(2009, 10, 1, 9, 30), EndExact},
        {"3 months, into the next year", at(2009, 12, 31, 12, 0), 3, TimePeriodMonths, S0930, E1600,
         at(2009, 10, 1, 9, 30), at(2010, 1, 1, 9, 30), EndExact},
        {"5 years", at(2012, 7, 1, 12, 0), 5, TimePeriodYears, 0, 0, at(2010, 1, 1), at(2015, 1, 1), EndExact},
        {"5 years, clipped to the session start", at(2012, 7, 1, 12, 0), 5, TimePeriodYears, S0930, E1600,
         at(2010, 1, 1), at(2015, 1, 1, 9, 30), EndExact},
        {"5 years, 2007", at(2007, 3, 1, 12, 0), 5, TimePeriodYears, 0, 0, at(2005, 1, 1), at(2010, 1, 1), EndExact},
        {"5 years, 2004", at(2004, 12, 31, 12, 0), 5, TimePeriodYears, 0, 0, at(2000, 1, 1), at(2005, 1, 1), EndExact},
        {"5 years, before 1900", at(1897, 6, 1, 12, 0), 5, TimePeriodYears, 0, 0, at(1895, 1, 1), at(1900, 1, 1),
         EndExact},
        // A bar that starts between sessions and runs past midnight ends at the coming session's start.
        {"18 h into an evening session", at(2024, 3, 6, 12, 0), 18, TimePeriodHours, platform::TimeSerial(17, 0, 0), 0,
         at(2024, 3, 6, 11, 0), at(2024, 3, 6, 17, 0), EndExact},
        {"1080 min into an evening session", at(2024, 3, 6, 12, 0), 1080, TimePeriodMinutes,
         platform::TimeSerial(17, 0, 0), 0, at(2024, 3, 6, 11, 0), at(2024, 3, 6, 17, 0), EndExact},
        {"64800 s into an evening session", at(2024, 3, 6, 12, 0), 64800, TimePeriodSeconds,
         platform::TimeSerial(17, 0, 0), 0, at(2024, 3, 6, 11, 0), at(2024, 3, 6, 17, 0), EndExact},
        {"tick movement", tick, 4, TimePeriodTickMovement, S0930, E1600, tick, tick, EndExact},
        {"tick volume", tick, 100, TimePeriodTickVolume, S0930, E1600, tick, tick, EndExact},
        {"volume", tick, 1000, TimePeriodVolume, S0930, E1600, tick, tick, EndExact},
        {"unit 0", tick, 5, unit(0), S0930, E1600, 0, 0, EndExact},
        {"unit 7", tick, 5, unit(7), S0930, E1600, 0, 0, EndExact},
        {"unit 12", tick, 5, unit(12), S0930, E1600, 0, 0, EndExact},
    };
    for (const BarRow& r : rows) {
        // Names the row in a failure message. The checks are EXPECT, so one bad row doesn't hide
        // the rows after it.
        SCOPED_TRACE(r.what);
        // The start depends on the session start alone; only the end also takes the session end.
        const Date start = BarStartTime(r.timestamp, r.length, r.units, r.sessionStart);
        EXPECT_NEAR(start, r.start, kTol) << show(start) << " expected " << show(r.start);
        const Date end = BarEndTime(r.timestamp, r.length, r.units, r.sessionStart, r.sessionEnd);
        if (r.endKind == EndLastInstant) {
            // Being close to the nudged time doesn't say on which side of the boundary the end
            // falls, so that is checked on its own.
            EXPECT_LT(end, r.end) << show(end);
            EXPECT_NEAR(end, r.end - kEps, kTol) << show(end) << " expected just before " << show(r.end);
        } else {
            EXPECT_NEAR(end, r.end, kTol) << show(end) << " expected " << show(r.end);
        }
    }
}

// Covers the 09:25 bar of 7 minutes that the session start cuts short, this time without a
// tolerance.
TEST(BarTimes, ClippedEndIsExactlyTheSessionStart) {
    const Date end = BarEndTime(at(2009, 1, 7, 9, 27), 7, TimePeriodMinutes, S0930, E1600);
    // The end must be the very double that whole day plus session start gives, not a sum of bar
    // lengths that merely lands near it. The day itself is not checked here, as it is taken from
    // end.
    EXPECT_EQ(end, std::floor(end) + S0930);
    // Session times count only by their time of day.
    EXPECT_EQ(BarEndTime(at(2009, 1, 7, 9, 27), 7, TimePeriodMinutes, S0930 + 40000, E1600 + 3), end);
}

// Passes session times that carry a day part, 40000 days on the start and 3 on the end, and
// expects the same answers as for the bare times of day. If the day part leaked into the
// arithmetic, results would move by whole days.
TEST(BarTimes, SessionTimeArgumentsCountOnlyByTheirTimeOfDay) {
    const Date fullStart = S0930 + 40000, fullEnd = E1600 + 3;
    const Date tuesday = at(2009, 1, 6, 8, 0);
    EXPECT_EQ(BarStartTime(tuesday, 1, TimePeriodDays, fullStart), BarStartTime(tuesday, 1, TimePeriodDays, S0930));
    EXPECT_EQ(NumberOfBarsInSession(5, TimePeriodMinutes, fullStart, fullEnd), 78);
    const Date friday = at(2009, 1, 9, 15, 50);
    EXPECT_EQ(OffsetBarStartTime(friday, 5, TimePeriodMinutes, 2, fullStart, fullEnd),
              OffsetBarStartTime(friday, 5, TimePeriodMinutes, 2, S0930, E1600));
    Date start = 0, end = 0;
    // The window comes back through start and end, which are passed by reference. The Saturday
    // timestamp must give Monday's session.
    SessionTimes(at(2009, 1, 10, 10, 0), start, end, fullStart, fullEnd);
    EXPECT_NEAR(start, at(2009, 1, 12, 9, 30), kTol) << show(start);
    EXPECT_NEAR(end, at(2009, 1, 12, 16, 0), kTol) << show(end);
}

// One timestamp with the session's times of day, and the window expected for it as full dates.
struct WindowRow {
    const char* what;
    Date timestamp;
    Date sessionStart;
    Date sessionEnd;
    Date start;
    Date end;
};

// A time outside a session belongs to the coming one, and weekend time to the session that opens
// the new week: Monday's day session, or the overnight one that starts on Sunday evening. Friday
// 22:30 therefore gives Sunday 22:00, not the session that would have begun that Friday.
// Timestamps count to the nearest second and the session end is exclusive: 15:59:59.6 becomes
// 16:00:00 and moves to the next day, while 15:59:59.4 stays inside. Equal session times mean the
// whole calendar day.
TEST(BarTimes, SessionTimesWithTheWeekendRule) {
    // 2009-01-07 Wednesday, 2009-01-09 Friday, 2009-01-10 Saturday, 2009-01-11 Sunday, 2009-01-12 Monday.
    const WindowRow rows[] = {
        {"overnight, Wednesday evening", at(2009, 1, 7, 23, 30), S2200, E2159, at(2009, 1, 7, 22, 0),
         at(2009, 1, 8, 21, 59)},
        {"overnight, Thursday morning", at(2009, 1, 8, 10, 0), S2200, E2159, at(2009, 1, 7, 22, 0),
         at(2009, 1, 8, 21, 59)},
        {"overnight, Friday evening", at(2009, 1, 9, 22, 30), S2200, E2159, at(2009, 1, 11, 22, 0),
         at(2009, 1, 12, 21, 59)},
        {"overnight, Saturday", at(2009, 1, 10, 10, 0), S2200, E2159, at(2009, 1, 11, 22, 0), at(2009, 1, 12, 21, 59)},
        {"overnight, Sunday in the gap", at(2009, 1, 11, 21, 59, 30), S2200, E2159, at(2009, 1, 11, 22, 0),
         at(2009, 1, 12, 21, 59)},
        {"day, Saturday", at(2009, 1, 10, 10, 0), S0930, E1600, at(2009, 1, 12, 9, 30), at(2009, 1, 12, 16, 0)},
        {"day, Friday after the session", at(2009, 1, 9, 17, 0), S0930, E1600, at(2009, 1, 12, 9, 30),
         at(2009, 1, 12, 16, 0)},
        {"day, Sunday", at(2009, 1, 11, 10, 0), S0930, E1600, at(2009, 1, 12, 9, 30), at(2009, 1, 12, 16, 0)},
        {"day, Monday before the session", at(2009, 1, 12, 9, 0), S0930, E1600, at(2009, 1, 12, 9, 30),
         at(2009, 1, 12, 16, 0)},
        {"day, rounded to the session end", at(2009, 1, 7, 15, 59, 59) + 0.6 / 86400, S0930, E1600,
         at(2009, 1, 8, 9, 30), at(2009, 1, 8, 16, 0)},
        {"day, just inside", at(2009, 1, 7, 15, 59, 59) + 0.4 / 86400, S0930, E1600, at(2009, 1, 7, 9, 30),
         at(2009, 1, 7, 16, 0)},
        {"equal times, the calendar day", at(2009, 1, 7, 8, 0), S0930, S0930, at(2009, 1, 7), at(2009, 1, 8)},
        {"no session times, Wednesday", at(2009, 1, 7, 12, 0), 0, 0, at(2009, 1, 7), at(2009, 1, 8)},
        {"no session times, Saturday", at(2009, 1, 10, 12, 0), 0, 0, at(2009, 1, 12), at(2009, 1, 13)},
        {"no session times, Sunday", at(2009, 1, 11, 12, 0), 0, 0, at(2009, 1, 12), at(2009, 1, 13)},
    };
    for (const WindowRow& r : rows) {
        SCOPED_TRACE(r.what);
        // No row expects -1, so a call that left either value unwritten would fail.
        Date start = -1, end = -1;
        SessionTimes(r.timestamp, start, end, r.sessionStart, r.sessionEnd);
        EXPECT_NEAR(start, r.start, kTol) << show(start);
        EXPECT_NEAR(end, r.end, kTol) << show(end);
    }
}

// A part bar at the end of the session counts as a bar: 390 minutes hold 55.7 bars of 7 minutes,
// which gives 56, and the 1439 overnight minutes hold 287.8 bars of 5, which gives 288.
TEST(BarTimes, NumberOfBarsInSession) {
    EXPECT_EQ(NumberOfBarsInSession(5, TimePeriodMinutes, S0930, E1600), 78);
    EXPECT_EQ(NumberOfBarsInSession(5, TimePeriodMinutes, S2200, E2159), 288);
    EXPECT_EQ(NumberOfBarsInSession(7, TimePeriodMinutes, S0930, E1600), 56);
    EXPECT_EQ(NumberOfBarsInSession(1, TimePeriodHours, S0930, E1600), 7);
    EXPECT_EQ(NumberOfBarsInSession(30, TimePeriodSeconds, S0930, E1600), 780);
    EXPECT_EQ(NumberOfBarsInSession(1, TimePeriodHours, 0, 0), 24); // equal times: a whole day
    // The quotient of inexact fractions of a day lands a hair above 30 here; it is still 30 bars.
    EXPECT_EQ(NumberOfBarsInSession(1, TimePeriodMinutes, tod(0, 5), tod(0, 35)), 30);
    EXPECT_EQ(NumberOfBarsInSession(7, TimePeriodSeconds, tod(9, 30), tod(9, 30, 8)), 2); // a part bar counts
    EXPECT_EQ(NumberOfBarsInSession(1, TimePeriodHours, tod(9, 30), tod(10, 30, 1)), 2);

    // Against whole-minute arithmetic for sessions on a quarter-hour grid, over midnight included.
    for (int s = 0; s < 1440; s += 15) {
        for (int e = 0; e < 1440; e += 15) {
            // Session length in minutes. An end at or before the start lies on the next day: 22:00
            // to 06:00 is 360 + 1440 - 1320 = 480. Equal times give 1440, a whole day.
            const int span = e > s ? e - s : e + 1440 - s;
            for (int length : {1, 3, 5, 7, 60}) {
                const int32_t got =
                    NumberOfBarsInSession(length, TimePeriodMinutes, tod(s / 60, s % 60), tod(e / 60, e % 60));
                // Division rounded up in integers, free of the fractions of a day that the tested
                // function works with: 15 minutes in bars of 7 is 21 / 7 = 3. ASSERT stops at the
                // first mismatch, since the loops make 46080 calls.
                ASSERT_EQ(got, (span + length - 1) / length) << s << "-" << e << " length " << length;
            }
        }
    }
}

struct OffsetRow {
    const char* what;
    Date timestamp;
    int32_t length;
    TimePeriodUnits units;
    // Bars to move from the one holding the timestamp: positive is later, negative earlier.
    int32_t offset;
    Date expected;
};

// Only bars that start inside a session are counted. From 10:07 the current bar is 10:05; 7 back
// is 09:30, so 8 back is 15:55 the day before. Going on, 70 bars reach 15:55 and the 71st is the
// next day's 09:30; 78 more, a full session, make 149 for the day after. Before the session,
// offsets 0 and 1 both give that day's 09:30.
TEST(BarTimes, OffsetBarStartTime) {
    // 5-minute bars in 09:30-16:00 unless stated; 2009-01-06 Tuesday ... 2009-01-12 Monday.
    const OffsetRow rows[] = {
        {"3 back", at(2009, 1, 7, 10, 7), 5, TimePeriodMinutes, -3, at(2009, 1, 7, 9, 50)},
        {"8 back, into the previous day", at(2009, 1, 7, 10, 7), 5, TimePeriodMinutes, -8, at(2009, 1, 6, 15, 55)},
        {"1 on", at(2009, 1, 7, 15, 50), 5, TimePeriodMinutes, 1, at(2009, 1, 7, 15, 55)},
        {"2 on, the next session", at(2009, 1, 7, 15, 50), 5, TimePeriodMinutes, 2, at(2009, 1, 8, 9, 30)},
        {"2 on from Friday", at(2009, 1, 9, 15, 50), 5, TimePeriodMinutes, 2, at(2009, 1, 12, 9, 30)},
        {"2 back from Monday", at(2009, 1, 12, 9, 35), 5, TimePeriodMinutes, -2, at(2009, 1, 9, 15, 55)},
        {"0 before the session", at(2009, 1, 7, 8, 0), 5, TimePeriodMinutes, 0, at(2009, 1, 7, 9, 30)},
        {"1 before the session", at(2009, 1, 7, 8, 0), 5, TimePeriodMinutes, 1, at(2009, 1, 7, 9, 30)},
        {"0 after the session", at(2009, 1, 7, 17, 0), 5, TimePeriodMinutes, 0, at(2009, 1, 8, 9, 30)},
        {"0 inside", at(2009, 1, 7, 10, 7), 5, TimePeriodMinutes, 0, at(2009, 1, 7, 10, 5)},
        {"71 on, the rest of the session", at(2009, 1, 7, 10, 7), 5, TimePeriodMinutes, 71, at(2009, 1, 8, 9, 30)},
        {"80 on", at(2009, 1, 7, 10, 7), 5, TimePeriodMinutes, 80, at(2009, 1, 8, 10, 15)},
        // 11-minute bars leave only 5 minutes of the session for its last bar (15:55).
        {"11 min, 1 on to the last bar", at(2009, 1, 7, 15, 45), 11, TimePeriodMinutes, 1, at(2009, 1, 7, 15, 55)},
        {"11 min, 2 on past the last bar", at(2009, 1, 7, 15, 45), 11, TimePeriodMinutes, 2, at(2009, 1, 8, 9, 30)},
        {"11 min, 3 on", at(2009, 1, 7, 15, 45), 11, TimePeriodMinutes, 3, at(2009, 1, 8, 9, 41)},
        {"11 min, 2 back", at(2009, 1, 8, 9, 41), 11, TimePeriodMinutes, -2, at(2009, 1, 7, 15, 55)},
        {"149 on, a whole session skipped", at(2009, 1, 7, 10, 7), 5, TimePeriodMinutes, 149, at(2009, 1, 9, 9, 30)},
        {"days on over the weekend", at(2009, 1, 7, 12, 0), 1, TimePeriodDays, 3, at(2009, 1, 12, 9, 30)},
        {"days back over the year end", at(2009, 1, 7, 12, 0), 1, TimePeriodDays, -5, at(2008, 12, 31, 9, 30)},
        {"months back", at(2009, 5, 15, 12, 0), 3, TimePeriodMonths, -2, at(2008, 10, 1, 9, 30)},
        {"years on", at(2012, 7, 1, 12, 0), 5, TimePeriodYears, 1, at(2015, 1, 1)},
        {"weeks inside the year", at(2009, 3, 4, 12, 0), 1, TimePeriodWeeks, 2, at(2009, 3, 16, 9, 30)},
        {"week 1 back into the last week of 2008", at(2009, 1, 5, 10, 0), 1, TimePeriodWeeks, -1,
         at(2008, 12, 29, 9, 30)},
        {"week 51 of 2008 on into week 1 of 2009", at(2008, 12, 22, 10, 0), 1, TimePeriodWeeks, 2,
         at(2009, 1, 5, 9, 30)},
        {"2-week grid back over the year end", at(2009, 1, 12, 10, 0), 2, TimePeriodWeeks, -1, at(2008, 12, 22, 9, 30)},
        {"2-week grid on over the year end", at(2008, 12, 22, 10, 0), 2, TimePeriodWeeks, 26, at(2009, 12, 21, 9, 30)},
        {"2-week grid on over two year ends", at(2008, 12, 22, 10, 0), 2, TimePeriodWeeks, 27, at(2010, 1, 4, 9, 30)},
    };
    // In the week rows the two-week grid starts again at week 1 of each year. From week 51 of
    // 2008, 1 on is week 1 of 2009, 25 more reach week 51 on 21 December, and the 27th is week 1
    // of 2010.
    for (const OffsetRow& r : rows) {
        SCOPED_TRACE(r.what);
        const Date got = OffsetBarStartTime(r.timestamp, r.length, r.units, r.offset, S0930, E1600);
        EXPECT_NEAR(got, r.expected, kTol) << show(got) << " expected " << show(r.expected);
    }
}

// Checks the offset function against itself, BarStartTime and SessionTimes, so it needs no table
// of expected dates. It would catch a bar skipped or repeated at a session edge, where the
// arithmetic changes course.
TEST(BarTimes, OffsetsAgreeWithBarStartsAlongTheGrid) {
    // Walking one bar at a time must move forward through exactly the bar starts inside sessions, one
    // step back must undo one step on, and a jump of n bars must land where n single steps do.
    struct Grid {
        int32_t length;
        TimePeriodUnits units;
        Date sessionStart;
        Date sessionEnd;
    };
    // Chosen for their edges: bars that fill the session evenly, bars that leave a short last one
    // (11 minutes, 1 hour), sessions over midnight with a gap of 1 or 45 minutes, and a whole-day
    // session with no gap.
    const Grid grids[] = {
        {5, TimePeriodMinutes, S0930, E1600}, {11, TimePeriodMinutes, S0930, E1600},
        {7, TimePeriodMinutes, S2200, E2159}, {13, TimePeriodMinutes, tod(17, 0), tod(16, 15)},
        {1, TimePeriodHours, S0930, E1600},   {30, TimePeriodSeconds, S0930, E1600},
        {5, TimePeriodMinutes, 0, 0},
    };
    for (const Grid& g : grids) {
        SCOPED_TRACE(std::to_string(g.length) + " units " + std::to_string(g.units) + " from " + show(g.sessionStart) +
                     " to " + show(g.sessionEnd));
        auto offset = [&g](Date t, int32_t n) {
            return OffsetBarStartTime(t, g.length, g.units, n, g.sessionStart, g.sessionEnd);
        };
        // Offset 0 turns an arbitrary time into the start of a bar inside a session, which the
        // checks in the loop need as their starting point.
        Date t = offset(at(2009, 1, 8, 15, 40), 0);
        // Enough steps to leave the first session. With 78 bars to a session the first grid passes
        // through more than five of them and, starting on a Thursday, crosses a weekend.
        for (int i = 0; i < 400; ++i) {
            const Date next = offset(t, 1);
            // Strictly later: a step that returned the same bar would leave the walk standing
            // still, and the checks after it would compare that bar with itself.
            ASSERT_GT(next, t) << show(t);
            ASSERT_NEAR(offset(next, -1), t, kTol) << show(next);
            // The bar that holds next must start at next, so the walk can't drift off the grid.
            ASSERT_NEAR(BarStartTime(next, g.length, g.units, g.sessionStart), next, kTol) << show(next);
            Date ss = 0, se = 0;
            SessionTimes(next, ss, se, g.sessionStart, g.sessionEnd);
            // The start gets the tolerance because the first bar falls right on it and may be
            // stored a hair low. The end gets none: no bar may start at the session end.
            ASSERT_GE(next, ss - kTol) << show(next);
            ASSERT_LT(next, se) << show(next);
            // Only every 37th step, 11 times per grid, because each round takes 362 single steps:
            // 2 + 9 + 40 + 130 in both directions.
            if (i % 37 == 0) {
                for (int32_t n : {2, 9, 40, 130}) {
                    Date forward = t, back = t;
                    for (int32_t step = 0; step < n; ++step) {
                        forward = offset(forward, 1);
                        back = offset(back, -1);
                    }
                    // The tolerance is the same for 130 steps as for 2, so rounding errors must
                    // not add up from one step to the next.
                    ASSERT_NEAR(offset(t, n), forward, kTol) << show(t) << " on " << n;
                    ASSERT_NEAR(offset(t, -n), back, kTol) << show(t) << " back " << n;
                }
            }
            t = next;
        }
    }
}

// The second argument supplies the year and the time of day. Number 0 is the calendar day before 1
// January even when that is a weekend, as on Sunday 31 December 2006, while -1 is the last working
// day before the year, here the 29th. Numbers past the end of the year run on: 2010 has 261
// working days, so 262 is 3 January 2011.
TEST(BarTimes, WorkingDays) {
    EXPECT_EQ(WorkingDayDate(0, at(2011, 6, 15)), at(2010, 12, 31));
    EXPECT_EQ(WorkingDayDate(-1, at(2011, 6, 15)), at(2010, 12, 31));
    EXPECT_EQ(WorkingDayDate(0, at(2007, 3, 1)), at(2006, 12, 31)); // a Sunday
    EXPECT_EQ(WorkingDayDate(-1, at(2007, 3, 1)), at(2006, 12, 29));
    EXPECT_EQ(WorkingDayDate(1, at(2011, 6, 15)), at(2011, 1, 3)); // 1 January 2011 was a Saturday
    EXPECT_EQ(WorkingDayDate(262, at(2010, 6, 15)), at(2011, 1, 3));
    EXPECT_NEAR(WorkingDayDate(1, at(2011, 6, 15, 10, 30)), at(2011, 1, 3, 10, 30), kTol);
    EXPECT_EQ(WorkingDayNumber(at(2011, 1, 1)), 0);
    EXPECT_EQ(WorkingDayNumber(at(2011, 1, 3, 12, 0)), 1);
    EXPECT_EQ(WorkingDayNumber(at(2010, 12, 31)), 261);
    EXPECT_EQ(WorkingDayNumber(at(2009, 1, 10)), 7); // Saturday: the Friday's number
    EXPECT_EQ(WorkingDayNumber(at(2009, 1, 11)), 7);

    // Against a plain count, and WorkingDayDate as its inverse on working days.
    for (int year = 1998; year <= 2031; ++year) {
        int count = 0;
        // Whole day numbers are exact in a double, so adding 1 gathers no error and the dates can
        // be compared for equality.
        for (Date d = at(year, 1, 1); d < at(year + 1, 1, 1); d += 1) {
            const int wd = platform::Weekday(d);
            if (wd != platform::vbSaturday && wd != platform::vbSunday) {
                ++count;
                ASSERT_EQ(WorkingDayDate(count, d), d) << show(d);
            }
            // Checked on weekends too, where the count stands still: they carry the number of the
            // Friday before, or 0 ahead of the year's first working day.
            ASSERT_EQ(WorkingDayNumber(d), count) << show(d);
        }
    }
}

// With %W weeks start on Monday and the days before the year's first Monday are week 0.
// fullWeekNumber has no week 0: it gives those days the number of the week they continue from the
// year before.
TEST(BarTimes, WeekNumbersAgreeWithStrftime) {
    for (Date d = at(1995, 1, 1); d < at(2036, 1, 1); d += 1) {
        std::tm tm{};
        tm.tm_year = platform::Year(d) - 1900;
        tm.tm_mon = platform::Month(d) - 1;
        tm.tm_mday = platform::Day(d);
        tm.tm_hour = 12;
        // %W is worked out from the weekday and the day of the year, which are still zero until
        // this call. It reads the fields as UTC, so the local time zone can't shift the day.
        timegm(&tm); // fills in the weekday and the day of the year
        char buf[8];
        std::strftime(buf, sizeof buf, "%W", &tm);
        const int week = std::atoi(buf);
        const int k = bartime::fullWeekNumber(d);
        if (week == 0) {
            // Before the year's first Monday: the previous year's last week.
            ASSERT_EQ(k, bartime::fullWeekNumber(at(platform::Year(d) - 1, 12, 31))) << show(d);
            ASSERT_TRUE(k == 52 || k == 53) << show(d);
        } else {
            ASSERT_EQ(k, week) << show(d);
            // Checked only for weeks from 1 up: WeekStartDate counts within the year of its date,
            // while the number given for a week 0 day belongs to the year before.
            const Date monday = WeekStartDate(k, d);
            ASSERT_EQ(platform::Weekday(monday), platform::vbMonday);
            ASSERT_LE(monday, d);
            // With the check above, d lies in the seven days that begin on that Monday.
            ASSERT_GT(monday + 7, d);
        }
    }
}

// The number is not limited to the year of the date: month 13 is the next January and month 0 the
// December before. Week 1 begins on the year's first Monday. The time of day of the date carries
// over to the week start, as the 09:30 case shows.
TEST(BarTimes, MonthAndWeekStartDates) {
    EXPECT_EQ(MonthStartDate(4, at(2009, 8, 20)), at(2009, 4, 1));
    EXPECT_EQ(MonthStartDate(13, at(2009, 8, 20)), at(2010, 1, 1));
    EXPECT_EQ(MonthStartDate(0, at(2009, 8, 20)), at(2008, 12, 1));
    EXPECT_EQ(WeekStartDate(1, at(2009, 8, 20)), at(2009, 1, 5));
    EXPECT_EQ(WeekStartDate(1, at(2007, 8, 20)), at(2007, 1, 1)); // 1 January 2007 was a Monday
    EXPECT_NEAR(WeekStartDate(2, at(2009, 8, 20, 9, 30)), at(2009, 1, 12, 9, 30), kTol);
}

// Lengths are in days, so a minute is 1 / 1440. A week is refused with an error rather than
// answered as 7.
TEST(BarTimes, BarLength) {
    EXPECT_DOUBLE_EQ(barLength(5, TimePeriodMinutes), 5 * 0.0006944444444444445);
    EXPECT_DOUBLE_EQ(barLength(2, TimePeriodDays), 2.0);
    const Thrown e = thrown([] { barLength(1, TimePeriodWeeks); });
    EXPECT_EQ(e.number, kInvalidArgument);
    EXPECT_EQ(e.source, "Indicore.GlobalsClass:BarLength");
    EXPECT_EQ(e.description, "Can't calculate bar length for this time unit");
}

// Number, source and text are all compared, so rewording a message or renaming a procedure in the
// source string breaks this test.
TEST(BarTimes, RefusedUnitsCarryTheirTextsAndSources) {
    for (TimePeriodUnits u : {TimePeriodDays, TimePeriodWeeks, TimePeriodTickVolume, unit(0)}) {
        const Thrown e = thrown([u] { NumberOfBarsInSession(1, u, S0930, E1600); });
        EXPECT_EQ(e.number, kInvalidArgument);
        EXPECT_EQ(e.source, "Periodix.GlobalsClass:NumberOfBarsInSession");
        EXPECT_EQ(e.description, "Can't calculate number of bars in session for this time unit");
    }
    // Unit 0 is the one with this message; the other units that can't be offset, such as 7 or -1,
    // raise division by zero, as the next test shows.
    const Thrown e = thrown([] { OffsetBarStartTime(at(2009, 1, 7, 10, 0), 5, unit(0), 1, S0930, E1600); });
    EXPECT_EQ(e.number, kInvalidArgument);
    EXPECT_EQ(e.source, "Periodix.GlobalsClass:OffsetBarStartTime");
    EXPECT_EQ(e.description, "Invalid time units argument");
}

// A zero length, or a unit that has no length in time, must give error 11 whatever the offset,
// even 0, which asks for no move at all.
TEST(BarTimes, WhatWouldDivideByZeroRaisesError11First) {
    const Date t = at(2009, 1, 7, 10, 7);
    const std::function<void()> calls[] = {
        [&] { OffsetBarStartTime(t, 5, unit(7), 1, S0930, E1600); },
        [&] { OffsetBarStartTime(t, 5, TimePeriodTickMovement, 1, S0930, E1600); },
        [&] { OffsetBarStartTime(t, 5, TimePeriodTickVolume, -1, S0930, E1600); },
        [&] { OffsetBarStartTime(t, 5, TimePeriodVolume, 0, S0930, E1600); },
        [&] { OffsetBarStartTime(t, 5, unit(12), 3, S0930, E1600); },
        [&] { OffsetBarStartTime(t, 5, unit(-1), 3, S0930, E1600); }, // only unit 0 has its own error
        [&] { OffsetBarStartTime(t, 0, TimePeriodMinutes, 3, S0930, E1600); },
        [&] { OffsetBarStartTime(t, 0, TimePeriodDays, 3, S0930, E1600); },
        [&] { OffsetBarStartTime(t, 0, TimePeriodWeeks, 3, S0930, E1600); },
        [&] { NumberOfBarsInSession(0, TimePeriodMinutes, S0930, E1600); },
        [&] { BarStartTime(t, 0, TimePeriodSeconds, S0930); },
        [&] { BarStartTime(t, 0, TimePeriodHours, S0930); },
        [&] { BarStartTime(t, 0, TimePeriodDays, S0930); },
        [&] { BarStartTime(t, 0, TimePeriodMonths, S0930); },
        [&] { BarStartTime(t, 0, TimePeriodYears, S0930); },
        [&] { BarEndTime(t, 0, TimePeriodMinutes, S0930, E1600); },
    };
    // The index in the messages tells which of the otherwise unnamed calls failed.
    for (size_t i = 0; i < std::size(calls); ++i) {
        const Thrown e = thrown(calls[i]);
        EXPECT_EQ(e.number, platform::vberr::DivisionByZero) << "call " << i;
        EXPECT_EQ(e.description, "Division by zero") << "call " << i;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // check. The procedure name after the colon differs from call to call and is left open.
        EXPECT_EQ(e.source.rfind("Periodix.GlobalsClass:", 0), 0u) << e.source;
    }
    // The non-time units divide by nothing: a length of 0 is harmless there.
    EXPECT_EQ(BarStartTime(t, 0, TimePeriodVolume, S0930), t);
}

// Two kinds of call must end in Overflow: ordinary input whose result leaves the valid dates, such
// as a year bar ending after 9999, and input that is no date to begin with: NaN, infinity, or
// 1e300, which is finite but far out of range.
TEST(BarTimes, ResultsOutsideTheValidDatesOverflow) {
    const std::function<void()> calls[] = {
        [] { BarEndTime(at(9999, 6, 1), 1, TimePeriodYears); },
        [] { OffsetBarStartTime(at(2009, 1, 7), 1, TimePeriodDays, INT32_MAX); },
        [] { OffsetBarStartTime(at(2009, 1, 7), 1000, TimePeriodMonths, -100000); },
        [] { OffsetBarStartTime(at(2009, 1, 7), 60, TimePeriodWeeks, 1000000); },
        [] { WorkingDayDate(INT32_MAX, at(2009, 1, 7)); },
        [] { WorkingDayDate(INT32_MIN, at(2009, 1, 7)); },
        [] { BarStartTime(std::numeric_limits<double>::quiet_NaN(), 5, TimePeriodMinutes); },
        [] { BarStartTime(1e300, 5, TimePeriodMinutes); },
        [] { BarStartTime(at(2009, 1, 7), 5, TimePeriodMinutes, std::numeric_limits<double>::infinity()); },
    };
    for (size_t i = 0; i < std::size(calls); ++i)
        EXPECT_EQ(thrown(calls[i]).number, platform::vberr::Overflow) << "call " << i;
}

// A negative length has its own error, unlike zero, which raises division by zero. That the call
// comes back at all is part of the check.
TEST(BarTimes, NegativeLengthCannotWalkSessionsForEver) {
    const Thrown e = thrown([] { OffsetBarStartTime(at(2009, 1, 7, 10, 7), -5, TimePeriodMinutes, 3, S0930, E1600); });
    EXPECT_EQ(e.number, platform::vberr::InvalidProcedureCall);
}
