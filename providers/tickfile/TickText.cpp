#include "providers/tickfile/TickText.h"

#include "platform/Error.h"
#include "platform/Variant.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace tapereel {

namespace {

// The range of automation dates that the calendar accepts: years 100 to 9999.
constexpr double minDate = -657434.0;
constexpr double maxDateExclusive = 2958466.0;

std::string_view trimSpaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// The 15 significant digits of |value| (trailing zeros dropped, at least one digit) and the decimal
// exponent of the first: |value| = 0.d1d2... x 10^(exponent + 1).
struct Digits {
    char d[20];
    int count = 0;
    int exponent = 0;
};

Digits significantDigits(double magnitude) {
    Digits g;
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 14);
    const char* p = buf;
    for (; p < r.ptr && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') g.d[g.count++] = *p;
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), r.ptr, g.exponent);
    while (g.count > 1 && g.d[g.count - 1] == '0')
        --g.count;
    return g;
}

char* writeDigits(char* out, const char* digits, int count) {
    std::memcpy(out, digits, static_cast<size_t>(count));
    return out + count;
}

} // namespace

char* writeDouble(char* out, double value) {
    if (value == 0) {
        *out++ = '0';
        return out;
    }
    if (!std::isfinite(value)) {
        const std::string text = platform::CStr(value);
        return writeDigits(out, text.data(), static_cast<int>(text.size()));
    }
    const double magnitude = std::fabs(value);
    if (magnitude >= 1 && magnitude < 1e9) {
        // Timestamps and prices: the 15 digits as one whole number, when the product cannot have been
        // rounded across a half (the bound is the product's own rounding error).
        static constexpr double powers[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6, 1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14};
        int wholeDigits = 1;
        while (wholeDigits < 9 && magnitude >= powers[wholeDigits])
            ++wholeDigits;
        const int fractionDigits = 15 - wholeDigits;
        const double scaled = magnitude * powers[fractionDigits];
        const double below = std::floor(scaled);
        if (std::fabs(scaled - below - 0.5) > scaled * 2.5e-16 + 1e-6) {
            const auto units = static_cast<int64_t>(scaled - below > 0.5 ? below + 1 : below);
            if (units < 1000000000000000LL) {
                char digits[24];
                std::to_chars(digits, digits + sizeof digits, units);
                if (value < 0) *out++ = '-';
                out = writeDigits(out, digits, wholeDigits);
                int last = 15;
                while (last > wholeDigits && digits[last - 1] == '0')
                    --last;
                if (last > wholeDigits) {
                    *out++ = '.';
                    out = writeDigits(out, digits + wholeDigits, last - wholeDigits);
                }
                return out;
            }
        }
    }
    if (magnitude < 1e-4 || magnitude >= 1e15) {
        const std::string text = platform::CStr(value);
        return writeDigits(out, text.data(), static_cast<int>(text.size()));
    }
    const Digits g = significantDigits(magnitude);
    if (value < 0) *out++ = '-';
    if (g.exponent < 0) {
        *out++ = '0';
        *out++ = '.';
        for (int i = -1; i > g.exponent; --i)
            *out++ = '0';
        return writeDigits(out, g.d, g.count);
    }
    const int whole = g.exponent + 1;
    if (g.count <= whole) {
        out = writeDigits(out, g.d, g.count);
        for (int i = g.count; i < whole; ++i)
            *out++ = '0';
        return out;
    }
    out = writeDigits(out, g.d, whole);
    *out++ = '.';
    return writeDigits(out, g.d + whole, g.count - whole);
}

