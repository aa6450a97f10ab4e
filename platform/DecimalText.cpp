#include "platform/DecimalText.h"

#include "platform/DecimalTextInternal.h"
#include "platform/Error.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <system_error>

namespace platform {

namespace {

constexpr double powersOfTen[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

char* copy(char* out, const char* text, size_t n) {
    std::memcpy(out, text, n);
    return out + n;
}

void dropTrailingZeros(DecimalDigits& d) {
    while (d.count > 0 && d.digits[d.count - 1] == '0')
        --d.count;
}

// The 15 digits of 1 <= magnitude < 1E+09 as one whole number, trailing zeros and all, when the product
// that makes it cannot have been rounded across a half (the bound is the product's own rounding error).
// Timestamps and prices take this way.
[[gnu::always_inline]] inline bool fifteenDigits(double magnitude, DecimalDigits& d) {
    int32_t whole = 1;
    while (whole < 9 && magnitude >= powersOfTen[whole])
        ++whole;
    const double scaled = magnitude * powersOfTen[15 - whole];
    const double below = std::floor(scaled);
    if (std::fabs(scaled - below - 0.5) <= scaled * 2.5e-16 + 1e-6) return false;
    const auto units = static_cast<int64_t>(scaled - below > 0.5 ? below + 1 : below);
    if (units >= 1000000000000000LL) return false; // rounded up to one digit more
    std::to_chars(d.digits, d.digits + sizeof d.digits, units);
    d.count = 15;
    d.point = whole;
    return true;
}

// The one-pass read of tryReadPlainDecimal, inlined where the strict reads try it first.
// Eight digits at p read at once (little-endian lanes, the first character in the lowest byte), or false
// when any of the eight is no digit.
[[gnu::always_inline]] inline bool eightDigits(const char* p, uint64_t& value) noexcept {
    uint64_t v = 0;
    std::memcpy(&v, p, 8);
    if (((v & 0xF0F0F0F0F0F0F0F0) | (((v + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) >> 4)) != 0x3333333333333333)
        return false;
    v -= 0x3030303030303030;
    v = v * 10 + (v >> 8); // pairs of digits
    v = (((v & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
         (((v >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
        32;
    value = v;
    return true;
}

[[gnu::always_inline]] inline bool plainDecimal(std::string_view text, double& value) noexcept {
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    // The whole digits, then the fraction's: two tight loops, as a tick file's timestamps and prices are
    // read on every line.
    uint64_t mantissa = 0; // wraps harmlessly on a text too long to be read here
    const char* const wholeStart = p;
    for (uint64_t eight = 0; end - p >= 8 && eightDigits(p, eight); p += 8)
        mantissa = mantissa * 100000000 + eight;
    for (; p < end; ++p) {
        const auto d = static_cast<unsigned>(*p - '0');
        if (d > 9) break;
        mantissa = mantissa * 10 + d;
    }
    int digits = static_cast<int>(p - wholeStart);
    int fraction = 0;
    if (p < end) {
        if (*p != '.') return false;
        const char* const fractionStart = ++p;
        for (uint64_t eight = 0; end - p >= 8 && eightDigits(p, eight); p += 8)
            mantissa = mantissa * 100000000 + eight;
        for (; p < end; ++p) {
            const auto d = static_cast<unsigned>(*p - '0');
            if (d > 9) return false;
            mantissa = mantissa * 10 + d;
        }
        fraction = static_cast<int>(p - fractionStart);
        digits += fraction;
    }
    // More than 15 digits may not be exact in a double (nor the mantissa in 64 bits): another reader's.
    if (digits == 0 || digits > 15) return false;
    const double v = static_cast<double>(static_cast<int64_t>(mantissa)) / powersOfTen[fraction];
    value = negative ? -v : v;
    return true;
}

char* writeExponent(char* out, int32_t exponent) {
    *out++ = 'E';
    *out++ = exponent < 0 ? '-' : '+';
    const int32_t e = exponent < 0 ? -exponent : exponent;
    if (e < 10) *out++ = '0';
    return std::to_chars(out, out + 4, e).ptr;
}

} // namespace

bool DecimalDigits::isZero() const noexcept {
    for (int32_t i = 0; i < count; ++i)
        if (digits[i] != '0') return false;
    return true;
}

void DecimalDigits::roundAt(int32_t decimals) noexcept {
    const int32_t keep = point + decimals;
    if (keep >= count) return;
    if (keep < 0) {
        count = 0;
        return;
    }
    const bool up = digits[keep] >= '5';
    count = keep;
    if (!up) return;
    int32_t i = keep - 1;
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

DecimalDigits decimalDigits(double value) noexcept {
    DecimalDigits d;
    const double magnitude = std::fabs(value);
    if (magnitude == 0) return d;
    if (magnitude >= 1 && magnitude < 1e9 && fifteenDigits(magnitude, d)) {
        dropTrailingZeros(d);
        return d;
    }
    char buf[32]; // d.dddddddddddddde+ddd
    const auto r = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 14);
    const char* p = buf;
    for (; p < r.ptr && *p != 'e'; ++p)
        if (isDigit(*p)) d.digits[d.count++] = *p;
    int32_t exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), r.ptr, exponent);
    d.point = exponent + 1;
    dropTrailingZeros(d);
    return d;
}

DecimalDigits decimalDigits(uint64_t units, int32_t scale) noexcept {
    DecimalDigits d;
    if (units == 0) return d;
    d.count = static_cast<int32_t>(std::to_chars(d.digits, d.digits + sizeof d.digits, units).ptr - d.digits);
    d.point = d.count - scale;
    dropTrailingZeros(d);
    return d;
}

char* writeGeneral(char* out, double value) noexcept {
    if (const double magnitude = std::fabs(value); magnitude >= 1 && magnitude < 1e9) {
        // A timestamp or a price: only the fraction's trailing zeros are looked at.
        DecimalDigits d;
        if (fifteenDigits(magnitude, d)) {
            if (value < 0) *out++ = '-';
            out = copy(out, d.digits, static_cast<size_t>(d.point));
            int32_t last = 15;
            while (last > d.point && d.digits[last - 1] == '0')
                --last;
            if (last == d.point) return out;
            *out++ = '.';
            return copy(out, d.digits + d.point, static_cast<size_t>(last - d.point));
        }
    }
    if (std::isnan(value)) return copy(out, "NaN", 3);
    if (std::isinf(value)) return value < 0 ? copy(out, "-Infinity", 9) : copy(out, "Infinity", 8);
    if (value == 0) {
        *out++ = '0';
        return out;
    }
    const DecimalDigits d = decimalDigits(value);
    if (value < 0) *out++ = '-';
    const int32_t exponent = d.point - 1;
    if (exponent < -4 || exponent >= 15) {
        *out++ = d.digits[0];
        if (d.count > 1) {
            *out++ = '.';
            out = copy(out, d.digits + 1, static_cast<size_t>(d.count - 1));
        }
        return writeExponent(out, exponent);
    }
    if (d.point <= 0) {
        *out++ = '0';
        *out++ = '.';
        for (int32_t i = d.point; i < 0; ++i)
            *out++ = '0';
        return copy(out, d.digits, static_cast<size_t>(d.count));
    }
    if (d.count <= d.point) {
        out = copy(out, d.digits, static_cast<size_t>(d.count));
        for (int32_t i = d.count; i < d.point; ++i)
            *out++ = '0';
        return out;
    }
    out = copy(out, d.digits, static_cast<size_t>(d.point));
    *out++ = '.';
    return copy(out, d.digits + d.point, static_cast<size_t>(d.count - d.point));
}

char* writeFixed(char* out, double value, int32_t decimals) noexcept {
    if (!std::isfinite(value)) return writeGeneral(out, value);
    decimals = decimals < 0 ? 0 : decimals > maxFixedDecimals ? maxFixedDecimals : decimals;

    // The usual price: a few whole ticks, far from a half at the last place kept. Taking the value to 15
    // digits first moves it by less than 1E-07 of a unit of that place, so plain rounding gives the same.
    if (decimals <= 9) {
        const double scaled = std::fabs(value) * powersOfTen[decimals];
        const double whole = std::floor(scaled);
        const double fraction = scaled - whole;
        if (scaled < 1e8 && std::fabs(fraction - 0.5) > 2e-7) {
            // Below 1E+08 units the whole and the decimals are 32-bit numbers, written straight out.
            static constexpr uint32_t scales[] = {1,      10,      100,      1000,      10000,
                                                  100000, 1000000, 10000000, 100000000, 1000000000};
            const auto units = static_cast<uint32_t>(fraction > 0.5 ? whole + 1 : whole);
            const uint32_t wholePart = units / scales[decimals];
            uint32_t decimalPart = units - wholePart * scales[decimals];
            if (value < 0 && units != 0) *out++ = '-';
            out = std::to_chars(out, out + 10, wholePart).ptr;
            if (decimals == 0) return out;
            *out++ = '.';
            for (int32_t i = decimals - 1; i >= 0; --i, decimalPart /= 10)
                out[i] = static_cast<char>('0' + decimalPart % 10);
            return out + decimals;
        }
    }

    // The digits of the value at 15 significant places, rounded at the wanted place on those digits.
    DecimalDigits d = decimalDigits(value);
    d.roundAt(decimals);
    if (value < 0 && !d.isZero()) *out++ = '-';
    if (d.point <= 0) {
        *out++ = '0';
    } else {
        for (int32_t i = 0; i < d.point; ++i)
            *out++ = d.at(i);
    }
    if (decimals == 0) return out;
    *out++ = '.';
    for (int32_t i = 0; i < decimals; ++i)
        *out++ = d.at(d.point + i);
    return out;
}

char* writeWhole(char* out, int64_t value) noexcept {
    return std::to_chars(out, out + 20, value).ptr;
}

namespace detail {

size_t scanDecimal(std::string_view s, bool runtimeExponent, DecimalParts& parts) noexcept {
    // Locals, not the parts, in the loops: a store through a char pointer could alias them.
    const char* const begin = s.data();
    const char* const end = begin + s.size();
    const char* p = begin;
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '+' || *p == '-')) ++p;
    uint64_t mantissa = 0; // wraps for many digits, when it is not used
    const char* const integer = p;
    for (; p < end && isDigit(*p); ++p)
        mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
    const size_t integerLength = static_cast<size_t>(p - integer);
    const char* fraction = p;
    if (p < end && *p == '.') {
        fraction = ++p;
        for (; p < end && isDigit(*p); ++p)
            mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
    }
    const size_t fractionLength = static_cast<size_t>(p - fraction);
    if (integerLength + fractionLength == 0) return 0;

    parts.negative = negative;
    parts.exponentLetter = false;
    parts.exponent = 0;
    parts.integer = std::string_view(integer, integerLength);
    parts.fraction = std::string_view(fraction, fractionLength);
    parts.mantissa = mantissa;
    parts.digitCount = integerLength + fractionLength;
    if (p < end && (*p == 'e' || *p == 'E' || (runtimeExponent && (*p == 'd' || *p == 'D')))) {
        const char* q = p + 1;
        const bool negativeExponent = q < end && *q == '-';
        if (q < end && (*q == '+' || *q == '-')) ++q;
        const char* const digits = q;
        int64_t e = 0;
        for (; q < end && isDigit(*q); ++q)
            e = std::min<int64_t>(e * 10 + (*q - '0'), 1000000);
        if (q > digits) {
            parts.exponentLetter = true;
            parts.exponent = negativeExponent ? -e : e;
            return static_cast<size_t>(q - begin);
        }
    }
    return static_cast<size_t>(p - begin);
}

namespace {

// A number of at most 15 digits without an exponent: the digits, exact, over a power of ten, exact, are
// the correctly rounded value of the text.
bool plainValue(const DecimalParts& parts, double& value) noexcept {
    if (parts.exponentLetter || parts.digitCount > 15) return false;
    const double v = static_cast<double>(static_cast<int64_t>(parts.mantissa)) / powersOfTen[parts.fraction.size()];
    value = parts.negative ? -v : v;
    return true;
}

DecimalRead convertedValue(std::string_view number, const DecimalParts& parts, double& value) {
    if (!number.empty() && number.front() == '+') number.remove_prefix(1); // from_chars takes no plus sign
    std::string copied; // only for the runtime's exponent letter, which from_chars does not know
    const size_t letter = parts.exponentLetter ? number.find_first_of("dD") : std::string_view::npos;
    if (letter != std::string_view::npos) {
        copied.assign(number);
        copied[letter] = 'e';
        number = copied;
    }
    double v = 0;
    const auto r = std::from_chars(number.data(), number.data() + number.size(), v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Out of range either way: beyond a Double when the first significant digit stands at or above
        // the units place, else too small for one ("999...9e-1" is large, "0.000...01e5" small).
        int64_t magnitude = INT64_MIN / 2;
        if (const size_t first = parts.integer.find_first_not_of('0'); first != std::string_view::npos)
            magnitude = static_cast<int64_t>(parts.integer.size() - first) + parts.exponent;
        else if (const size_t f = parts.fraction.find_first_not_of('0'); f != std::string_view::npos)
            magnitude = -static_cast<int64_t>(f) + parts.exponent;
        value = parts.negative ? -0.0 : 0.0;
        return magnitude > 0 ? DecimalRead::Overflow : DecimalRead::Underflow;
    }
    value = v;
    return DecimalRead::Read;
}

} // namespace

DecimalRead decimalValue(std::string_view number, const DecimalParts& parts, double& value) {
    return plainValue(parts, value) ? DecimalRead::Read : convertedValue(number, parts, value);
}

namespace {

// Any text but a short plain decimal, kept out of line so that the usual field takes no more than its loop.
[[gnu::noinline]] DecimalRead parseOtherDecimal(std::string_view text, double& value) noexcept {
    // Most other numbers read whole as they stand; from_chars takes nothing outside the strict form but
    // "inf" and "nan", which have no finite value.
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    if (r.ec == std::errc() && r.ptr == text.data() + text.size() && std::isfinite(v)) {
        value = v;
        return DecimalRead::Read;
    }
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    DecimalParts parts;
    if (text.empty() || scanDecimal(text, false, parts) != text.size()) return DecimalRead::NotANumber;
    if (plainValue(parts, value)) return DecimalRead::Read;
    return convertedValue(text, parts, value); // without a "D" exponent nothing is copied
}

} // namespace

DecimalRead parseDecimal(std::string_view text, double& value) noexcept {
    return plainDecimal(text, value) ? DecimalRead::Read : parseOtherDecimal(text, value);
}

int radixDigit(char c, int radix) noexcept {
    int d = -1;
    if (isDigit(c))
        d = c - '0';
    else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
    return d < radix ? d : -1;
}

bool radixValue(std::string_view digits, int radix, int32_t& value) noexcept {
    uint64_t v = 0;
    for (char c : digits) {
        v = v * static_cast<uint64_t>(radix) + static_cast<uint64_t>(radixDigit(c, radix));
        if (v > 0xFFFFFFFFu) return false;
    }
    const bool shortForm = radix == 16 ? digits.size() <= 4 : v <= 0xFFFF;
    value = shortForm && v <= 0xFFFF ? int32_t{static_cast<int16_t>(static_cast<uint16_t>(v))}
                                     : static_cast<int32_t>(static_cast<uint32_t>(v));
    return true;
}

} // namespace detail

double readDecimal(std::string_view text, const char* source) {
    double value = 0;
    switch (detail::parseDecimal(text, value)) {
    case detail::DecimalRead::NotANumber:
        raiseRuntimeError(vberr::TypeMismatch, source);
    case detail::DecimalRead::Overflow:
        raiseRuntimeError(vberr::Overflow, source);
    default:
        return value;
    }
}

bool tryReadPlainDecimal(std::string_view text, double& value) noexcept {
    return plainDecimal(text, value);
}

bool tryReadDecimal(std::string_view text, double& value) noexcept {
    if (plainDecimal(text, value)) return true;
    double v = 0;
    if (detail::parseOtherDecimal(text, v) != detail::DecimalRead::Read) return false;
    value = v;
    return true;
}

bool tryReadWhole(std::string_view text, int32_t& value) noexcept {
    if (!text.empty() && text.size() <= 9) {
        // Up to nine digits cannot overflow.
        const char* p = text.data();
        const char* end = p + text.size();
        const bool negative = *p == '-';
        if (negative) ++p;
        int32_t n = 0;
        bool ok = p < end;
        for (; p < end && ok; ++p) {
            ok = isDigit(*p);
            n = n * 10 + (*p - '0');
        }
        if (ok) {
            value = negative ? -n : n;
            return true;
        }
    }
    const char* first = text.data();
    const char* last = first + text.size();
    if (const auto r = std::from_chars(first, last, value); r.ec == std::errc() && r.ptr == last) return true;
    double d = 0;
    if (!tryReadDecimal(text, d)) return false;
    const double rounded = std::nearbyint(d); // the default rounding mode: halves to even
    if (rounded < -2147483648.0 || rounded > 2147483647.0) return false;
    value = static_cast<int32_t>(rounded);
    return true;
}

} // namespace platform
