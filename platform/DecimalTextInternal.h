// The layer below the decimal reads, shared with the runtime's own numeric text (CDbl, Val), which takes
// more than the strict read: the "D" exponent and "&H"/"&O" literals.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform::detail {

enum class DecimalRead { Read, NotANumber, Overflow, Underflow };

// A decimal number as scanned: [sign] integer [. fraction] [exponent letter [sign] digits].
struct DecimalParts {
    bool negative = false;
    bool exponentLetter = false; // the number has an exponent
    std::string_view integer;
    std::string_view fraction;
    int64_t exponent = 0;  // clamped far beyond the range of a Double
    uint64_t mantissa = 0; // the integer and fraction digits as one number, when there are few of them
    size_t digitCount = 0; // how many integer and fraction digits there are
};

// The length of the longest start of text that is a decimal number, with its parts; 0 for none. With
// runtimeExponent a "D" or "d" also starts the exponent.
size_t scanDecimal(std::string_view text, bool runtimeExponent, DecimalParts& parts) noexcept;
// The value of a number that scanDecimal took whole: the nearest Double, or why there is none (then 0 with
// the number's sign). A number with a "D" exponent is copied once, to the heap when it is long.
DecimalRead decimalValue(std::string_view number, const DecimalParts& parts, double& value);
// The strict read of readDecimal, without raising.
DecimalRead parseDecimal(std::string_view text, double& value) noexcept;

// A digit of an "&H" (radix 16) or "&O" (radix 8) literal; -1 for a character that is not one.
int radixDigit(char c, int radix) noexcept;
// The value of the digits of such a literal: up to four hexadecimal digits, or an octal value up to
// &O177777, make a 16-bit Integer, more a 32-bit Long, both signed. False beyond 32 bits.
bool radixValue(std::string_view digits, int radix, int32_t& value) noexcept;

} // namespace platform::detail
