// Fixed-point money: a 64-bit integer scaled by 10,000 (four decimal places). Conversions from double
// round ties to even; arithmetic that leaves the range raises 6 "Overflow", division by zero raises 11.
#pragma once
#include <compare>
#include <cstdint>
#include <string>

namespace platform {

class Currency {
public:
    static constexpr int64_t Scale = 10000;

    constexpr Currency() = default;
    static constexpr Currency fromScaled(int64_t scaled) {
        Currency c;
        c.scaled_ = scaled;
        return c;
    }
    static Currency fromDouble(double value); // raises 6 outside the range
    static Currency fromInt(int64_t units);   // raises 6 outside the range

    constexpr int64_t scaled() const { return scaled_; }
    double toDouble() const { return static_cast<double>(scaled_) / Scale; }
    // Plain decimal text: up to four fraction digits, no trailing zeros, no grouping ("-12.5", "3").
    std::string toString() const;

    Currency operator+(Currency other) const;
    Currency operator-(Currency other) const;
    Currency operator*(Currency other) const; // result rounded ties to even
    Currency operator/(Currency other) const; // result rounded ties to even
    Currency operator-() const;
    Currency& operator+=(Currency other) { return *this = *this + other; }
    Currency& operator-=(Currency other) { return *this = *this - other; }
    Currency& operator*=(Currency other) { return *this = *this * other; }
    Currency& operator/=(Currency other) { return *this = *this / other; }

    constexpr auto operator<=>(const Currency&) const = default;

private:
    int64_t scaled_ = 0;
};

} // namespace platform
