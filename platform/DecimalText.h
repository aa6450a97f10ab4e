// Numbers as decimal text and back: the one place where a Double becomes digits and digits become a
// Double. The runtime's general form of a Double (CStr), a price at a number of decimals (the form of the
// pattern "0.00"), whole numbers, and a strict decimal read. Writers write into a caller's buffer and
// return the end of the text; neither they nor the reads allocate, so the tick paths use them directly.
// Always the C locale's text ("." the decimal point), whatever the process's locale.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

// Room for any text of writeGeneral or writeWhole.
inline constexpr size_t maxGeneralText = 32;
// The most decimals writeFixed writes, and room for any text of it: a sign, the 309 whole digits of the
// largest Double, the point and the decimals.
inline constexpr int32_t maxFixedDecimals = 15;
inline constexpr size_t maxFixedText = 1 + 309 + 1 + maxFixedDecimals;

// A magnitude as decimal digits: 0.d1d2...dn x 10^point, the first digit not 0; no digits for zero.
struct DecimalDigits {
    char digits[24];
    int32_t count = 0;
    int32_t point = 0;

    // The digit at a place counted from the first (0); '0' at any place outside the digits.
    char at(int32_t index) const noexcept { return index >= 0 && index < count ? digits[index] : '0'; }
    bool isZero() const noexcept;
    // Keeps the places down to `decimals` after the point, rounding the rest half away from zero.
    void roundAt(int32_t decimals) noexcept;
};

// |value| to 15 significant digits, correctly rounded and without trailing zeros: the digits the runtime
// sees of a Double before it writes or formats it. The value must be finite.
DecimalDigits decimalDigits(double value) noexcept;
// units / 10^scale exactly, without trailing zeros (a Currency is its scaled value at scale 4).
DecimalDigits decimalDigits(uint64_t units, int32_t scale) noexcept;

// The general form: up to 15 significant digits without trailing zeros, plain from 1E-04 to below 1E+15
// ("0.0001", "-3", "39185.6588773148") and in exponent form outside ("1E-05", "1.5E+20"); "NaN",
// "Infinity" and "-Infinity" for the values that are not finite; "0" for either zero.
char* writeGeneral(char* out, double value) noexcept;
// A price at `decimals` places (taken to 0 ... maxFixedDecimals): the value to 15 significant digits,
// rounded half away from zero, with at least one digit before the point and a minus sign only when a
// digit is not 0, as the pattern "0.000" formats it; every whole digit of a large value. A value that is
// not finite in the general form.
char* writeFixed(char* out, double value, int32_t decimals) noexcept;
char* writeWhole(char* out, int64_t value) noexcept;

// A strict decimal number: an optional sign, digits with an optional "." fraction (".5" and "5." too) and
// an optional exponent ("e" or "E", an optional sign, digits), spaces around it allowed. Nothing else is a
// number: not "inf" or "nan", no hexadecimal, no "," and not the runtime's "D" exponent. Other text, the
// empty text included, raises 13 "Type mismatch" and a number beyond the range of a Double raises
// 6 "Overflow", both with the caller's source; a number too small for a Double reads as 0.
double readDecimal(std::string_view text, const char* source = "");
// The same without raising, for readers that skip what they cannot read: false where readDecimal raises,
// and also for a number too small for a Double, so that a text that reads gives its own value.
bool tryReadDecimal(std::string_view text, double& value) noexcept;
// Only a plain decimal of at most 15 digits ("-1452.25", "39185.6588773148"), nothing around it: the tick
// files' usual field, read in one pass. False for any other text, which tryReadDecimal may still read.
bool tryReadPlainDecimal(std::string_view text, double& value) noexcept;
// A whole number in the range of a Long, read as tryReadDecimal reads it; a fraction is rounded half to
// even, as CLng converts. False for any other text.
bool tryReadWhole(std::string_view text, int32_t& value) noexcept;

} // namespace platform
