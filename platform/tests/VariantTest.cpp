/*
 * Fixes how Variant tags the values it holds and how they convert and compare. The conversion
 * tests mostly run tables of inputs against exact results or error numbers. Three errors recur:
 * text that cannot be read gives TypeMismatch, a result out of range gives Overflow, and Null
 * gives InvalidUseOfNull. Empty, by contrast, converts quietly, to 0, False or "". Each test
 * builds its own values, so order does not matter.
 */
#include "platform/Variant.h"

#include "platform/Error.h"

#include "testing/ErrorAssertions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>

namespace {

using namespace platform;

using testsupport::errorNumber;

// The smallest possible Object, there only so that a Variant has an object to hold; its identity
// is all that the tests use.
struct Thing : Object {};

TEST(VariantTest, KindsAndVarType) {
    EXPECT_EQ(Variant().VarType(), vbEmpty);
    EXPECT_EQ(Variant::null().VarType(), vbNull);
    EXPECT_EQ(Variant(true).VarType(), vbBoolean);
    EXPECT_EQ(Variant(int32_t{1}).VarType(), vbLong);
    EXPECT_EQ(Variant(1.0).VarType(), vbDouble);
    EXPECT_EQ(Variant(Currency::fromInt(1)).VarType(), vbCurrency);
    EXPECT_EQ(Variant(Date(1.0)).VarType(), vbDate);
    EXPECT_EQ(Variant("x").VarType(), vbString);
    EXPECT_EQ(Variant(std::make_shared<Thing>()).VarType(), vbObject);
    EXPECT_EQ(Variant(VariantArray{Variant(1.0)}).VarType(), vbArray);
    // The accessor does not convert: asking a Double for its string raises, where CStr would give
    // "1".
    EXPECT_EQ(errorNumber([] { (void)Variant(1.0).stringValue(); }), vberr::TypeMismatch);
}

// What the helpers return stays a Date in a Variant; a number stays a Double; a raw pointer does not
// compile (it would otherwise become True).
TEST(VariantTest, DatesStayDatesAndPointersAreRefused) {
    EXPECT_EQ(Variant(DateSerial(2024, 3, 6)).VarType(), vbDate);
    EXPECT_EQ(Variant(makeDate(2024, 3, 6, 12)).VarType(), vbDate);
    EXPECT_EQ(Variant(Now()).VarType(), vbDate);
    // Adding with + gives a plain Double, so the date kind is lost; += on a Date variable, below,
    // keeps it.
    EXPECT_EQ(Variant(DateSerial(2024, 3, 6) + 1.0).VarType(), vbDouble);
    Date d = DateSerial(2024, 3, 6);
    d += 1;
    EXPECT_EQ(Variant(d).VarType(), vbDate);
    EXPECT_EQ(CStr(Variant(d)), "2024-03-07");
    static_assert(!std::is_constructible_v<Variant, Thing*>);
    static_assert(!std::is_constructible_v<Variant, const Object*>);
    static_assert(!std::is_constructible_v<Variant, std::nullptr_t>);
    // A C string is the pointer that stays allowed, since it becomes a String.
    static_assert(std::is_constructible_v<Variant, const char*>);
}

TEST(VariantTest, ArraysAreCopiedOnWrite) {
    Variant a(VariantArray{Variant(int32_t{1}), Variant("two")});
    Variant b = a;
    // The write through b must not reach a, though b began as a copy of it. A non-const arrayValue
    // gives access for writing; std::as_const below selects the const one.
    b.arrayValue()[0] = Variant(int32_t{9});
    EXPECT_EQ(CLng(a.arrayValue()[0]), 1);
    EXPECT_EQ(CLng(b.arrayValue()[0]), 9);
    EXPECT_EQ(std::as_const(b).arrayValue().size(), 2u);
}

struct WholeCase {
    Variant value;
    int32_t expected; // or the error number when error is set
    bool error = false;
};

TEST(VariantTest, CLngRoundsHalfToEvenAndChecksRange) {
    const WholeCase cases[] = {
        {Variant(0.5), 0},
        {Variant(1.5), 2},
        {Variant(2.5), 2},
        {Variant(3.5), 4},
        {Variant(-2.5), -2},
        {Variant(-3.5), -4},
        {Variant(2.4999), 2},
        {Variant(2147483647.4), 2147483647},
        {Variant(-2147483648.5), std::numeric_limits<int32_t>::min()},
        {Variant(2147483647.5), vberr::Overflow, true},
        {Variant(-2147483649.0), vberr::Overflow, true},
        {Variant(1e300), vberr::Overflow, true},
        {Variant(std::nan("")), vberr::Overflow, true},
        {Variant(" 2.5 "), 2},
        {Variant("-7"), -7},
        {Variant("&HFF"), 255},
        {Variant("&HFFFF"), -1},
        {Variant("1.5E+3"), 1500},
        {Variant("1D2"), 100},
        {Variant("abc"), vberr::TypeMismatch, true},
        {Variant(""), vberr::TypeMismatch, true},
        {Variant("1,000"), vberr::TypeMismatch, true},
        {Variant("12abc"), vberr::TypeMismatch, true},
        {Variant("1e"), vberr::TypeMismatch, true},
        {Variant("3000000000"), vberr::Overflow, true},
        {Variant(true), -1},
        {Variant(false), 0},
        {Variant(), 0},
        {Variant(Currency::fromDouble(2.5)), 2},
        {Variant(Currency::fromDouble(3.5)), 4},
        {Variant(Currency::fromDouble(-2.5001)), -3},
        {Variant(Date(1.5)), 2},
        {Variant::null(), vberr::InvalidUseOfNull, true},
        {Variant(std::make_shared<Thing>()), vberr::TypeMismatch, true},
    };
    for (const auto& c : cases) {
        // Names the failing row by its type number rather than its text, because CStr raises on
        // the Null row.
        SCOPED_TRACE(testing::Message() << "VarType " << c.value.VarType() << " expected " << c.expected);
        if (c.error)
            EXPECT_EQ(errorNumber([&] { (void)CLng(c.value); }), c.expected);
        else
            EXPECT_EQ(CLng(c.value), c.expected);
    }
}

// The same rounding against 16 bits: 32766.5 goes to the even 32766 and fits, 32767.5 goes to
// 32768 and overflows, and -32768.5 goes to -32768, the lowest allowed.
TEST(VariantTest, CIntHasTheSixteenBitRange) {
    EXPECT_EQ(CInt(Variant(32766.5)), 32766);
    EXPECT_EQ(CInt(Variant(-32768.5)), -32768);
    EXPECT_EQ(CInt(Variant(int32_t{-32768})), -32768);
    EXPECT_EQ(errorNumber([] { (void)CInt(Variant(32767.5)); }), vberr::Overflow);
    EXPECT_EQ(errorNumber([] { (void)CInt(Variant(int32_t{40000})); }), vberr::Overflow);
    EXPECT_EQ(errorNumber([] { (void)CInt(Variant("x")); }), vberr::TypeMismatch);
}

TEST(VariantTest, CDblConvertsNumericTextOnly) {
    EXPECT_DOUBLE_EQ(CDbl(Variant("-.5")), -0.5);
    EXPECT_DOUBLE_EQ(CDbl(Variant("+1.25e-2")), 0.0125);
    EXPECT_DOUBLE_EQ(CDbl(Variant("\t42\t")), 42);
    // Currency is held as a whole number of ten-thousandths, so 12345 stands for 1.2345.
    EXPECT_DOUBLE_EQ(CDbl(Variant(Currency::fromScaled(12345))), 1.2345);
    EXPECT_DOUBLE_EQ(CDbl(Variant(true)), -1);
    // Too small quietly becomes 0, while too large raises Overflow.
    EXPECT_EQ(CDbl(Variant("1e-400")), 0);
    EXPECT_EQ(errorNumber([] { (void)CDbl(Variant("1e400")); }), vberr::Overflow);
    EXPECT_EQ(errorNumber([] { (void)CDbl(Variant(".")); }), vberr::TypeMismatch);
    // The word is refused as a number, although a Boolean true converts to -1.
    EXPECT_EQ(errorNumber([] { (void)CDbl(Variant("True")); }), vberr::TypeMismatch);
    EXPECT_EQ(errorNumber([] { (void)CDbl(Variant::null()); }), vberr::InvalidUseOfNull);
    EXPECT_EQ(errorNumber([] { (void)CDbl(Variant(VariantArray{})); }), vberr::TypeMismatch);
}

TEST(VariantTest, CCurReadsTextExactlyAndRoundsHalfToEven) {
    // The scaled value is odd and above 2^53, so no Double can hold it; the digits must be read
    // from the text without passing through one.
    EXPECT_EQ(CCur(Variant("1234567890123.4567")).scaled(), 12345678901234567);
    // 0.00005 is half a unit and goes to the even 0; 0.00015 is 1.5 units and goes to 2. Digits
    // after the half still count: 0.000250001 is 2.50001 units, past the half, so it goes up to 3.
    EXPECT_EQ(CCur(Variant("0.00005")).scaled(), 0);
    EXPECT_EQ(CCur(Variant("0.00015")).scaled(), 2);
    EXPECT_EQ(CCur(Variant("0.000150001")).scaled(), 2);
    EXPECT_EQ(CCur(Variant("0.000250001")).scaled(), 3);
    EXPECT_EQ(CCur(Variant("-1.5e2")).scaled(), -1500000);
    // The ends of the range are those of a 64-bit integer, which reaches one unit further below
    // zero than above. The same digits ending in 5808 therefore fit when negative and overflow
    // when positive.
    EXPECT_EQ(CCur(Variant("922337203685477.5807")).scaled(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(CCur(Variant("-922337203685477.5808")).scaled(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(errorNumber([] { (void)CCur(Variant("922337203685477.5808")); }), vberr::Overflow);
    EXPECT_EQ(errorNumber([] { (void)CCur(Variant("1e30")); }), vberr::Overflow);
    EXPECT_EQ(errorNumber([] { (void)CCur(Variant("x")); }), vberr::TypeMismatch);
    EXPECT_EQ(CCur(Variant(int32_t{7})).scaled(), 70000);
}

// Any value other than zero is true, without rounding to a whole number first: 0.1 and a Currency
// of one ten-thousandth both count. Text is accepted as a number or as either word in any case.
TEST(VariantTest, CBoolAcceptsNumbersAndTheWordsTrueAndFalse) {
    EXPECT_TRUE(CBool(Variant("True")));
    EXPECT_TRUE(CBool(Variant("true")));
    EXPECT_FALSE(CBool(Variant("FALSE")));
    EXPECT_FALSE(CBool(Variant("0")));
    EXPECT_TRUE(CBool(Variant("-2.5")));
    EXPECT_TRUE(CBool(Variant(0.1)));
    EXPECT_FALSE(CBool(Variant(0.0)));
    EXPECT_FALSE(CBool(Variant()));
    EXPECT_TRUE(CBool(Variant(Currency::fromScaled(1))));
    EXPECT_EQ(errorNumber([] { (void)CBool(Variant("yes")); }), vberr::TypeMismatch);
    EXPECT_EQ(errorNumber([] { (void)CBool(Variant::null()); }), vberr::InvalidUseOfNull);
}

// Rounding to 15 digits comes before the choice of form: 999999999999999.9 rounds up to 1E+15 and
// is then written with an exponent, while 123456789012345 stays plain. On the small side 0.0001 is
// plain and 0.00001 is 1E-05, with at least two exponent digits. The sign of a negative zero is
// dropped.
TEST(VariantTest, CStrOfDoubleGivesFifteenSignificantDigits) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.1, "0.1"},
        {1e20, "1E+20"},
        {-0.25, "-0.25"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {0.1 + 0.2, "0.3"},
        {1e-5, "1E-05"},
        {1.5e-7, "1.5E-07"},
        {0.0001, "0.0001"},
        {0.000123, "0.000123"},
        {100, "100"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E+15"},
        {1234567890123456.0, "1.23456789012346E+15"},
        {999999999999999.9, "1E+15"},
        {1e100, "1E+100"},
        {-1.5e-300, "-1.5E-300"},
        {99.03125, "99.03125"},
        {-0.0, "0"},
        {0, "0"},
        {45000.5, "45000.5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CStr(c.value), c.text) << c.text;
}

TEST(VariantTest, CStrOfOtherKinds) {
    EXPECT_EQ(CStr(Variant()), "");
    EXPECT_EQ(CStr(Variant(true)), "True");
    EXPECT_EQ(CStr(Variant(false)), "False");
    EXPECT_EQ(CStr(Variant(int32_t{-42})), "-42");
    EXPECT_EQ(CStr(Variant(Currency::fromDouble(12.5))), "12.5");
    EXPECT_EQ(CStr(Variant("text")), "text");
    EXPECT_EQ(CStr(Variant(makeDate(2026, 3, 5, 7, 8, 9))), "2026-03-05 07:08:09");
    // The time part is left out at midnight.
    EXPECT_EQ(CStr(Variant(makeDate(2026, 3, 5))), "2026-03-05");
    EXPECT_EQ(errorNumber([] { (void)CStr(Variant::null()); }), vberr::InvalidUseOfNull);
}

TEST(VariantTest, CDateTakesNumbersAsDaysAndIsoText) {
    EXPECT_EQ(CDate(Variant(45000.25)), 45000.25);
    EXPECT_EQ(CDate(Variant("2026-03-05 07:08:09")), makeDate(2026, 3, 5, 7, 8, 9));
    EXPECT_EQ(CDate(Variant("2026/3/5")), makeDate(2026, 3, 5));
    EXPECT_EQ(CDate(Variant("2026-03-05 07:08")), makeDate(2026, 3, 5, 7, 8));
    // A time alone is a fraction of a day: 18 of 24 hours is 0.75.
    EXPECT_DOUBLE_EQ(CDate(Variant("18:00")), 0.75);
    // Day 0 is 1899-12-30, so this date is day -1. Before day 0 the time counts away from zero:
    // six hours make it -1.25, not -0.75.
    EXPECT_DOUBLE_EQ(CDate(Variant("1899-12-29 06:00:00")), -1.25);
    EXPECT_EQ(errorNumber([] { (void)CDate(Variant("2026-02-30")); }), vberr::TypeMismatch);
    EXPECT_EQ(errorNumber([] { (void)CDate(Variant("2026-03-05 25:00")); }), vberr::TypeMismatch);
    // A number counts as days, but the same digits as text are not a date.
    EXPECT_EQ(errorNumber([] { (void)CDate(Variant("45000")); }), vberr::TypeMismatch);
    EXPECT_EQ(errorNumber([] { (void)CDate(Variant(1e9)); }), vberr::Overflow);
    EXPECT_TRUE(IsDate(Variant("2026-03-05")));
    EXPECT_FALSE(IsDate(Variant("tomorrow")));
    // IsDate is narrower than CDate, which accepts this number as a day count.
    EXPECT_FALSE(IsDate(Variant(45000.0)));
    EXPECT_TRUE(IsDate(Variant(Date(0))));
}

// Empty and Booleans count as numeric, while a Date does not. Text must not only look like a
// number but fit a Double, so "1e400" fails.
TEST(VariantTest, IsNumeric) {
    const struct {
        Variant value;
        bool numeric;
    } cases[] = {
        {Variant(), true},        {Variant(true), true},     {Variant(int32_t{1}), true},
        {Variant(1.5), true},     {Variant("1.5"), true},    {Variant(" -3 "), true},
        {Variant("&H1F"), true},  {Variant("1e5"), true},    {Variant("1e400"), false},
        {Variant("abc"), false},  {Variant(""), false},      {Variant("1.2.3"), false},
        {Variant::null(), false}, {Variant(Date(1)), false}, {Variant(std::make_shared<Thing>()), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsNumeric(c.value), c.numeric) << CStr(Variant(int32_t{c.value.VarType()}));
}

// The kinds decide the comparison. Two strings compare as text with case counting, so "10" is
// below "9"; a number against a string compares as numbers, so 10 is above "9". Empty acts as 0
// beside a number and as "" beside a string.
TEST(VariantTest, EqualityAndOrderFollowTheRuntime) {
    const struct {
        Variant a, b;
        int order;
    } cases[] = {
        {Variant(int32_t{1}), Variant(1.0), 0},
        {Variant(int32_t{1}), Variant(1.5), -1},
        {Variant(Currency::fromDouble(1.5)), Variant(1.5), 0},
        {Variant(Currency::fromScaled(1)), Variant(int32_t{0}), 1},
        {Variant(true), Variant(int32_t{-1}), 0},
        {Variant(), Variant(int32_t{0}), 0},
        {Variant(), Variant(""), 0},
        {Variant(), Variant("a"), -1},
        {Variant("abc"), Variant("abd"), -1},
        {Variant("b"), Variant("B"), 1},
        {Variant("10"), Variant("9"), -1},
        {Variant(int32_t{10}), Variant("9"), 1},
        {Variant("1.0"), Variant(int32_t{1}), 0},
        {Variant(Date(2.5)), Variant(2.5), 0},
        {Variant(makeDate(2026, 3, 5)), Variant("2026-03-05"), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compare(c.a, c.b), c.order) << CStr(c.a) << " vs " << CStr(c.b);
        // Swapping the sides must flip the sign, and == must agree with compare giving 0, so each
        // row checks three things.
        EXPECT_EQ(compare(c.b, c.a), -c.order) << CStr(c.b) << " vs " << CStr(c.a);
        EXPECT_EQ(c.a == c.b, c.order == 0) << CStr(c.a) << " = " << CStr(c.b);
    }
}

TEST(VariantTest, NullObjectsAndMismatchesInComparisons) {
    // With == Null is unequal even to itself and raises nothing; asking compare for an order
    // raises.
    EXPECT_FALSE(Variant::null() == Variant::null());
    EXPECT_FALSE(Variant::null() == Variant(int32_t{1}));
    EXPECT_EQ(errorNumber([] { (void)compare(Variant::null(), Variant(1.0)); }), vberr::InvalidUseOfNull);
    auto thing = std::make_shared<Thing>();
    // Objects are equal only when they are the same object: a second Thing differs, though the
    // type has no data.
    EXPECT_TRUE(Variant(thing) == Variant(thing));
    EXPECT_FALSE(Variant(thing) == Variant(std::make_shared<Thing>()));
    EXPECT_EQ(errorNumber([&] { (void)(Variant(thing) == Variant(1.0)); }), vberr::TypeMismatch);
    EXPECT_EQ(errorNumber([] { (void)(Variant(int32_t{1}) == Variant("abc")); }), vberr::TypeMismatch);
    // Arrays cannot be ordered, not even two empty ones.
    EXPECT_EQ(errorNumber([] { (void)compare(Variant(VariantArray{}), Variant(VariantArray{})); }),
              vberr::TypeMismatch);
}

} // namespace
