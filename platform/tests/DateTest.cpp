/*
 * Checks dates held as a double: whole days counted from 1899-12-30, with the time of day as the
 * fraction. Building, splitting, adding intervals and converting to Unix seconds or local time are
 * each compared with known values, and the calendar core also with std::chrono. Many cases lie
 * before day zero, where the fraction still counts forwards from midnight, so plain addition on
 * the double gives wrong times. Tests that depend on local time use the ZoneTest fixture and
 * choose their zone before converting.
 */
#include "platform/Date.h"

#include "platform/Calendar.h"
#include "platform/Error.h"

#include "testing/ErrorAssertions.h"
#include "testing/ZoneTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

namespace {

using namespace platform;

using testsupport::errorNumber;

// One second as a fraction of a day, the unit of all time arithmetic here.
constexpr double OneSecond = 1.0 / 86400;

TEST(DateTest, DateSerialKnownDays) {
    EXPECT_EQ(DateSerial(1899, 12, 30), 0);
    EXPECT_EQ(DateSerial(1899, 12, 29), -1);
    EXPECT_EQ(DateSerial(1900, 1, 1), 2);
    EXPECT_EQ(DateSerial(1970, 1, 1), 25569);
    EXPECT_EQ(DateSerial(2000, 1, 1), 36526);
    EXPECT_EQ(DateSerial(100, 1, 1), -657434);
    EXPECT_EQ(DateSerial(9999, 12, 31), 2958465);
}

// Months and days outside their range carry into the neighbouring month or year: month 25 of 2026
// is January 2028, and day 0 is the last day of the month before. Years 0 to 29 land in 2000 to
// 2029, while 30 and 99 land in the 1900s.
TEST(DateTest, DateSerialRollsOverAndMapsShortYears) {
    const struct {
        int32_t y, m, d;
        int32_t ey, em, ed;
    } cases[] = {
        {2026, 13, 1, 2027, 1, 1}, {2026, 1, 0, 2025, 12, 31}, {2026, 3, 0, 2026, 2, 28}, {2024, 3, 0, 2024, 2, 29},
        {2026, 0, 1, 2025, 12, 1}, {2026, -1, 1, 2025, 11, 1}, {2026, 1, 32, 2026, 2, 1}, {2026, 2, -1, 2026, 1, 30},
        {2026, 25, 1, 2028, 1, 1}, {29, 1, 1, 2029, 1, 1},     {30, 1, 1, 1930, 1, 1},    {99, 12, 31, 1999, 12, 31},
        {0, 1, 1, 2000, 1, 1},     {2026, 1, 366, 2027, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
        const Date d = DateSerial(c.y, c.m, c.d);
        EXPECT_EQ(Year(d), c.ey);
        EXPECT_EQ(Month(d), c.em);
        EXPECT_EQ(Day(d), c.ed);
    }
    EXPECT_EQ(errorNumber([] { DateSerial(10000, 1, 1); }), vberr::InvalidProcedureCall);
    // Day 0 of January in year 100 is one day before the earliest date accepted, so the range has
    // to be checked after the carry, not on the arguments.
    EXPECT_EQ(errorNumber([] { DateSerial(100, 1, 0); }), vberr::InvalidProcedureCall);
    // A day count this large must end in the same error and not wrap round in 32-bit arithmetic.
    EXPECT_EQ(errorNumber([] { DateSerial(2026, 1, 2147483647); }), vberr::InvalidProcedureCall);
}

TEST(DateTest, TimeSerialRollsOver) {
    EXPECT_DOUBLE_EQ(TimeSerial(12, 0, 0), 0.5);
    EXPECT_DOUBLE_EQ(TimeSerial(25, 0, 0), 1 + 1.0 / 24);
    EXPECT_DOUBLE_EQ(TimeSerial(0, 90, 0), 1.5 / 24);
    EXPECT_DOUBLE_EQ(TimeSerial(12, -30, 0), 11.5 / 24);
    // 3661 seconds carry through two units, into one hour, one minute and one second.
    EXPECT_DOUBLE_EQ(TimeSerial(0, 0, 3661), (3600 + 60 + 1) * OneSecond);
}

TEST(DateTest, FieldsOfNegativeDatesCountTheTimeForwards) {
    const Date d = -1.25; // 1899-12-29 06:00
    EXPECT_EQ(Year(d), 1899);
    EXPECT_EQ(Month(d), 12);
    EXPECT_EQ(Day(d), 29);
    EXPECT_EQ(Hour(d), 6);
    EXPECT_EQ(DatePart(d), -1);
    EXPECT_DOUBLE_EQ(TimePart(d), 0.25);
    EXPECT_EQ(makeDate(1899, 12, 29, 6), -1.25);
    // Within a day before zero a later time is a smaller number: 06:00 is -1.25 and 18:00 is
    // -1.75. Comparing two such values directly gives the wrong order.
    EXPECT_EQ(makeDate(1899, 12, 29, 18), -1.75);
    EXPECT_EQ(Hour(-0.25), 6); // -0.25 is 1899-12-30 06:00 as well
    EXPECT_EQ(Day(-0.25), 30);
}

TEST(DateTest, FieldsRoundToTheNearestSecond) {
    const Date d = makeDate(2026, 3, 5, 10, 20, 30, 600);
    EXPECT_EQ(Hour(d), 10);
    EXPECT_EQ(Minute(d), 20);
    EXPECT_EQ(Second(d), 31);
    EXPECT_EQ(Second(makeDate(2026, 3, 5, 10, 20, 30, 499)), 30);
    // Half a second before midnight on New Year's Eve rounds up, and the carry has to reach each
    // field, the year included. Rounding the seconds alone would give 60.
    const Date late = makeDate(2026, 12, 31, 23, 59, 59, 500);
    EXPECT_EQ(Year(late), 2027);
    EXPECT_EQ(Day(late), 1);
    EXPECT_EQ(Hour(late), 0);
    // Day 3000000 lies beyond 9999-12-31, which is 2958465; the next case lies below the first
    // day, -657434.
    EXPECT_EQ(errorNumber([] { Year(3e6); }), vberr::Overflow);
    EXPECT_EQ(errorNumber([] { Year(-7e5); }), vberr::Overflow);
}

// Times a few tenths of a microsecond below a half second round down, on dates where the whole value
// scaled to seconds could not tell them from the half: each field comes from the value's exact time of day.
TEST(DateTest, ATimeJustBelowAHalfSecondRoundsDown) {
    // Counts the samples that really fell below the half second, so that the test cannot pass
    // without having met the case it is about.
    int belowHalf = 0;
    for (const Date day : {DateSerial(2026, 3, 5), DateSerial(9999, 12, 30), DateSerial(1950, 6, 1)}) {
        // The stride gives eleven seconds spread over the day, the last one 79191, so rounding up
        // never reaches midnight.
        for (int32_t s = 1; s < 86399; s += 7919) {
            // The doubles around the half second after second s.
            Date d = day + (s + 0.5) * OneSecond;
            // Steps four doubles down; the next loop then climbs through eight, four below the
            // computed half second, that value itself and three above it.
            for (int k = 0; k < 4; ++k)
                d = std::nextafter(static_cast<double>(d), 0.0);
            for (int k = 0; k < 8; ++k, d = std::nextafter(static_cast<double>(d), 1e7)) {
                // Taking off the whole days first is exact and leaves only the time of day to be
                // scaled. Around second 1, a value just under 1.5 must give 1, and one at or over
                // it must give 2.
                const long double exactSeconds =
                    (static_cast<long double>(d) - std::floor(static_cast<double>(d))) * 86400.0L;
                const auto expected = static_cast<int32_t>(std::floor(exactSeconds + 0.5L));
                belowHalf += exactSeconds - std::floor(exactSeconds) < 0.5L ? 1 : 0;
                ASSERT_EQ(Second(d), expected % 60) << Year(day) << " " << s << " " << k;
                ASSERT_EQ(Minute(d), expected / 60 % 60) << Year(day) << " " << s << " " << k;
            }
        }
    }
    EXPECT_GT(belowHalf, 0);
}

// The calendar core against the proleptic Gregorian calendar of the standard library, over the valid dates.
TEST(DateTest, TheCalendarCoreAgreesWithTheStandardCalendar) {
    // The stride of 97 days shares no factor with 7, so the samples pass through all weekdays.
    // Subtracting 25569 moves a day number to the Unix epoch, 1970-01-01, from which sys_days
    // counts.
    for (int64_t day = calendar::FirstValidDay; day <= calendar::LastValidDay; day += 97) {
        const auto ymd = std::chrono::year_month_day{std::chrono::sys_days{std::chrono::days{day - 25569}}};
        const calendar::CivilDate c = calendar::civilDate(day);
        ASSERT_EQ(c.year, static_cast<int32_t>(ymd.year())) << day;
        ASSERT_EQ(c.month, static_cast<int32_t>(static_cast<unsigned>(ymd.month()))) << day;
        ASSERT_EQ(c.day, static_cast<int32_t>(static_cast<unsigned>(ymd.day()))) << day;
        ASSERT_EQ(calendar::dayNumber(c.year, c.month, c.day), day);
        const auto weekday = std::chrono::weekday{std::chrono::sys_days{std::chrono::days{day - 25569}}};
        // c_encoding gives 0 for Sunday, while the weekday here starts at 1.
        ASSERT_EQ(calendar::weekday(day), static_cast<int32_t>(weekday.c_encoding()) + 1) << day;
    }
    // Division in C++ truncates towards zero and would give -3 with remainder -1; days before zero
    // need the quotient rounded down and a remainder that is not negative.
    EXPECT_EQ(calendar::floorDiv(-7, 2), -4);
    EXPECT_EQ(calendar::floorMod(-7, 2), 1);
    EXPECT_EQ(calendar::weekday(0, vbMonday), 6); // 1899-12-30, a Saturday
}

TEST(DateTest, WeekdayCountsFromTheFirstDayOfWeek) {
    // The late hour must not matter: only the day decides. Counted from Sunday this Thursday is 5,
    // from Monday 4, and from Friday it is the last day, 7.
    const Date thursday = makeDate(2026, 3, 5, 23, 0);
    const struct {
        int32_t first, expected;
    } cases[] = {{vbSunday, 5},  {vbUseSystemDayOfWeek, 5}, {vbMonday, 4}, {vbThursday, 1}, {vbFriday, 7},
                 {vbSaturday, 6}};
    for (const auto& c : cases)
        EXPECT_EQ(Weekday(thursday, c.first), c.expected) << c.first;
    EXPECT_EQ(Weekday(0), vbSaturday);
    EXPECT_EQ(Weekday(-1), vbFriday);
    // The value -1.75 is 18:00 on day -1, a Friday. Rounding it down to -2 would give Thursday.
    EXPECT_EQ(Weekday(-1.75), vbFriday);
    EXPECT_EQ(Weekday(-7), vbSaturday);
    EXPECT_EQ(errorNumber([&] { Weekday(thursday, 8); }), vberr::InvalidProcedureCall);
    EXPECT_EQ(errorNumber([&] { Weekday(thursday, -1); }), vberr::InvalidProcedureCall);
}

// The two differ only for negative values with a fraction: Int goes down, Fix goes towards zero.
// For a date before day zero, Fix is thus the one that gives its day number.
TEST(DateTest, IntAndFix) {
    EXPECT_EQ(Int(1.5), 1);
    EXPECT_EQ(Fix(1.5), 1);
    EXPECT_EQ(Int(-1.5), -2);
    EXPECT_EQ(Fix(-1.5), -1);
    EXPECT_EQ(Int(-2), -2);
}

TEST(DateTest, DateAdd) {
    // Month steps keep the day where they can and otherwise stop at the month's last day, so 31
    // January plus one month is 28 February, or 29 in a leap year. A fractional count is cut, 1.9
    // months being one. The last three rows cross or stay before day zero: twelve hours after
    // -1.75, 18:00 on 29 December, is 06:00 on the 30th, 0.25, where plain addition would give
    // -1.25.
    const struct {
        const char* interval;
        double number;
        Date from, to;
    } cases[] = {
        {"m", 1, makeDate(2026, 1, 31), makeDate(2026, 2, 28)},
        {"m", 1, makeDate(2024, 1, 31), makeDate(2024, 2, 29)},
        {"m", -1, makeDate(2026, 3, 31), makeDate(2026, 2, 28)},
        {"m", 13, makeDate(2026, 1, 15), makeDate(2027, 2, 15)},
        {"m", -14, makeDate(2026, 1, 15), makeDate(2024, 11, 15)},
        {"m", 1, makeDate(2026, 1, 31, 10, 30), makeDate(2026, 2, 28, 10, 30)},
        {"m", 1.9, makeDate(2026, 1, 15), makeDate(2026, 2, 15)},
        {"yyyy", 1, makeDate(2024, 2, 29), makeDate(2025, 2, 28)},
        {"q", 1, makeDate(2026, 11, 30), makeDate(2027, 2, 28)},
        {"d", 1, makeDate(2026, 2, 28, 12), makeDate(2026, 3, 1, 12)},
        {"y", -1, makeDate(2026, 3, 1), makeDate(2026, 2, 28)},
        {"w", 2, makeDate(2026, 3, 1), makeDate(2026, 3, 3)},
        {"ww", 1, makeDate(2026, 3, 1), makeDate(2026, 3, 8)},
        {"h", 25, makeDate(2026, 3, 1), makeDate(2026, 3, 2, 1)},
        {"n", -90, makeDate(2026, 3, 1), makeDate(2026, 2, 28, 22, 30)},
        {"s", 86400, makeDate(2026, 3, 1), makeDate(2026, 3, 2)},
        {"S", 1, makeDate(2026, 3, 1, 23, 59, 59), makeDate(2026, 3, 2)},
        {"h", -6, 0, -1.75},
        {"h", 1, -1.75, makeDate(1899, 12, 29, 19)},
        {"h", 12, -1.75, 0.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.interval << " " << c.number << " from " << c.from);
        // The tolerance of 1e-9 days is under a tenth of a millisecond.
        EXPECT_NEAR(DateAdd(c.interval, c.number, c.from), c.to, 1e-9);
    }
    EXPECT_EQ(errorNumber([] { DateAdd("x", 1, 0); }), vberr::InvalidProcedureCall);
    // This would land in the year 10026, past the last valid year, so the error comes from the
    // result and not from the interval.
    EXPECT_EQ(errorNumber([] { DateAdd("yyyy", 8000, makeDate(2026, 1, 1)); }), vberr::InvalidProcedureCall);
    EXPECT_EQ(errorNumber([] { DateAdd("d", 1, makeDate(9999, 12, 31)); }), vberr::InvalidProcedureCall);
}

TEST(DateTest, UnixSecondsAreUtcDates) {
    EXPECT_EQ(fromUnixSeconds(0), 25569);
    EXPECT_DOUBLE_EQ(fromUnixSeconds(43200), 25569.5);
    EXPECT_DOUBLE_EQ(toUnixSeconds(25569.5), 43200);
    EXPECT_NEAR(toUnixSeconds(makeDate(2026, 3, 5, 7, 8, 9, 250)), 1772694489.25, 1e-4);
    // The first term is exactly 25569 days before the epoch, which is day zero. One and a half
    // days earlier is noon on day -2, written -2.5; a linear conversion would give -1.5, noon on
    // the following day.
    EXPECT_NEAR(fromUnixSeconds(-2209161600.0 - 86400 * 1.5), -2.5, 1e-9); // 1899-12-28 12:00 UTC
}

using testsupport::ZoneTest;

TEST_F(ZoneTest, LocalWallClockFollowsTheZone) {
    // A POSIX zone rule: five hours behind UTC, and four from the second Sunday of March to the
    // first Sunday of November. Noon UTC is thus 07:00 in January and 08:00 in July.
    useZone("EST5EDT,M3.2.0,M11.1.0");
    const Date winterUtc = makeDate(2026, 1, 15, 12);
    const Date summerUtc = makeDate(2026, 7, 15, 12);
    EXPECT_NEAR(utcToLocal(winterUtc), makeDate(2026, 1, 15, 7), 1e-9);
    EXPECT_NEAR(utcToLocal(summerUtc), makeDate(2026, 7, 15, 8), 1e-9);
    EXPECT_NEAR(localToUtc(makeDate(2026, 1, 15, 7)), winterUtc, 1e-9);
    EXPECT_NEAR(localToUtc(makeDate(2026, 7, 15, 8, 0, 0, 250)), summerUtc + 0.25 * OneSecond, 1e-9);

    const auto tp = std::chrono::system_clock::from_time_t(0) + std::chrono::milliseconds(250);
    EXPECT_NEAR(fromTimePoint(tp), makeDate(1969, 12, 31, 19, 0, 0, 250), 1e-9);
    // Near this date neighbouring doubles are about 0.3 microseconds apart, so the exact
    // comparison relies on the conversion rounding that error away.
    EXPECT_EQ(toTimePoint(makeDate(1969, 12, 31, 19, 0, 0, 250)), tp);
}

TEST_F(ZoneTest, LocalTimeAndUtcConvertOverEveryYearOfTheDate) {
    // Beyond the system clock's nanoseconds (1678 to 2262) as well as inside them, in a zone of a fixed
    // offset and in one of a daylight rule (which the C library applies from 1970 on).
    struct Case {
        const char* tz;
        int32_t year, month, hours; // local minus UTC
    };
    const Case cases[] = {
        {"JST-9", 100, 1, 9},
        {"JST-9", 1600, 7, 9},
        {"JST-9", 1677, 12, 9},
        {"JST-9", 1678, 1, 9},
        {"JST-9", 1900, 7, 9},
        {"JST-9", 2026, 7, 9},
        {"JST-9", 2262, 7, 9},
        {"JST-9", 2263, 1, 9},
        {"JST-9", 3000, 1, 9},
        {"JST-9", 9999, 12, 9},
        {"UTC0", 100, 1, 0},
        {"UTC0", 9999, 12, 0},
        {"EST5EDT,M3.2.0,M11.1.0", 100, 1, -5},
        {"EST5EDT,M3.2.0,M11.1.0", 2026, 7, -4},
        {"EST5EDT,M3.2.0,M11.1.0", 2263, 7, -4},
        {"EST5EDT,M3.2.0,M11.1.0", 3000, 1, -5},
        {"EST5EDT,M3.2.0,M11.1.0", 3000, 7, -4},
        {"EST5EDT,M3.2.0,M11.1.0", 9999, 7, -4},
    };
    for (const Case& c : cases) {
        useZone(c.tz);
        const Date utc = makeDate(c.year, c.month, 15, 12, 30, 15, 250);
        // The hour runs from 7 to 21 over all cases, so the local time stays on the 15th and no
        // day carry hides an offset error.
        const Date local = makeDate(c.year, c.month, 15, 12 + c.hours, 30, 15, 250);
        EXPECT_NEAR(utcToLocal(utc), local, OneSecond / 1000) << c.tz << " " << c.year << "-" << c.month;
        EXPECT_NEAR(localToUtc(local), utc, OneSecond / 1000) << c.tz << " " << c.year << "-" << c.month;
    }
}

TEST_F(ZoneTest, NowReadsTheLocalClockWithItsSubSecondPart) {
    useZone("UTC0");
    // Two clock readings bracket the call, so no guess about how long it takes is needed. The
    // upper and lower bounds hold as long as the system clock is not set back meanwhile.
    const auto before = std::chrono::system_clock::now();
    const Date now = Now();
    const auto after = std::chrono::system_clock::now();
    EXPECT_GE(now, fromTimePoint(before));
    EXPECT_LE(now, fromTimePoint(after));
    const auto tp = std::chrono::system_clock::from_time_t(86400) + std::chrono::microseconds(500);
    // The allowed error is under one microsecond, so dropping the 500 microseconds would fail.
    EXPECT_NEAR(fromTimePoint(tp), 25570 + 0.0005 * OneSecond, 1e-11);
}

} // namespace
