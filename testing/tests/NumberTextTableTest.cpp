// Every public way of turning a number into text and text into a number, against one table: the runtime's
// conversions and Format, the utilities layer's wire form and the tick-file fields must give the same
// text for the same value, and read the same texts alike where their grammars overlap.
#include "platform/DecimalText.h"
#include "platform/Format.h"
#include "platform/ScopeGuard.h"
#include "platform/Variant.h"
#include "providers/tickfile/TickText.h"
#include "velmora/NumberText.h"

#include "testing/ErrorAssertions.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <string_view>

namespace {

using platform::Variant;
using testsupport::errorNumber;

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Max = std::numeric_limits<double>::max();
constexpr double Tiny = std::numeric_limits<double>::denorm_min();

// A form is "" for the general form of a Double, a pattern "0" or "0.0..." for a price at that many
// decimals, or "whole" for a whole number.
struct Written {
    double value;
    std::string_view form;
    std::string_view text;
};

constexpr Written written[] = {
    // The general form: up to 15 significant digits, exponent form below 1E-04 and from 1E+15.
    {0, "", "0"},
    {-0.0, "", "0"},
    {1.5, "", "1.5"},
    {-3, "", "-3"},
    {0.1 + 0.2, "", "0.3"},
    {1.0 / 3, "", "0.333333333333333"},
    {2.0 / 3, "", "0.666666666666667"},
    {39185.6588773148, "", "39185.6588773148"},
    {1452.25, "", "1452.25"},
    {999999999.9999999, "", "1000000000"},
    {9.9999999999999995, "", "10"},
    {123456789012345.0, "", "123456789012345"},
    {999999999999999.9, "", "1E+15"},
    {1234567890123456.0, "", "1.23456789012346E+15"},
    {0.0001, "", "0.0001"},
    {0.000123, "", "0.000123"},
    {1e-5, "", "1E-05"},
    {-1.5e-7, "", "-1.5E-07"},
    {1e20, "", "1E+20"},
    {1e100, "", "1E+100"},
    {Max, "", "1.79769313486232E+308"},
    {Tiny, "", "4.94065645841247E-324"},
    {NaN, "", "NaN"},
    {Inf, "", "Infinity"},
    {-Inf, "", "-Infinity"},
    // A price: the value to 15 significant digits, then rounded half away from zero at the decimals.
    {1452.25, "0.00", "1452.25"},
    {1452.125, "0.00", "1452.13"},
    {-1452.125, "0.00", "-1452.13"},
    {1.005, "0.00", "1.01"},
    {2.675, "0.00", "2.68"},
    {99.995, "0.00", "100.00"},
    {0.5, "0", "1"},
    {-0.5, "0", "-1"},
    {-0.004, "0.00", "0.00"},
    {-0.0, "0.00", "0.00"},
    {0.0001, "0.000", "0.000"},
    {1e-9, "0.000000000", "0.000000001"},
    {1.0000004999, "0.000000", "1.000000"},
    {12345.6789, "0.0", "12345.7"},
    {123456789.5, "0", "123456790"},
    {99999999.995, "0.00", "100000000.00"},
    {123456.785, "0.00", "123456.79"},
    {7, "0.000000000000", "7.000000000000"},
    {0.1, "0.000000000000000", "0.100000000000000"},
    {1e15, "0.00", "1000000000000000.00"},
    {-1.5e20, "0", "-150000000000000000000"},
    {NaN, "0.00", "NaN"},
    {-Inf, "0.00", "-Infinity"},
    // Whole numbers.
    {0, "whole", "0"},
    {7, "whole", "7"},
    {-123456789, "whole", "-123456789"},
    {2147483647, "whole", "2147483647"},
    {-2147483648.0, "whole", "-2147483648"},
};

int32_t decimalsOf(std::string_view pattern) {
    return pattern.size() <= 2 ? 0 : static_cast<int32_t>(pattern.size()) - 2;
}

std::string general(double value) {
    char buf[platform::maxGeneralText];
    return std::string(buf, platform::writeGeneral(buf, value));
}

std::string fixed(double value, int32_t decimals) {
    char buf[platform::maxFixedText];
    return std::string(buf, platform::writeFixed(buf, value, decimals));
}

std::string whole(int64_t value) {
    char buf[platform::maxGeneralText];
    return std::string(buf, platform::writeWhole(buf, value));
}

std::string tickDouble(double value) {
    char buf[tapereel::maxNumberText];
    return std::string(buf, tapereel::writeDouble(buf, value));
}

std::string tickPrice(double value, int32_t decimals) {
    char buf[tapereel::maxNumberText];
    return std::string(buf, tapereel::writePrice(buf, value, decimals));
}

std::string tickLong(int64_t value) {
    char buf[tapereel::maxNumberText];
    return std::string(buf, tapereel::writeLong(buf, value));
}

TEST(NumberTextTable, EveryWriterGivesTheTextOfTheTable) {
    for (const Written& w : written) {
        SCOPED_TRACE(testing::Message() << "value " << w.value << ", form \"" << w.form << '"');
        const double v = w.value;
        if (w.form.empty()) {
            EXPECT_EQ(general(v), w.text);
            EXPECT_EQ(platform::CStr(v), w.text);
            EXPECT_EQ(platform::CStr(Variant(v)), w.text);
            EXPECT_EQ(platform::Format(Variant(v)), w.text);
            EXPECT_EQ(platform::FormatNumber(v, ""), w.text);
            EXPECT_EQ(platform::FormatNumber(v, "General Number"), w.text);
            EXPECT_EQ(tickDouble(v), w.text);
            if (std::isfinite(v))
                EXPECT_EQ(velmora::doubleToString(v), w.text);
            else
                EXPECT_EQ(errorNumber([v] { velmora::doubleToString(v); }), platform::vberr::InvalidProcedureCall);
            if (std::isfinite(v) && std::fabs(v) < 1e308) {
                // The text reads back as a number whose text it is (that of the largest Double is beyond it).
                EXPECT_EQ(platform::CStr(platform::CDbl(Variant(std::string(w.text)))), w.text);
                EXPECT_EQ(platform::CStr(velmora::doubleFromString(w.text)), w.text);
            }
        } else if (w.form == "whole") {
            const auto n = static_cast<int32_t>(v);
            EXPECT_EQ(whole(n), w.text);
            EXPECT_EQ(platform::CStr(Variant(n)), w.text);
            EXPECT_EQ(platform::FormatNumber(v, "0"), w.text);
            EXPECT_EQ(platform::Format(Variant(n), "0"), w.text);
            EXPECT_EQ(tickLong(n), w.text);
        } else {
            const int32_t decimals = decimalsOf(w.form);
            EXPECT_EQ(fixed(v, decimals), w.text);
            EXPECT_EQ(platform::FormatNumber(v, w.form), w.text);
            EXPECT_EQ(platform::Format(Variant(v), w.form), w.text);
            // A tick file writes a price from 1E+15 in the general form, which keeps every field short.
            EXPECT_EQ(tickPrice(v, decimals),
                      std::isfinite(v) && std::fabs(v) >= 1e15 ? platform::CStr(v) : std::string(w.text));
        }
    }
}

TEST(NumberTextTable, WritersAgreeOnRandomValues) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-12, 17);
    int wrong = 0;
    for (int i = 0; i < 20000 && wrong < 5; ++i) {
        const double v = mantissa(random) * std::pow(10.0, exponent(random));
        const std::string text = platform::CStr(v);
        if (general(v) != text || velmora::doubleToString(v) != text || tickDouble(v) != text) {
            ++wrong;
            ADD_FAILURE() << text << ": " << general(v) << ", " << velmora::doubleToString(v) << ", " << tickDouble(v);
        }
        const int32_t decimals = i % 10;
        const std::string pattern = decimals == 0 ? "0" : "0." + std::string(static_cast<size_t>(decimals), '0');
        const std::string formatted = platform::FormatNumber(v, pattern);
        if (fixed(v, decimals) != formatted || (std::fabs(v) < 1e15 && tickPrice(v, decimals) != formatted)) {
            ++wrong;
            ADD_FAILURE() << text << " at " << decimals << ": " << fixed(v, decimals) << ", " << tickPrice(v, decimals)
                          << ", " << formatted;
        }
    }
}

