#include "platform/Currency.h"

#include "platform/Error.h"

#include <cmath>
#include <cstdlib>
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
    // nearbyint follows the default rounding mode, ties to even.
    const double scaled = std::nearbyint(value * Scale);
    // 2^63 is exactly representable; anything at or beyond it (or NaN) cannot be held.
    if (!(scaled >= -9223372036854775808.0 && scaled < 9223372036854775808.0)) raiseRuntimeError(vberr::Overflow);
    return fromScaled(static_cast<int64_t>(scaled));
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
