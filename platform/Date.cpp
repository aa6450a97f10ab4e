#include "platform/Date.h"

#include "platform/Calendar.h"
#include "platform/Error.h"
#include "platform/Text.h"

#include <cmath>
#include <ctime>

namespace platform {

namespace {

using namespace std::chrono;
using calendar::floorDiv;
using calendar::floorMod;

constexpr int64_t SecondsPerDay = 86400;
constexpr int64_t UnixEpochDay = calendar::UnixEpochDay;
constexpr int64_t FirstValidDay = calendar::FirstValidDay;
constexpr int64_t LastValidDay = calendar::LastValidDay;
constexpr int32_t MaxCalendarYear = 30000; // far beyond the valid dates, so that no sum below overflows

// An automation date below zero counts its days backwards but its time of day forwards, so it does not
// grow monotonically with time. The "linear" value does: days plus the fraction of the day, on one axis.
double toLinear(Date d) {
    const double whole = std::trunc(d);
    return whole + std::fabs(d - whole);
}

Date fromLinear(double linear) {
    if (linear >= 0) return linear;
    const double days = std::floor(linear);
    const double time = linear - days;
    return time == 0 ? days : days - time;
}

int64_t daysFromCivil(int32_t year, int32_t month, int32_t day) {
    return calendar::dayNumber(year, month, day);
}

void checkDay(int64_t days, int32_t error) {
    if (!calendar::isValidDay(days)) raiseRuntimeError(error);
}

double finiteLinear(Date d) {
    if (!std::isfinite(d) || d < FirstValidDay - 1 || d > LastValidDay + 1) raiseRuntimeError(vberr::Overflow);
    return toLinear(d);
}

// Whole days plus a time of day (>= 0, < 1) of a linear value.
struct DayAndTime {
    int64_t days;
    double time;
};
DayAndTime splitLinear(double linear) {
    const double days = std::floor(linear);
    return {static_cast<int64_t>(days), linear - days};
}

Date addMonths(Date d, double months) {
    const DayAndTime dt = splitLinear(finiteLinear(d));
    const calendar::CivilDate ymd = calendar::civilDate(dt.days);
    const int64_t total = ymd.year * 12 + ymd.month - 1 + static_cast<int64_t>(months);
    const int64_t year = floorDiv(total, 12);
    if (year < calendar::FirstValidYear || year > calendar::LastValidYear)
        raiseRuntimeError(vberr::InvalidProcedureCall);
    const auto month = static_cast<int32_t>(floorMod(total, 12) + 1);
    const int32_t day = std::min(ymd.day, calendar::daysInMonth(year, month));
    const int64_t days = daysFromCivil(static_cast<int32_t>(year), month, day);
    return fromLinear(static_cast<double>(days) + dt.time);
}

Date addSeconds(Date d, double seconds) {
    const double linear = finiteLinear(d) + seconds / SecondsPerDay;
    if (!(linear >= FirstValidDay && linear < LastValidDay + 1)) raiseRuntimeError(vberr::InvalidProcedureCall);
    return fromLinear(linear);
}

} // namespace

DateParts splitDate(Date d) {
    // The day and its fraction are split before scaling: the fraction is exact, so the seconds of the day
    // come from one rounding (scaling the whole value would round a time just below a half second up).
    const DayAndTime dt = splitLinear(finiteLinear(d));
    const auto secondOfDay = static_cast<int64_t>(std::floor(dt.time * SecondsPerDay + 0.5));
    DateParts p{};
    p.days = dt.days + secondOfDay / SecondsPerDay; // a time that rounds up to midnight is the next day's
    checkDay(p.days, vberr::Overflow);
    p.secondOfDay = static_cast<int32_t>(secondOfDay % SecondsPerDay);
    const calendar::CivilDate ymd = calendar::civilDate(p.days);
    p.year = static_cast<int32_t>(ymd.year);
    p.month = ymd.month;
    p.day = ymd.day;
    p.hour = p.secondOfDay / 3600;
    p.minute = p.secondOfDay / 60 % 60;
    p.second = p.secondOfDay % 60;
    p.weekday = calendar::weekday(p.days);
    p.dayOfYear = static_cast<int32_t>(p.days - daysFromCivil(p.year, 1, 1)) + 1;
    return p;
}

Date DateSerial(int32_t year, int32_t month, int32_t day) {
    int64_t y = year;
    if (y >= 0 && y <= 29)
        y += 2000;
    else if (y >= 30 && y <= 99)
        y += 1900;
    const int64_t total = y * 12 + (int64_t{month} - 1);
    const int64_t normYear = floorDiv(total, 12);
    if (normYear < -MaxCalendarYear || normYear > MaxCalendarYear) raiseRuntimeError(vberr::InvalidProcedureCall);
    const auto normMonth = static_cast<int32_t>(floorMod(total, 12) + 1);
    const int64_t days = daysFromCivil(static_cast<int32_t>(normYear), normMonth, 1) + (int64_t{day} - 1);
    checkDay(days, vberr::InvalidProcedureCall);
    return static_cast<double>(days); // checkDay keeps it to the valid days, far below 2^53: exact
}

Date TimeSerial(int32_t hour, int32_t minute, int32_t second) {
    const int64_t total = int64_t{hour} * 3600 + int64_t{minute} * 60 + second;
    return static_cast<double>(total) / SecondsPerDay;
}

int32_t Year(Date d) {
    return splitDate(d).year;
}
int32_t Month(Date d) {
    return splitDate(d).month;
}
int32_t Day(Date d) {
    return splitDate(d).day;
}
int32_t Hour(Date d) {
    return splitDate(d).hour;
}
int32_t Minute(Date d) {
    return splitDate(d).minute;
}
int32_t Second(Date d) {
    return splitDate(d).second;
}

int32_t Weekday(Date d, int32_t firstDayOfWeek) {
    if (firstDayOfWeek < vbUseSystemDayOfWeek || firstDayOfWeek > vbSaturday)
        raiseRuntimeError(vberr::InvalidProcedureCall);
    const int32_t first = firstDayOfWeek == vbUseSystemDayOfWeek ? vbSunday : firstDayOfWeek;
    return (splitDate(d).weekday - first + 7) % 7 + 1;
}

Date DatePart(Date d) {
    return std::trunc(d);
}
double TimePart(Date d) {
    return std::fabs(d - std::trunc(d));
}

double Int(double x) {
    return std::floor(x);
}
double Fix(double x) {
    return std::trunc(x);
}

Date DateAdd(std::string_view interval, double number, Date d) {
    if (!std::isfinite(number)) raiseRuntimeError(vberr::InvalidProcedureCall);
    // Like the runtime, whole intervals only: the fraction is dropped.
    const double n = std::trunc(number);
    const std::string unit = LCase(interval);
    if (unit == "yyyy" || unit == "q" || unit == "m") {
        const double factor = unit == "yyyy" ? 12 : unit == "q" ? 3 : 1;
        if (std::fabs(n * factor) > 12.0 * 20000) raiseRuntimeError(vberr::InvalidProcedureCall);
        return addMonths(d, n * factor);
    }
    if (unit == "y" || unit == "d" || unit == "w") return addSeconds(d, n * SecondsPerDay);
    if (unit == "ww") return addSeconds(d, n * 7 * SecondsPerDay);
    if (unit == "h") return addSeconds(d, n * 3600);
    if (unit == "n") return addSeconds(d, n * 60);
    if (unit == "s") return addSeconds(d, n);
    raiseRuntimeError(vberr::InvalidProcedureCall);
}

Date makeDate(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
              int32_t millisecond) {
    const double days = DateSerial(year, month, day);
    const double seconds =
        static_cast<double>(int64_t{hour} * 3600 + int64_t{minute} * 60 + second) + millisecond / 1000.0;
    return fromLinear(days + seconds / SecondsPerDay);
}

namespace {

// The local wall time of a count of microseconds since the Unix epoch (UTC). Counted in microseconds of
// 64 bits, every date from year 100 to 9999 fits with room to spare, where the system clock's nanoseconds
// would not.
Date localFromUnixMicros(int64_t micros) {
    const int64_t whole = floorDiv(micros, 1000000);
    const double fraction = static_cast<double>(micros - whole * 1000000) / 1e6;
    const auto t = static_cast<std::time_t>(whole);
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr) raiseRuntimeError(vberr::Overflow);
    const int64_t days = daysFromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    const double secondOfDay = tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec + fraction;
    return fromLinear(static_cast<double>(days) + secondOfDay / SecondsPerDay);
}

// Microseconds since the Unix epoch (UTC) of a local wall time.
int64_t unixMicrosOfLocal(Date local) {
    const DayAndTime dt = splitLinear(finiteLinear(local));
    const auto micros = static_cast<int64_t>(std::llround(dt.time * SecondsPerDay * 1e6));
    const calendar::CivilDate ymd = calendar::civilDate(dt.days);
    std::tm tm{};
    tm.tm_year = static_cast<int32_t>(ymd.year) - 1900;
    tm.tm_mon = ymd.month - 1;
    tm.tm_mday = ymd.day;
    tm.tm_sec = static_cast<int32_t>(micros / 1000000); // mktime normalises the seconds into h:m:s
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    return static_cast<int64_t>(t) * 1000000 + micros % 1000000;
}

} // namespace

Date fromTimePoint(std::chrono::system_clock::time_point tp) {
    return localFromUnixMicros(duration_cast<microseconds>(tp.time_since_epoch()).count());
}

std::chrono::system_clock::time_point toTimePoint(Date local) {
    return system_clock::time_point{duration_cast<system_clock::duration>(microseconds{unixMicrosOfLocal(local)})};
}

Date fromUnixSeconds(double unixSeconds) {
    return fromLinear(static_cast<double>(UnixEpochDay) + unixSeconds / SecondsPerDay);
}

double toUnixSeconds(Date utc) {
    return (finiteLinear(utc) - static_cast<double>(UnixEpochDay)) * SecondsPerDay;
}

// Both ways in microseconds of their own, never through the system clock's duration.
Date localToUtc(Date local) {
    return fromUnixSeconds(static_cast<double>(unixMicrosOfLocal(local)) / 1e6);
}

Date utcToLocal(Date utc) {
    return localFromUnixMicros(static_cast<int64_t>(std::llround(toUnixSeconds(utc) * 1e6)));
}

Date Now() {
    return fromTimePoint(system_clock::now());
}

} // namespace platform