char* writePrice(char* out, double value, int32_t decimals) {
    if (decimals < 0) decimals = 0;
    if (decimals > 15) decimals = 15;
    if (!std::isfinite(value) || std::fabs(value) >= 1e15) return writeDouble(out, value);

    // The usual price: a few whole ticks, far from a half at the last place kept. Taking the value to 15
    // digits first moves it by less than 1E-07 of a unit of that place, so plain rounding gives the same.
    static constexpr double powers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    if (decimals <= 9) {
        const double scaled = std::fabs(value) * powers[decimals];
        if (scaled < 1e8) {
            const double whole = std::floor(scaled);
            const double fraction = scaled - whole;
            if (std::fabs(fraction - 0.5) > 2e-7) {
                const auto units = static_cast<int64_t>(fraction > 0.5 ? whole + 1 : whole);
                if (value < 0 && units != 0) *out++ = '-';
                char digits[24];
                char* end = std::to_chars(digits, digits + sizeof digits, units).ptr;
                int count = static_cast<int>(end - digits);
                if (count <= decimals) {
                    *out++ = '0';
                    if (decimals > 0) {
                        *out++ = '.';
                        for (int i = count; i < decimals; ++i)
                            *out++ = '0';
                        out = writeDigits(out, digits, count);
                    }
                    return out;
                }
                out = writeDigits(out, digits, count - decimals);
                if (decimals > 0) {
                    *out++ = '.';
                    out = writeDigits(out, digits + count - decimals, decimals);
                }
                return out;
            }
        }
    }

    // Digits of the value at 15 significant places, then rounded at the wanted place on those digits.
    char digits[40] = {};
    int count = 0; // digits[0..count) with the point after `point` digits (point may be <= 0)
    int point = 0;
    if (value != 0) {
        const Digits g = significantDigits(std::fabs(value));
        std::memcpy(digits, g.d, static_cast<size_t>(g.count));
        count = g.count;
        point = g.exponent + 1;
    }
    // Keep `point + decimals` digits; round on the next one.
    const int keep = point + decimals;
    bool roundUp = false;
    if (keep < count) {
        roundUp = keep >= 0 && digits[keep] >= '5';
        count = keep < 0 ? 0 : keep;
    }
    if (roundUp) {
        int i = count - 1;
        for (; i >= 0 && digits[i] == '9'; --i)
            digits[i] = '0';
        if (i >= 0) {
            ++digits[i];
        } else {
            std::memmove(digits + 1, digits, static_cast<size_t>(count));
            digits[0] = '1';
            ++count;
            ++point;
        }
    }
    // Pad to `point + decimals` digits so that every wanted place exists.
    bool nonZero = false;
    for (int i = 0; i < count; ++i)
        nonZero = nonZero || digits[i] != '0';
    if (value < 0 && nonZero) *out++ = '-';
    auto digitAt = [&](int index) { return index >= 0 && index < count ? digits[index] : '0'; };
    if (point <= 0) {
        *out++ = '0';
    } else {
        for (int i = 0; i < point; ++i)
            *out++ = digitAt(i);
    }
    if (decimals > 0) {
        *out++ = '.';
        for (int i = 0; i < decimals; ++i)
            *out++ = digitAt(point + i);
    }
    return out;
}

char* writeLong(char* out, int64_t value) {
    return std::to_chars(out, out + 24, value).ptr;
}

char* writeStamp14(char* out, platform::Date timestamp) {
    // The calendar date of the last day seen, so that a recording splits a date once a day.
    thread_local int64_t cachedDay = -1;
    thread_local int32_t cachedYear = 0, cachedMonth = 0, cachedDay_ = 0;
    int32_t fields[6];
    const double seconds = std::floor(timestamp * 86400.0 + 0.5); // as the calendar rounds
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
    char buf[16];
    writeStamp14(buf, timestamp);
    std::string s(buf, 8);
    s += '-';
    s.append(buf + 8, 6);
    return s;
}

namespace {

// "-ddd.ddd" with at most 15 digits: the digits as a whole number, exact, over a power of ten, exact, is
// the correctly rounded value of the text, as the full conversion would give it. False for any other form.
bool readPlainDecimal(std::string_view text, double& value) {
    static constexpr double powers[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* p = text.data();
    const char* end = p + text.size();
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    int64_t mantissa = 0;
    int digits = 0;
    int fraction = -1; // digits after the point; -1 before it
    for (; p < end; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            mantissa = mantissa * 10 + (c - '0');
            if (++digits > 15) return false;
            if (fraction >= 0) ++fraction;
        } else if (c == '.' && fraction < 0) {
            fraction = 0;
        } else {
            return false;
        }
    }
    if (digits == 0) return false;
    const double v = static_cast<double>(mantissa) / powers[fraction < 0 ? 0 : fraction];
    value = negative ? -v : v;
    return true;
}

} // namespace

bool readDouble(std::string_view text, double& value) {
    if (readPlainDecimal(text, value)) return true;
    const char* first = text.data();
    const char* last = first + text.size();
    auto r = std::from_chars(first, last, value, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != last) {
        // The slow path: blanks around the number, a leading plus sign.
        text = trimSpaces(text);
        if (!text.empty() && text.front() == '+') text.remove_prefix(1);
        if (text.empty() || text.front() == '+' || text.front() == ' ') return false;
        first = text.data();
        last = first + text.size();
        r = std::from_chars(first, last, value, std::chars_format::general);
        if (r.ec != std::errc() || r.ptr != last) return false;
    }
    return std::isfinite(value);
}

bool readLong(std::string_view text, int32_t& value) {
    if (!text.empty() && text.size() <= 9) {
        // Up to nine digits cannot overflow.
        const char* p = text.data();
        const char* end = p + text.size();
        const bool negative = *p == '-';
        if (negative) ++p;
        int32_t n = 0;
        bool ok = p < end;
        for (; p < end && ok; ++p) {
            ok = *p >= '0' && *p <= '9';
            n = n * 10 + (*p - '0');
        }
        if (ok) {
            value = negative ? -n : n;
            return true;
        }
    }
    const char* first = text.data();
    const char* last = first + text.size();
    const auto r = std::from_chars(first, last, value);
    if (r.ec == std::errc() && r.ptr == last) return true;
    double d = 0;
    if (!readDouble(text, d)) return false;
    const double rounded = std::nearbyint(d); // the default rounding mode: halves to even
    if (rounded < -2147483648.0 || rounded > 2147483647.0) return false;
    value = static_cast<int32_t>(rounded);
    return true;
}

bool readTimestamp(std::string_view text, platform::Date& value) {
    double d = 0;
    // A plain decimal number: digits with at most one point and an optional minus sign.
    bool plain = readPlainDecimal(text, d);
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
