/*
 * Pins down a decimal amount held as a 64-bit count of ten-thousandths, so 1.5 is 15000. The
 * conversions from double are compared with fixed cases, with amounts sent through text and back,
 * and with a second calculation done on decimal digits. Arithmetic is checked for rounding ties to
 * the even last digit, and results outside the 64-bit range must raise Overflow instead of
 * wrapping. Expected values are given in scaled units, so no floating-point comparison blurs a
 * wrong last place.
 */
#include "platform/Currency.h"

#include "platform/Error.h"

#include "testing/ErrorAssertions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>

namespace {

using platform::Currency;
using platform::Error;
namespace vberr = platform::vberr;

using testsupport::errorNumber;

Currency scaled(int64_t s) {
    return Currency::fromScaled(s);
}

// The two ends of the range differ in magnitude by one unit, which is why negating Min overflows
// while negating Max would not.
const Currency Max = scaled(std::numeric_limits<int64_t>::max());
const Currency Min = scaled(std::numeric_limits<int64_t>::min());

TEST(CurrencyTest, FromDoubleRoundsHalfToEven) {
    const struct {
        double value;
        int64_t scaled;
    } cases[] = {
        {1.5, 15000},
        {-2.25, -22500},
        {0.00004, 0},
        {0.00006, 1},
        {0.03125, 312},
        {0.09375, 938},
        {-0.03125, -312},
        {0.15625, 1562}, // exact binary ties
        {0.12344999, 1234},
        {1e14, 1000000000000000000},
        // Ties and digits as the value reads in 15 significant digits, not as its binary value.
        {0.00015, 2},
        {0.00305, 30},
        {0.00315, 32},
        {0.1 + 0.2, 3000},
        {4000000000000.25, 40000000000002500},
        {-4000000000000.25, -40000000000002500},
        {922337203685477.0, 9223372036854770000},
    };
    // Ties go to the even neighbour: 0.03125 is 312.5 units and gives 312, 0.09375 is 937.5 and
    // gives 938. The same holds for ties that exist only in decimal: 0.00305 is 30.5 units and
    // gives 30, 0.00315 is 31.5 and gives 32.
    for (const auto& c : cases)
        EXPECT_EQ(Currency::fromDouble(c.value).scaled(), c.scaled) << c.value;
    EXPECT_EQ(errorNumber([] { Currency::fromDouble(1e15); }), vberr::Overflow);
    // The nearest double is 922337203685477.625, just beyond the largest Currency.
    EXPECT_EQ(errorNumber([] { Currency::fromDouble(922337203685477.5807); }), vberr::Overflow);
    EXPECT_EQ(errorNumber([] { Currency::fromDouble(-1e15); }), vberr::Overflow);
    // The nearest double reads as -922337203685478, beyond the smallest Currency.
    EXPECT_EQ(errorNumber([] { Currency::fromDouble(-922337203685477.5808); }), vberr::Overflow);
    // NaN compares false with both bounds, so a range test written as "too small or too large"
    // would let it through.
    EXPECT_EQ(errorNumber([] { Currency::fromDouble(std::nan("")); }), vberr::Overflow);
    EXPECT_EQ(errorNumber([] { Currency::fromDouble(INFINITY); }), vberr::Overflow);
}

// Every amount of four decimal places that a double reads back in 15 digits converts exactly.
TEST(CurrencyTest, FromDoubleIsExactForEveryFifteenDigitAmount) {
    // A fixed seed lets a failure be repeated with the same standard library.
    std::mt19937_64 random(20240306);
    for (int i = 0; i < 20000; ++i) {
        const int64_t bound = i % 2 == 0 ? 1000000000000000 : 100000000; // all 15 digits, or a few
        // The bounds are exclusive by one, so the largest magnitude is 999999999999999, which
        // still has fifteen digits.
        const int64_t scaled = std::uniform_int_distribution<int64_t>(-bound + 1, bound - 1)(random);
        const Currency c = Currency::fromScaled(scaled);
        const double value = std::strtod(c.toString().c_str(), nullptr);
        ASSERT_EQ(Currency::fromDouble(value).scaled(), scaled) << c.toString();
    }
}

// Any double, not only amounts of four places: the result is its 15-digit decimal rounded to four places,
// ties to even, worked out here on the decimal text.
TEST(CurrencyTest, FromDoubleRoundsTheFifteenDigitDecimalOfAnyValue) {
    // Prints fifteen significant digits, splits them after the fourth decimal place and rounds on
    // the characters. For 123.45675 the digits are 123456750000000 with exponent 2, so seven are
    // kept: 1234567, followed by an exact tie. The odd last digit rounds up to 1234568. For
    // 123.45685 the kept 1234568 is already even and stays.
    const auto reference = [](double value) {
        char text[40];
        std::snprintf(text, sizeof text, "%.14e", value);
        std::string digits;
        const char* p = text;
        const bool negative = *p == '-';
        if (negative) ++p;
        for (; *p != 'e'; ++p)
            if (*p != '.') digits += *p;
        const int exponent = std::atoi(p + 1);
        // digits * 10^(exponent - 14): the integer part has exponent + 1 digits, then four places are kept.
        const int keep = exponent + 1 + 4;
        if (keep <= 0) return int64_t{0};
        // Leaves at least one digit after the kept ones for the rounding test below; with an
        // exponent of 10 or more the fifteen digits alone would leave none.
        while (static_cast<int>(digits.size()) < keep + 1)
            digits += '0';
        int64_t kept = std::stoll(digits.substr(0, static_cast<size_t>(keep)));
        const std::string rest = digits.substr(static_cast<size_t>(keep));
        const bool above = rest[0] > '5' || (rest[0] == '5' && rest.find_first_not_of('0', 1) != std::string::npos);
        const bool tie = rest[0] == '5' && !above;
        if (above || (tie && kept % 2 != 0)) ++kept;
        // The sign is put back after rounding, so a negative value rounds as the mirror image of
        // its positive one.
        return negative ? -kept : kept;
    };
    std::mt19937_64 random(77);
    // The wide range exercises many integer digits, the narrow one leaves more of the fifteen
    // digits behind the fourth place to be rounded off.
    std::uniform_real_distribution<double> wide(-1e10, 1e10), narrow(-10.0, 10.0);
    for (int i = 0; i < 20000; ++i) {
        const double value = i % 2 == 0 ? wide(random) : narrow(random);
        ASSERT_EQ(Currency::fromDouble(value).scaled(), reference(value)) << value;
    }
    // Ties at the fifth place, which the product value * 10000 gets wrong either way.
    for (const char* text : {"123.45675", "123.45685", "0.00015", "0.00025", "-0.00305", "99999999.99995"}) {
        const double value = std::strtod(text, nullptr);
        ASSERT_EQ(Currency::fromDouble(value).scaled(), reference(value)) << text;
    }
}

TEST(CurrencyTest, FromInt) {
    EXPECT_EQ(Currency::fromInt(-3).scaled(), -30000);
    EXPECT_EQ(Currency::fromInt(922337203685477).scaled(), 9223372036854770000);
    // One more whole unit needs 9223372036854780000, above the 64-bit limit of
    // 9223372036854775807.
    EXPECT_EQ(errorNumber([] { Currency::fromInt(922337203685478); }), vberr::Overflow);
}

TEST(CurrencyTest, ArithmeticRoundsHalfToEven) {
    EXPECT_EQ((scaled(15000) + scaled(22500)).scaled(), 37500);
    EXPECT_EQ((scaled(15000) - scaled(22500)).scaled(), -7500);
    EXPECT_EQ((scaled(15000) * scaled(22500)).scaled(), 33750); // 1.5 x 2.25
    EXPECT_EQ((scaled(1) * scaled(5000)).scaled(), 0);          // 0.0001 x 0.5 = 0.00005: to even
    EXPECT_EQ((scaled(3) * scaled(5000)).scaled(), 2);          // 0.00015 -> 0.0002
    EXPECT_EQ((scaled(-3) * scaled(5000)).scaled(), -2);
    EXPECT_EQ((scaled(10000) / scaled(30000)).scaled(), 3333); // 1 / 3
    EXPECT_EQ((scaled(20000) / scaled(30000)).scaled(), 6667); // 2 / 3
    EXPECT_EQ((scaled(1) / scaled(20000)).scaled(), 0);        // 0.00005 -> 0
    EXPECT_EQ((scaled(3) / scaled(20000)).scaled(), 2);        // 0.00015 -> 0.0002
    EXPECT_EQ((scaled(-10000) / scaled(30000)).scaled(), -3333);
    EXPECT_EQ((-scaled(5)).scaled(), -5);
    // In amounts the chain runs 1 + 0.5 = 1.5, times 2 = 3, minus 1 = 2, divided by 4 = 0.5, which
    // is 5000 scaled.
    Currency c = scaled(10000);
    c += scaled(5000);
    c *= scaled(20000);
    c -= scaled(10000);
    c /= scaled(40000);
    EXPECT_EQ(c.scaled(), 5000);
    EXPECT_LT(scaled(1), scaled(2));
}

TEST(CurrencyTest, OverflowAndDivisionByZero) {
    EXPECT_EQ(errorNumber([] { (void)(Max + scaled(1)); }), vberr::Overflow);
    EXPECT_EQ(errorNumber([] { (void)(Min - scaled(1)); }), vberr::Overflow);
    EXPECT_EQ(errorNumber([] { (void)(-Min); }), vberr::Overflow);
    EXPECT_EQ(errorNumber([] { (void)(Max * scaled(20000)); }), vberr::Overflow);
    EXPECT_EQ(errorNumber([] { (void)(Max / scaled(5000)); }), vberr::Overflow);
    EXPECT_EQ(errorNumber([] { (void)(scaled(10000) / Currency()); }), vberr::DivisionByZero);
    // Multiplying or dividing by one must give the same amount back although the intermediate
    // value, the scaled amount times 10000, does not fit in 64 bits. Overflow therefore has to be
    // judged on the final result.
    EXPECT_EQ((Max * scaled(10000)).scaled(), Max.scaled());
    EXPECT_EQ((Min / scaled(10000)).scaled(), Min.scaled());
}

TEST(CurrencyTest, TextHasNoTrailingZeros) {
    EXPECT_EQ(scaled(125000).toString(), "12.5");
    EXPECT_EQ(scaled(30000).toString(), "3");
    EXPECT_EQ(scaled(-1).toString(), "-0.0001");
    EXPECT_EQ(scaled(12345).toString(), "1.2345");
    EXPECT_EQ(scaled(0).toString(), "0");
    // The smallest amount has no positive counterpart in 64 bits, so its digits cannot be had by
    // simply negating the scaled value.
    EXPECT_EQ(Min.toString(), "-922337203685477.5808");
    EXPECT_EQ(Max.toString(), "922337203685477.5807");
}

} // namespace
