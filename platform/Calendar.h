// The calendar core: day numbers (whole days since 1899-12-30, the automation epoch) and proleptic
// Gregorian dates, floor division and weekdays. Every date computation of the toolkit (the Date helpers,
// the bar times, the clocks' range checks) is built on these, so that all agree to the day.
// Pure functions; any thread.
#pragma once
#include <cstdint>

namespace platform::calendar {

// Valid dates run from 1 January 100 to 31 December 9999.
inline constexpr int64_t FirstValidDay = -657434; // 0100-01-01
inline constexpr int64_t LastValidDay = 2958465;  // 9999-12-31
inline constexpr int32_t FirstValidYear = 100;
inline constexpr int32_t LastValidYear = 9999;
// 1970-01-01 as a day number.
inline constexpr int64_t UnixEpochDay = 25569;

// Quotient rounded towards minus infinity, and the remainder that goes with it (same sign as b).
constexpr int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
constexpr int64_t floorMod(int64_t a, int64_t b) {
    return a - floorDiv(a, b) * b;
}

struct CivilDate {
    int64_t year;
    int32_t month; // 1 to 12
    int32_t day;   // 1 to 31
};

// The day number of a proleptic Gregorian date (month 1 to 12, day 1 to 31; any year).
constexpr int64_t dayNumber(int64_t year, int32_t month, int32_t day) {
    year -= month <= 2 ? 1 : 0;
    const int64_t era = floorDiv(year, 400);
    const int64_t yoe = year - era * 400;
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + UnixEpochDay;
}

// The proleptic Gregorian date of a day number.
constexpr CivilDate civilDate(int64_t day) {
    const int64_t z = day - UnixEpochDay + 719468;
    const int64_t era = floorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const auto d = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
    const auto m = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

constexpr bool isLeapYear(int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

constexpr int32_t daysInMonth(int64_t year, int32_t month) {
    constexpr int32_t days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// The weekday of a day number, 1 to 7, counted from firstDay (1 Sunday ... 7 Saturday): Sunday = 1 by
// default, Monday = 1 with firstDay 2. The epoch, 1899-12-30, was a Saturday.
constexpr int32_t weekday(int64_t day, int32_t firstDay = 1) {
    return static_cast<int32_t>(floorMod(day + 7 - firstDay, 7)) + 1;
}

// Whether a day number lies within the valid dates.
constexpr bool isValidDay(int64_t day) {
    return day >= FirstValidDay && day <= LastValidDay;
}

// Whether a date value (days and a fraction, on the forward-running axis) lies within the valid dates.
constexpr bool isValidDateValue(double days) {
    return days >= static_cast<double>(FirstValidDay) && days < static_cast<double>(LastValidDay + 1);
}

} // namespace platform::calendar
