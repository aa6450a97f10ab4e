/*
 * Writes numbers, prices and time stamps into a caller's buffer and reads them back from text
 * fields. The writers return the end of what they wrote and add no terminating NUL, so a caller
 * can append the next field there. The readers answer true or false instead of raising, and
 * readTimestamp stores its value only after the range check has passed.
 */
#include "providers/tickfile/TickText.h"

#include "platform/DecimalText.h"
#include "platform/Error.h"
#include "platform/Variant.h"

#include <cmath>

namespace tapereel {

namespace {

// The range of automation dates that the calendar accepts: years 100 to 9999.
constexpr double minDate = -657434.0;
// Exclusive, because day 2958465 is 31 December 9999 and a time of day adds a fraction to it:
// 2958465.99 still passes, 2958466 does not.
constexpr double maxDateExclusive = 2958466.0;

std::string_view trimSpaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

} // namespace

char* writeDouble(char* out, double value) {
    return platform::writeGeneral(out, value);
}

// A NaN, an infinity or a magnitude from 1E+15 goes to the general form, since fixed notation
// would outgrow the buffer: 1E+300 alone has 301 digits. Below that limit the text needs at most a
// sign, 16 digits, a point and 15 decimals, 33 characters against the 48 of maxNumberText.
char* writePrice(char* out, double value, int32_t decimals) {
    if (decimals < 0) decimals = 0;
    if (decimals > 15) decimals = 15;
    if (!std::isfinite(value) || std::fabs(value) >= 1e15) return writeDouble(out, value);
    return platform::writeFixed(out, value, decimals);
}

char* writeLong(char* out, int64_t value) {
    return platform::writeWhole(out, value);
}

char* writeStamp14(char* out, platform::Date timestamp) {
    // The calendar date of the last day seen, so that a recording splits a date once a day.
    thread_local int64_t cachedDay = -1;
    // Each thread has its own cache. The starting day of -1 matches no day looked up below, as
    // that branch takes only timestamps from 0 up.
    thread_local int32_t cachedYear = 0, cachedMonth = 0, cachedDay_ = 0;
    int32_t fields[6];
    // Rounding comes before the split into day and time, so that a time just short of midnight
    // carries into the next date. Worked example: 39185.6588773148 gives second 56927 of day
    // 39185, written as 20070413154847.
    const double seconds = std::floor(timestamp * 86400.0 + 0.5); // as the calendar rounds
    // Negative timestamps take the other branch: an automation date before day 0 counts its time
    // of day by the size of the fraction, which the division below would get wrong. The upper
    // bound is tested after rounding, since rounding can reach it.
    if (timestamp >= 0 && seconds < 2958466.0 * 86400.0) {
        const auto total = static_cast<int64_t>(seconds);
        const int64_t day = total / 86400;
        const auto secondOfDay = static_cast<int32_t>(total % 86400);
        if (day != cachedDay) {
            const platform::DateParts p = platform::splitDate(static_cast<double>(day));
            cachedYear = p.year;
            cachedMonth = p.month;
            cachedDay_ = p.day;
            cachedDay = day;
        }
        fields[0] = cachedYear;
        fields[1] = cachedMonth;
        fields[2] = cachedDay_;
        fields[3] = secondOfDay / 3600;
        fields[4] = secondOfDay / 60 % 60;
        fields[5] = secondOfDay % 60;
    } else {
        const platform::DateParts p = platform::splitDate(timestamp);
        fields[0] = p.year;
        fields[1] = p.month;
        fields[2] = p.day;
        fields[3] = p.hour;
        fields[4] = p.minute;
        fields[5] = p.second;
    }
    // Year: four digits.
    out[0] = static_cast<char>('0' + fields[0] / 1000);
    out[1] = static_cast<char>('0' + fields[0] / 100 % 10);
    out[2] = static_cast<char>('0' + fields[0] / 10 % 10);
    out[3] = static_cast<char>('0' + fields[0] % 10);
    out += 4;
    for (int i = 1; i < 6; ++i) {
        *out++ = static_cast<char>('0' + fields[i] / 10);
        *out++ = static_cast<char>('0' + fields[i] % 10);
    }
    return out;
}

std::string fileStamp(platform::Date timestamp) {
    // Only the 14 digits are written and no NUL, so both parts are copied by explicit length.
    char buf[16];
    writeStamp14(buf, timestamp);
    std::string s(buf, 8);
    s += '-';
    s.append(buf + 8, 6);
    return s;
}

bool readDouble(std::string_view text, double& value) {
    return platform::tryReadDecimal(text, value);
}

bool readLong(std::string_view text, int32_t& value) {
    return platform::tryReadWhole(text, value);
}

bool readTimestamp(std::string_view text, platform::Date& value) {
    double d = 0;
    // A plain decimal number: digits with at most one point and an optional minus sign.
    bool plain = platform::tryReadPlainDecimal(text, d);
    // Second try for a number the quick reader refused. A letter, colon, space or inner minus, as
    // in "2007-04-13", rules a number out and leaves the text to the date conversion.
    if (!plain) {
        plain = !text.empty();
        for (size_t i = 0; i < text.size() && plain; ++i) {
            const char c = text[i];
            plain = (c >= '0' && c <= '9') || c == '.' || (c == '-' && i == 0);
        }
        plain = plain && readDouble(text, d);
    }
    if (plain) {
        if (d < minDate || d >= maxDateExclusive) return false;
        value = d;
        return true;
    }
    // The conversion raises on text it cannot read; that is an ordinary answer here, so it becomes
    // false and value keeps its old content.
    try {
        d = platform::CDate(platform::Variant(std::string(trimSpaces(text))));
    } catch (const platform::Error&) {
        return false;
    }
    if (d < minDate || d >= maxDateExclusive) return false;
    value = d;
    return true;
}

} // namespace tapereel