TEST(NumberTextTable, TheLongestTextsFitTheirBuffers) {
    EXPECT_EQ(fixed(-Max, platform::maxFixedDecimals).size(), platform::maxFixedText);
    EXPECT_EQ(fixed(1.25, 40), fixed(1.25, platform::maxFixedDecimals)); // decimals are taken to the range
    EXPECT_EQ(fixed(1.25, -2), "1");
    EXPECT_LT(general(-1.23456789012345e-300).size(), platform::maxGeneralText);
    EXPECT_EQ(whole(INT64_MIN), "-9223372036854775808");
}

// What a reader makes of a text: a value, or the error it raises (a tick-file reader answers false).
struct Outcome {
    double value;
    int32_t error = 0;
};
constexpr Outcome Mismatch{0, platform::vberr::TypeMismatch};
constexpr Outcome Overflow{0, platform::vberr::Overflow};

// The runtime's conversion (CDbl) takes more than the strict decimal reads (velmora's wire form and the
// tick-file fields): blanks of every kind, "D" exponents and "&H" literals.
struct ReadCase {
    std::string text;
    Outcome runtime;
    Outcome strict;
    bool tickFile; // whether a tick-file field reads it (as the strict value)
};

const ReadCase reads[] = {
    {"1452.25", {1452.25}, {1452.25}, true},
    {" -0.25 ", {-0.25}, {-0.25}, true},
    {"+7", {7}, {7}, true},
    {".5", {0.5}, {0.5}, true},
    {"5.", {5}, {5}, true},
    {"1.e2", {100}, {100}, true},
    {"1E+20", {1e20}, {1e20}, true},
    {"1e-3", {1e-3}, {1e-3}, true},
    {"39185.6588773148", {39185.6588773148}, {39185.6588773148}, true},
    {"123456789012345678", {123456789012345678.0}, {123456789012345678.0}, true},
    {"1.7976931348623157E308", {Max}, {Max}, true},
    {"4.94065645841247E-324", {Tiny}, {Tiny}, true},
    {"1e400", Overflow, Overflow, false},
    {"1e-400", {0}, {0}, false},
    {"", Mismatch, Mismatch, false},
    {" ", Mismatch, Mismatch, false},
    {"abc", Mismatch, Mismatch, false},
    {"1,5", Mismatch, Mismatch, false},
    {"1.5x", Mismatch, Mismatch, false},
    {"1 5", Mismatch, Mismatch, false},
    {"inf", Mismatch, Mismatch, false},
    {"nan", Mismatch, Mismatch, false},
    {"0x10", Mismatch, Mismatch, false},
    {"--1", Mismatch, Mismatch, false},
    {"+-3", Mismatch, Mismatch, false},
    {"- 1", Mismatch, Mismatch, false},
    {"1e", Mismatch, Mismatch, false},
    {"1e+", Mismatch, Mismatch, false},
    {".", Mismatch, Mismatch, false},
    {"1.2.3", Mismatch, Mismatch, false},
    {"1D5", {1e5}, Mismatch, false},
    {"&H10", {16}, Mismatch, false},
    {"&HFFFF", {-1}, Mismatch, false},
    // Out of range by the place of the first significant digit, not by the sign of the exponent.
    {std::string(400, '9') + "e-1", Overflow, Overflow, false},
    {"0." + std::string(400, '0') + "1e5", {0}, {0}, false},
};

