/*
 * Pins down the text that number, date and variant formatting must produce for given patterns.
 * Most tests walk a table of value, pattern and expected text through FormatNumber or FormatDate
 * and name the failing row in the message. Format is tested on top of these, because it takes a
 * Variant and picks the number or the date route from both the value and the pattern. The last
 * test changes the C locale of the whole process and has to put it back.
 */
#include "platform/Format.h"

#include "platform/Error.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <string>

namespace {

using namespace platform;

struct NumberCase {
    double value;
    const char* pattern;
    const char* text;
};

TEST(FormatTest, NumberPatterns) {
    // Sections split by semicolons serve positive, negative and zero values, and a blank negative
    // section falls back to the first one with a minus sign. A comma after the last digit divides
    // by 1000, so 1234 with "0," gives 1.234 and prints 1. Rounding can carry into the exponent:
    // 9.999 becomes 10.00 and is rewritten as 1.00E+01. The sign is judged after rounding, so
    // -0.001 with two decimals loses its minus.
    const NumberCase cases[] = {
        {0, "0", "0"},
        {2.5, "0", "3"}, // Format rounds half away from zero, unlike CLng
        {1.5, "0", "2"},
        {-2.5, "0", "-3"},
        {5, "00", "05"},
        {16, "00", "16"},
        {123, "00", "123"},
        {7, "0000", "0007"},
        {1.25, "0.0", "1.3"},
        {0.125, "0.00", "0.13"},
        {1.005, "0.00", "1.01"}, // the value as written, not its binary neighbour
        {2, "0.00", "2.00"},
        {0.03125, "0.00000", "0.03125"},
        {1.5, "0.00000", "1.50000"},
        {0.25, "0.########", "0.25"},
        {1, "0.########", "1."},
        {10, "0.########", "10."},
        {0.03125, "0.########", "0.03125"},
        {1.0 / 3, "0.########", "0.33333333"},
        {1234567.891, "#,##0", "1,234,568"},
        {999.5, "#,##0", "1,000"},
        {0, "#,##0", "0"},
        {12, "#,##0", "12"},
        {-1234.5, "#,##0.00", "-1,234.50"},
        {1234, "0,", "1"},
        {1234567, "#,##0,,", "1"},
        {0.5, "0.0%", "50.0%"},
        {0.1234, "0%", "12%"},
        {1234.5, "0.00E+00", "1.23E+03"},
        {0.000123, "0.00E+00", "1.23E-04"},
        {0.000123, "0.00E-00", "1.23E-04"},
        {1234.5, "0.00E-00", "1.23E03"},
        {9.999, "0.00E+00", "1.00E+01"},
        {0, "0.00E+00", "0.00E+00"},
        {10, "#", "10"},
        {0, "#", ""},
        {0.5, "#.##", ".5"},
        {12.5, ".00", "12.50"},
        {5, "0;(0)", "5"},
        {-5, "0;(0)", "(5)"},
        {0, "0;(0);\"zero\"", "zero"},
        {-5, "0;;\"zero\"", "-5"},
        {-0.001, "0.00", "0.00"},
        {12, "$0.00", "$12.00"},
        {-12, "$0.00", "-$12.00"},
        {7, "\"#\"0", "#7"},
        {7, "0\\%", "7%"},
        {5551234, "000-0000", "555-1234"},
        {1e20, "0", "100000000000000000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatNumber(c.value, c.pattern), c.text) << c.value << " with " << c.pattern;
}

// Names stand in for patterns and are matched without regard to case, as the lower-case "percent"
// shows.
TEST(FormatTest, NamedNumberForms) {
    EXPECT_EQ(FormatNumber(0.1, "General Number"), "0.1");
    EXPECT_EQ(FormatNumber(1234.567, "Fixed"), "1234.57");
    EXPECT_EQ(FormatNumber(1234.567, "Standard"), "1,234.57");
    EXPECT_EQ(FormatNumber(0.1234, "percent"), "12.34%");
    EXPECT_EQ(FormatNumber(-0.25, ""), "-0.25");
}

// Seconds are rounded, not cut: 10:20:30.600 prints as 10:20:31. For a negative date the fraction
// still counts forward from midnight, so -1.25 is day -1 at 06:00, not 18:00 of the day before.
// "y" is the day of the year: 31 + 28 + 5 = 64.
TEST(FormatTest, DatePatterns) {
    const Date d = makeDate(2026, 3, 5, 7, 8, 9);
    const Date evening = makeDate(2026, 3, 5, 19, 8, 9);
    const struct {
        Date date;
        const char* pattern;
        const char* text;
    } cases[] = {
        {d, "yyyymmddhhnnss", "20260305070809"},
        {d, "yyyymmdd", "20260305"},
        {d, "yymmdd", "260305"},
        {d, "yyyymm", "202603"},
        {d, "hh:mm:ss", "07:08:09"},
        {d, "hhmmss", "070809"},
        {d, "yyyy/mm/dd hh:mm:ss", "2026/03/05 07:08:09"},
        {d, "yyyymmdd hh\\:nn\\:ss", "20260305 07:08:09"},
        {d, "yyyymmdd hh\\:nn\\:ss ", "20260305 07:08:09 "},
        {d, "yyyymmdd-hh\\:nn\\:ss", "20260305-07:08:09"},
        {d, "hh\\hnn", "07h08"}, // an escaped field letter is literal
        {d, "\\d\\a\\y d", "day 5"},
        {d, "mm:ss", "08:09"}, // "m" before a second means minutes
        {d, "d/m/yy", "5/3/26"},
        {d, "h:n:s", "7:8:9"},
        {d, "mmm dd, yyyy", "Mar 05, 2026"},
        {d, "mmmm", "March"},
        {d, "ddd dddd", "Thu Thursday"},
        {d, "y", "64"},
        {d, "ddddd", "2026-03-05"},
        {d, "\"at\" hh", "at 07"},
        {d, "h:nn AM/PM", "7:08 AM"},
        {evening, "h:nn AM/PM", "7:08 PM"},
        {evening, "hh:nn a/p", "07:08 p"},
        {makeDate(2026, 3, 5, 0, 30), "h:nn AM/PM", "12:30 AM"},
        {makeDate(2026, 3, 5, 12, 30), "h:nn am/pm", "12:30 pm"},
        {makeDate(2026, 3, 5, 10, 20, 30, 600), "hh:nn:ss", "10:20:31"},
        {-1.25, "yyyy-mm-dd hh:nn", "1899-12-29 06:00"},
        {makeDate(100, 1, 1), "yyyy", "0100"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDate(c.date, c.pattern), c.text) << c.pattern;
}

TEST(FormatTest, GeneralDateLeavesOutAZeroPart) {
    EXPECT_EQ(GeneralDate(makeDate(2026, 3, 5, 7, 8, 9)), "2026-03-05 07:08:09");
    EXPECT_EQ(GeneralDate(makeDate(2026, 3, 5)), "2026-03-05");
    EXPECT_EQ(GeneralDate(0.5), "12:00:00");
    EXPECT_EQ(GeneralDate(0), "00:00:00");
    EXPECT_EQ(GeneralDate(-1.25), "1899-12-29 06:00:00");
    EXPECT_EQ(GeneralDate(makeDate(913, 1, 15)), "0913-01-15");
    EXPECT_EQ(GeneralDate(makeDate(100, 1, 1, 6)), "0100-01-01 06:00:00");
    // Rounding to whole seconds comes before the test for a zero time: 23:59:59.600 turns into
    // midnight of the next day, and the time is then left out.
    EXPECT_EQ(GeneralDate(makeDate(2026, 3, 5, 23, 59, 59, 600)), "2026-03-06");
    EXPECT_EQ(FormatDate(makeDate(2026, 3, 5, 7, 8, 9), "General Date"), "2026-03-05 07:08:09");
    EXPECT_EQ(FormatDate(makeDate(2026, 3, 5, 7, 8, 9), "Short Date"), "2026-03-05");
    EXPECT_EQ(FormatDate(makeDate(2026, 3, 5, 7, 8, 9), "Long Time"), "07:08:09");
    EXPECT_THROW(GeneralDate(1e10), Error);
}

TEST(FormatTest, FormatChoosesByValueAndPattern) {
    const Date d = makeDate(2026, 3, 5, 7, 8, 9);
    EXPECT_EQ(Format(Variant(Date(d))), "2026-03-05 07:08:09");
    EXPECT_EQ(Format(Variant(Date(d)), "yyyymmdd"), "20260305");
    EXPECT_EQ(Format(Variant(d), "yyyymmdd"), "20260305"); // a Double with a date pattern is a date
    // The pattern wins over the type here: digit placeholders make a Date print as its day number.
    EXPECT_EQ(Format(Variant(Date(2.5)), "0.00"), "2.50");
    EXPECT_EQ(Format(Variant(2.5)), "2.5");
    EXPECT_EQ(Format(Variant(int32_t{42}), "0000"), "0042");
    EXPECT_EQ(Format(Variant(Currency::fromDouble(1.5)), "0.00"), "1.50");
    EXPECT_EQ(Format(Variant(true)), "True");
    EXPECT_EQ(Format(Variant("1.5"), "0.00"), "1.50");
    // Text that is neither a number nor a date passes through unchanged instead of raising an
    // error.
    EXPECT_EQ(Format(Variant("abc"), "0.00"), "abc");
    EXPECT_EQ(Format(Variant("2026-03-05 07:08:09"), "yyyymmdd"), "20260305");
    EXPECT_EQ(Format(Variant(0.1234), "Percent"), "12.34%");
    // The S and D of the suffix are also date letters, but the digit placeholders keep this a
    // number pattern.
    EXPECT_EQ(Format(Variant(12.5), "0.00 USD"), "12.50 USD");
    EXPECT_EQ(Format(Variant::null(), "0"), "");
    EXPECT_EQ(Format(Variant()), "");
    EXPECT_EQ(Format(Variant(), "0"), "0");
}

TEST(FormatTest, CurrencyKeepsAllItsDigits) {
    // Currency is a 64-bit integer counting ten-thousandths. Its largest value has 19 digits, more
    // than a double can hold, so a detour through double would change the last ones.
    const Currency largest = Currency::fromScaled(std::numeric_limits<int64_t>::max());
    EXPECT_EQ(Format(Variant(largest), "0.0000"), "922337203685477.5807");
    EXPECT_EQ(Format(Variant(largest), "#,##0.00"), "922,337,203,685,477.58");
    EXPECT_EQ(Format(Variant(-largest), "0"), "-922337203685478");
    EXPECT_EQ(Format(Variant(Currency::fromScaled(12345678901234567)), "General Number"), "1234567890123.4567");
    EXPECT_EQ(Format(Variant(Currency::fromScaled(-125)), "0.00"), "-0.01");
    // -5000 is -0.5, which rounds away from zero to 1 and takes its brackets from the negative
    // section.
    EXPECT_EQ(Format(Variant(Currency::fromScaled(-5000)), "0;(0)"), "(1)");
    EXPECT_EQ(Format(Variant(Currency{}), "0.00;-0.00;\"nil\""), "nil");
    EXPECT_EQ(Format(Variant(Currency::fromInt(1234)), "Standard"), "1,234.00");
}

TEST(FormatTest, IgnoresTheMachineLocale) {
    // Copied into a string because later setlocale calls may overwrite the buffer that the
    // returned pointer refers to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // The second locale is tried only if the first is not installed. A failed setlocale changes
    // nothing, so the skip can leave without restoring.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr && std::setlocale(LC_ALL, "fr_FR.UTF-8") == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma installed";
    EXPECT_EQ(FormatNumber(1234.5, "#,##0.00"), "1,234.50");
    EXPECT_EQ(CStr(0.25), "0.25");
    EXPECT_DOUBLE_EQ(CDbl(Variant("0.25")), 0.25);
    // The EXPECT checks above record a mismatch and carry on, so a failed comparison still reaches
    // this restore.
    std::setlocale(LC_ALL, previous.c_str());
}

} // namespace
