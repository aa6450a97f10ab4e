#include "platform/Currency.h"

#include "platform/DecimalText.h"
#include "platform/Error.h"

#include <cmath>
#include <limits>

namespace platform {

namespace {

__extension__ using Int128 = __int128;

constexpr int64_t MaxScaled = std::numeric_limits<int64_t>::max();
constexpr int64_t MinScaled = std::numeric_limits<int64_t>::min();

// Quotient of n / d rounded to the nearest integer, ties to even.
Int128 divideRoundingEven(Int128 n, Int128 d) {
    Int128 q = n / d;
    const Int128 r = n % d;
    if (r != 0) {
        const Int128 twice = (r < 0 ? -r : r) * 2;
        const Int128 absD = d < 0 ? -d : d;
        const bool negative = (n < 0) != (d < 0);
        if (twice > absD || (twice == absD && (q % 2 != 0))) q += negative ? -1 : 1;
    }
    return q;
}

Currency fromWide(Int128 scaled) {
    if (scaled > MaxScaled || scaled < MinScaled) raiseRuntimeError(vberr::Overflow);
    return Currency::fromScaled(static_cast<int64_t>(scaled));
}

} // namespace

Currency Currency::fromDouble(double value) {
    if (!std::isfinite(value)) raiseRuntimeError(vberr::Overflow);
    // Fast path, for the common case of a value well away from a tie: below 1e9 the decimal reading and the
    // product value * 10000 differ by less than 0.006 of the last place, so when the product is more than
    // 0.01 away from a half, both round to the same integer.
    if (std::fabs(value) < 1e9) {
        const double product = value * 10000.0;
        const double nearest = std::nearbyint(product);
        if (std::fabs(product - nearest) < 0.49) return fromWide(Int128{static_cast<int64_t>(nearest)});
    }
    // The value is read as its 15-significant-digit decimal, as Format reads a Double, and that decimal is
    // rounded to four places, ties to even, in exact integer arithmetic: neither the binary value nor the
    // product value * 10000 (which rounds once more, and loses digits beyond 2^53) decides a tie.
    const DecimalDigits d = decimalDigits(value);
    Int128 digits = 0;
    for (int32_t i = 0; i < d.count; ++i)
        digits = digits * 10 + (d.digits[i] - '0');
    // value = digits x 10^(point - count); scaled = digits x 10^shift.
    const int32_t shift = d.point - d.count + 4;
    Int128 scaled = 0;
    if (shift >= 0) {
        // Up to 15 digits times 10^shift leave the range (from 1E+16) long before Int128 would overflow.
        if (d.point > 16) raiseRuntimeError(vberr::Overflow);
        scaled = digits;
        for (int32_t i = 0; i < shift; ++i)
            scaled *= 10;
    } else if (-shift <= d.count) {
        Int128 divisor = 1;
        for (int32_t i = 0; i < -shift; ++i)
            divisor *= 10;
        scaled = divideRoundingEven(digits, divisor);
    } // else below half of the last place (digits < 10^count <= divisor / 10): 0
    return fromWide(value < 0 ? -scaled : scaled);
}

Currency Currency::fromInt(int64_t units) {
    return fromWide(Int128{units} * Scale);
}

Currency Currency::operator+(Currency other) const {
    return fromWide(Int128{scaled_} + other.scaled_);
}

Currency Currency::operator-(Currency other) const {
    return fromWide(Int128{scaled_} - other.scaled_);
}

Currency Currency::operator*(Currency other) const {
    return fromWide(divideRoundingEven(Int128{scaled_} * other.scaled_, Scale));
}

Currency Currency::operator/(Currency other) const {
    if (other.scaled_ == 0) raiseRuntimeError(vberr::DivisionByZero);
    return fromWide(divideRoundingEven(Int128{scaled_} * Scale, other.scaled_));
}

Currency Currency::operator-() const {
    return fromWide(-Int128{scaled_});
}

std::string Currency::toString() const {
    const bool negative = scaled_ < 0;
    // Work on the unsigned magnitude so that the minimum value has a magnitude too.
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(scaled_) : static_cast<uint64_t>(scaled_);
    std::string text = negative ? "-" : "";
    text += std::to_string(magnitude / Scale);
    uint64_t fraction = magnitude % Scale;
    if (fraction != 0) {
        int digits = 4;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --digits;
        }
        std::string f = std::to_string(fraction);
        text += '.';
        text.append(static_cast<size_t>(digits) - f.size(), '0');
        text += f;
    }
    return text;
}

} // namespace platform