TEST(NumberTextTable, EveryReaderReadsTheTextsOfTheTable) {
    for (const ReadCase& r : reads) {
        SCOPED_TRACE(testing::Message() << '"' << r.text << '"');
        const std::string text(r.text);
        const Variant variant(text);
        if (r.runtime.error != 0) {
            EXPECT_EQ(errorNumber([&] { (void)platform::CDbl(variant); }), r.runtime.error);
            EXPECT_FALSE(platform::IsNumeric(variant));
        } else {
            EXPECT_EQ(platform::CDbl(variant), r.runtime.value);
            EXPECT_TRUE(platform::IsNumeric(variant));
        }
        if (r.strict.error != 0) {
            EXPECT_EQ(errorNumber([&] { (void)platform::readDecimal(text); }), r.strict.error);
            EXPECT_EQ(errorNumber([&] { velmora::doubleFromString(text); }), r.strict.error);
        } else {
            EXPECT_EQ(platform::readDecimal(text), r.strict.value);
            EXPECT_EQ(velmora::doubleFromString(text), r.strict.value);
        }
        double plain = -1;
        if (platform::tryReadPlainDecimal(text, plain)) {
            // The one-pass read takes only what the strict read takes, and reads it the same.
            EXPECT_EQ(r.strict.error, 0);
            EXPECT_EQ(plain, r.strict.value);
        }
        double value = -1;
        double tickValue = -1;
        EXPECT_EQ(platform::tryReadDecimal(text, value), r.tickFile);
        EXPECT_EQ(tapereel::readDouble(text, tickValue), r.tickFile);
        if (r.tickFile) {
            EXPECT_EQ(value, r.strict.value);
            EXPECT_EQ(tickValue, r.strict.value);
        }
    }
}

TEST(NumberTextTable, TheOnePassReadTakesShortPlainDecimalsOnly) {
    double d = 0;
    for (const char* text : {"1452.25", "-0.25", "39185.6588773148", "5.", ".5", "123456789012345"})
        EXPECT_TRUE(platform::tryReadPlainDecimal(text, d)) << text;
    for (const char* text : {" 1", "+7", "1E+20", "1234567890123456", "-", ".", "1.2.3", ""})
        EXPECT_FALSE(platform::tryReadPlainDecimal(text, d)) << text;
}

