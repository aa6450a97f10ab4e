#include "velmora/NumberText.h"

#include "platform/Date.h"
#include "platform/Error.h"

#include "testing/ErrorAssertions.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <random>

using namespace velmora;
using testsupport::errorNumber;

TEST(DoubleToString, WritesFifteenSignificantDigitsWithAPoint) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1.5, "1.5"},
        {-3, "-3"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.3"},
        {1234.25, "1234.25"},
        {123456789012345.0, "123456789012345"},
        {1.0 / 3.0, "0.333333333333333"},
        {1e20, "1E+20"},
        {1.5e-7, "1.5E-07"},
        {std::numeric_limits<double>::max(), "1.79769313486232E+308"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(doubleToString(c.value), c.text) << c.value;
}

TEST(DoubleToString, RefusesValuesThatAreNotFinite) {
    EXPECT_EQ(errorNumber([] { doubleToString(std::numeric_limits<double>::infinity()); }),
              platform::vberr::InvalidProcedureCall);
    EXPECT_EQ(errorNumber([] { doubleToString(std::nan("")); }), platform::vberr::InvalidProcedureCall);
}

TEST(DoubleToString, IgnoresTheProcessLocale) {
    // A host that adopts the user's locale (a comma for the decimal point) must still write a point.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale on this machine";
    EXPECT_EQ(doubleToString(2.5), "2.5");
    EXPECT_EQ(doubleFromString("2.5"), 2.5);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(DoubleFromString, ReadsWhatPeersSend) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"0", 0},         {"1.5", 1.5},
        {"-0.25", -0.25}, {"+7", 7},
        {" 12.5 ", 12.5}, {".5", 0.5},
        {"5.", 5},        {"1E+20", 1e20},
        {"1e-3", 1e-3},   {"1.7976931348623157E308", 1.7976931348623157e308},
        {"1e-400", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(doubleFromString(c.text), c.value) << c.text;
}

TEST(DoubleFromString, RefusesTextThatIsNotADecimalNumber) {
    for (const char* text : {"", " ", "abc", "1,5", "1.5x", "inf", "nan", "0x10", "--1", "1e", "."})
        EXPECT_EQ(errorNumber([text] { doubleFromString(text); }), platform::vberr::TypeMismatch) << '"' << text << '"';
    EXPECT_EQ(errorNumber([] { doubleFromString("1e400"); }), platform::vberr::Overflow);
}

TEST(DoubleFromString, ReadsBackEveryWrittenValueToFifteenDigits) {
    std::mt19937_64 random(16);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-30, 30);
    for (int i = 0; i < 2000; ++i) {
        const double value = mantissa(random) * std::pow(10.0, exponent(random));
        const double back = doubleFromString(doubleToString(value));
        EXPECT_NEAR(back, value, std::abs(value) * 1e-14) << doubleToString(value);
        EXPECT_EQ(doubleToString(back), doubleToString(value));
    }
}

TEST(FormatTimestamp, GivesFourteenDigitsForTheFilePattern) {
    EXPECT_EQ(formatTimestamp(platform::makeDate(2026, 3, 7, 9, 5, 42), 0, "yyyymmddhhnnss"), "20260307090542");
    EXPECT_EQ(formatTimestamp(platform::makeDate(1999, 12, 31, 23, 59, 59), 0, "yyyymmddhhnnss"), "19991231235959");
    EXPECT_EQ(formatTimestamp(platform::makeDate(2026, 1, 2, 15, 0, 0), 0, "yyyymmddhhnnss"), "20260102150000");
}
