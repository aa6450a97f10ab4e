// The utilities layer's text forms of numbers and timestamps, for wire fields and file names: a double
// as text and back, and a timestamp in a date pattern. Always in the C locale, "." the decimal point on
// every machine. Stateless; callable from any thread.
#pragma once
#include "platform/Date.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// Up to 15 significant digits, no trailing zeros, "." as the decimal point ("1.5", "0.1", "-3", "1E+20").
// Read back by doubleFromString it gives the same number to 15 digits. A value that is not finite has no
// such text and raises 5.
std::string doubleToString(double value);

// The number of a decimal text: an optional sign, digits with an optional "." fraction and an optional
// exponent, blanks around it allowed. "," is never a decimal point. Anything else, the empty text
// included, raises 13 "Type mismatch"; a number beyond the range of a double raises 6 "Overflow".
double doubleFromString(std::string_view text);

// The timestamp in a date pattern of platform::FormatDate: "yyyymmddhhnnss" gives the 14 digits of
// year, month, day, hour (00-23), minute and second. formatOption 0 takes the pattern as given; an empty
// pattern gives the general date form.
std::string formatTimestamp(platform::Date timestamp, int32_t formatOption, std::string_view format);

// Writes the low `digits` hex digits of `value`, upper case and padded with "0", into out[0..digits): no
// allocation, for the ids made on hot paths.
inline void writeHex(char* out, uint64_t value, int digits) noexcept {
    constexpr char Digits[] = "0123456789ABCDEF";
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        out[i] = Digits[value & 0xF];
}

// The number that hex digits spell, upper case only (or lower case too, with anyCase); false for any other
// character, value then undefined. At most 16 digits are taken whole; a caller limits the length it needs.
inline bool readHex(std::string_view digits, uint64_t& value, bool anyCase = false) noexcept {
    value = 0;
    for (const char c : digits) {
        uint64_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint64_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint64_t>(c - 'A' + 10);
        else if (anyCase && c >= 'a' && c <= 'f')
            digit = static_cast<uint64_t>(c - 'a' + 10);
        else
            return false;
        value = value << 4 | digit;
    }
    return true;
}

} // namespace velmora