// The one-pass read takes runs of eight digits at once: every length and point position reads as the
// correctly rounded value, and any character that is no digit, wherever it falls in a run, refuses the text.
TEST(NumberTextTable, TheOnePassReadAgreesWithTheCorrectlyRoundedReadAtEveryLengthAndPoint) {
    const std::string digits = "9876543210123456";
    for (size_t length = 1; length <= 16; ++length) {
        for (size_t point = 0; point <= length; ++point) {
            std::string text = digits.substr(0, length);
            if (point < length) text.insert(point, ".");
            for (const std::string& t : {text, "-" + text}) {
                double d = -1;
                const bool read = platform::tryReadPlainDecimal(t, d);
                EXPECT_EQ(read, length <= 15) << t;
                if (read) {
                    EXPECT_EQ(d, std::strtod(t.c_str(), nullptr)) << t;
                }
            }
            for (size_t bad = 0; bad < text.size(); ++bad) {
                if (text[bad] == '.') continue;
                for (char c : {'/', ':', 'a', ' ', '\xb0'}) {
                    std::string t = text;
                    t[bad] = c;
                    double d = -1;
                    EXPECT_FALSE(platform::tryReadPlainDecimal(t, d)) << t;
                }
            }
        }
    }
}

// Whole numbers: CLng and a tick-file field round a fraction half to even; beyond a Long CLng raises 6
// and the field is not read.
struct WholeCase {
    std::string_view text;
    Outcome runtime;
    bool tickFile;
};

const WholeCase wholes[] = {
    {"7", {7}, true},
    {" -12 ", {-12}, true},
    {"2.5", {2}, true},
    {"3.5", {4}, true},
    {"-2.5", {-2}, true},
    {"1e3", {1000}, true},
    {"2147483647", {2147483647}, true},
    {"-2147483648", {-2147483648.0}, true},
    {"2147483648", Overflow, false},
    {"-2147483649", Overflow, false},
    {"x", Mismatch, false},
    {"-", Mismatch, false},
    {"12-3", Mismatch, false},
};

TEST(NumberTextTable, WholeNumbersAreReadAlike) {
    for (const WholeCase& w : wholes) {
        SCOPED_TRACE(testing::Message() << '"' << w.text << '"');
        const Variant variant{std::string(w.text)};
        if (w.runtime.error != 0)
            EXPECT_EQ(errorNumber([&] { (void)platform::CLng(variant); }), w.runtime.error);
        else
            EXPECT_EQ(platform::CLng(variant), static_cast<int32_t>(w.runtime.value));
        int32_t n = -1;
        int32_t tick = -1;
        EXPECT_EQ(platform::tryReadWhole(w.text, n), w.tickFile);
        EXPECT_EQ(tapereel::readLong(w.text, tick), w.tickFile);
        if (w.tickFile) {
            EXPECT_EQ(n, static_cast<int32_t>(w.runtime.value));
            EXPECT_EQ(tick, static_cast<int32_t>(w.runtime.value));
        }
    }
}

TEST(NumberTextTable, NoEntryTakesTheProcessLocale) {
    // Programs on the Qt loop adopt the user's locale, where the decimal point may be a comma.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const platform::ScopeGuard restore([&previous] { std::setlocale(LC_ALL, previous.c_str()); });
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr && std::setlocale(LC_ALL, "fr_FR.UTF-8") == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma installed";
    EXPECT_EQ(general(1234.5), "1234.5");
    EXPECT_EQ(general(1.5e-7), "1.5E-07");
    EXPECT_EQ(fixed(1452.125, 2), "1452.13");
    EXPECT_EQ(platform::FormatNumber(0.1, "#,##0.000"), "0.100");
    EXPECT_EQ(velmora::doubleToString(2.5), "2.5");
    EXPECT_EQ(tickPrice(1452.25, 2), "1452.25");
    EXPECT_EQ(platform::readDecimal("1452.25"), 1452.25);
    EXPECT_EQ(platform::CDbl(Variant("1E+20")), 1e20);
    double d = 0;
    EXPECT_TRUE(tapereel::readDouble("39185.6588773148", d));
    EXPECT_EQ(d, 39185.6588773148);
    // A Double near a half of the last place of a Currency is converted through its decimal digits.
    EXPECT_EQ(platform::CCur(Variant(0.00015)).scaled(), 2);
    EXPECT_EQ(platform::CCur(Variant(-1234567.12345)).scaled(), -12345671234);
}

} // namespace
