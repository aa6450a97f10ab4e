// Automation dates: a double counting days since 1899-12-30, its fraction the time of day. For dates
// before the epoch the integer part counts days back and the fraction still runs forward from midnight
// (-1.25 is 1899-12-29 06:00), as the automation rules have it. Helpers follow the VB runtime; the
// calendar itself is platform/Calendar.h.
#pragma once
#include <chrono>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace platform {

// A date is its own type so that a Variant made from one holds a Date, never a Double by accident. It
// converts to and from a double of days both ways, so date arithmetic reads as it does on numbers (its
// result is a number of days, which becomes a Date again where a Date is expected). Like a double it is
// a trivial type with its one member public: `Date d;` is uninitialised, `Date d{}` is 0, and its bytes
// may be copied (memcpy) like a double's.
class Date {
public:
    Date() noexcept = default;
    constexpr Date(double value) noexcept : days(value) {}      // NOLINT(google-explicit-constructor)
    constexpr operator double() const noexcept { return days; } // NOLINT(google-explicit-constructor)

    constexpr Date& operator+=(double value) noexcept {
        days += value;
        return *this;
    }
    constexpr Date& operator-=(double value) noexcept {
        days -= value;
        return *this;
    }

    double days; // since 1899-12-30, the fraction the time of day
};

static_assert(std::is_trivial_v<Date> && sizeof(Date) == sizeof(double));

enum VbDayOfWeek : int32_t {
    vbUseSystemDayOfWeek = 0, // taken as Sunday: the system never depends on the machine's settings
    vbSunday = 1,
    vbMonday = 2,
    vbTuesday = 3,
    vbWednesday = 4,
    vbThursday = 5,
    vbFriday = 6,
    vbSaturday = 7,
};

// Months and days outside their range roll over (DateSerial(2026, 13, 1) is 2027-01-01, day 0 is the
// last day of the month before). Years 0 to 29 mean 2000 to 2029, 30 to 99 mean 1930 to 1999.
// Raises 5 for a result outside years 100 to 9999.
Date DateSerial(int32_t year, int32_t month, int32_t day);
// Hours, minutes and seconds outside their range roll over; the result may exceed one day. It is the
// length of time since midnight, so a negative total gives a negative value meant to be added to a date.
Date TimeSerial(int32_t hour, int32_t minute, int32_t second);

int32_t Year(Date d);
int32_t Month(Date d);
int32_t Day(Date d);
int32_t Hour(Date d);
int32_t Minute(Date d);
int32_t Second(Date d); // rounded to the nearest second, as VB does
// 1 to 7, counted from firstDayOfWeek (Sunday = 1 by default).
int32_t Weekday(Date d, int32_t firstDayOfWeek = vbSunday);

// The date part (days) and the time part (a fraction of a day, always >= 0) of an automation date.
Date DatePart(Date d);
double TimePart(Date d);

// Int rounds towards minus infinity, Fix towards zero.
double Int(double x);
double Fix(double x);

// Adds `number` intervals: "yyyy" years, "q" quarters, "m" months, "y"/"d"/"w" days, "ww" weeks, "h" hours,
// "n" minutes, "s" seconds (in any letter case). Only whole intervals are added: the fraction of `number`
// is dropped. Adding months keeps the day, clamped to the last day of the new month, and the time of day.
// Raises 5 for an unknown interval or a result outside years 100 to 9999.
Date DateAdd(std::string_view interval, double number, Date d);

// Conversions with the system clock and the machine's zone. A time point of the system clock counts
// nanoseconds, so it holds only the years 1678 to 2262; the conversions between local time and UTC take
// every date of the years 100 to 9999.
Date fromTimePoint(std::chrono::system_clock::time_point tp);  // to local wall time
std::chrono::system_clock::time_point toTimePoint(Date local); // from local wall time
Date localToUtc(Date local);
Date utcToLocal(Date utc);
// Unix seconds (UTC) <-> UTC automation dates.
Date fromUnixSeconds(double unixSeconds);
double toUnixSeconds(Date utc);

// The current local time with a sub-second part, from one reading of the system clock.
Date Now();

// The calendar fields of a date rounded to the nearest second, in one pass (for formatters).
struct DateParts {
    int32_t year, month, day, hour, minute, second;
    int32_t weekday;   // Sunday = 1
    int32_t dayOfYear; // 1 January = 1
    int64_t days;      // whole days since 1899-12-30 of the rounded date, counted forwards
    int32_t secondOfDay;
};
// Raises 6 for a value outside years 100 to 9999 (or not a number).
DateParts splitDate(Date d);

// Encodes year..millisecond exactly as a date (no range checks beyond DateSerial's).
Date makeDate(int32_t year, int32_t month, int32_t day, int32_t hour = 0, int32_t minute = 0, int32_t second = 0,
              int32_t millisecond = 0);

} // namespace platform
