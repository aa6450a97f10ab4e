// The bar-data file: how its lines read, the smallest gap between its prices, and the bar period from the
// times of its first two bars.
#include "programs/probebench/BarData.h"
#include "platform/Date.h"
#include "platform/Error.h"
#include "platform/Format.h"

#include <gtest/gtest.h>

#include <string>

using namespace probebench;

namespace {

// Feeds hand-written prices, lines and dates to the bar-data functions and compares the results
// exactly, with no window or form involved. The line and period cases sit in tables whose rows
// carry their own expected outcome, and errors are compared by number. Files are read by the last
// test alone, from the folder PROBEBENCH_DATA names; it carries one pair of length and units
// through several calls, so the order of those calls matters.
const std::string data = PROBEBENCH_DATA;

// Gives 0 when the line converts, so one table can mix good and bad lines. An exception of another
// type than platform::Error escapes to the test.
int32_t errorOf(const std::string& line) {
    try {
        readBarLine(line);
    } catch (const platform::Error& e) {
        return e.number();
    }
    return 0;
}

platform::Date at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return platform::makeDate(y, mo, d, h, mi, s);
}

// In order the prices are 1.25, 1.5, 1.5, 1.75: the repeated 1.5 would make a gap of 0, yet the
// answer is 0.25.
TEST(DataAnalyzerTest, TheSmallestGapPassesOverRepeatedPrices) {
    DataAnalyzer a;
    for (const double v : {1.75, 1.5, 1.25, 1.5})
        a.addDataValue(v);
    // Adding values works nothing out; the result stays NoDifference until analyze runs.
    EXPECT_EQ(a.minimumDifference(), NoDifference);
    a.analyze();
    EXPECT_EQ(a.minimumDifference(), 0.25);
    EXPECT_EQ(platform::FormatNumber(a.minimumDifference(), "0.00000"), "0.25000");
}

TEST(DataAnalyzerTest, EqualPricesOrNoneKeepTheLargestDouble) {
    DataAnalyzer none;
    none.analyze();
    EXPECT_EQ(none.minimumDifference(), 1.7976931348623157E+308);
    DataAnalyzer equal;
    for (int i = 0; i < 4; ++i)
        equal.addDataValue(1450.25);
    equal.analyze();
    EXPECT_EQ(equal.minimumDifference(), 1.7976931348623157E+308);
    const auto shown = platform::FormatNumber(equal.minimumDifference(), "0.00000");
    // Fifteen significant digits, then zeros.
    EXPECT_EQ(shown.substr(0, 18), "179769313486232000");
    // 309 digits before the point, then the point and five decimals.
    EXPECT_EQ(shown.size(), 309u + 6u);
    EXPECT_EQ(shown.substr(shown.size() - 6), ".00000");
}

TEST(DataAnalyzerTest, The1002ndValueGrowsTheRoomAndIsCounted) {
    DataAnalyzer a;
    EXPECT_EQ(a.room(), 1001);
    for (int i = 0; i < 1001; ++i)
        a.addDataValue(100.0 + i);
    EXPECT_EQ(a.room(), 1001);
    // The only gap below 1 is the one the 1002nd value makes.
    a.addDataValue(1100.5);
    // 1100.5 lies 0.5 above the last of the values 100 to 1100. Had the growth lost it, the
    // smallest gap would be 1.
    EXPECT_EQ(a.room(), 2001);
    EXPECT_EQ(a.count(), 1002);
    a.analyze();
    EXPECT_EQ(a.minimumDifference(), 0.5);
}

TEST(BarLineTest, LinesAreCommentsSkippedOrData) {
    EXPECT_TRUE(isPassedOver("//x"));
    EXPECT_TRUE(isPassedOver("//"));
    EXPECT_TRUE(isPassedOver(""));
    // The slashes must be the first two characters. With a blank before them the line counts as
    // data, as does a line of blanks, and reading either raises 13.
    EXPECT_FALSE(isPassedOver(" //x"));
    EXPECT_FALSE(isPassedOver("   "));
    EXPECT_FALSE(isPassedOver("2007-04-13 09:30,1,1,1,1,1"));
}

TEST(BarLineTest, ADataLineConvertsEachField) {
    const auto bar = readBarLine(" 2007/04/13 09:30:15 ,1450.25,1451,1449.5,1450.75,12,extra,fields");
    EXPECT_EQ(bar.time, at(2007, 4, 13, 9, 30, 15));
    EXPECT_EQ(bar.open, 1450.25);
    EXPECT_EQ(bar.high, 1451.0);
    EXPECT_EQ(bar.low, 1449.5);
    EXPECT_EQ(bar.close, 1450.75);
    EXPECT_TRUE(bar.hasVolume);
    EXPECT_EQ(bar.volume, 12);
    const auto noVolume = readBarLine("2007-04-13 09:31,1,2,0.5,1.5,");
    // A sixth field that is there but empty means a bar without volume. Without the last comma the
    // line has five fields and raises 9.
    EXPECT_FALSE(noVolume.hasVolume);
    // A fraction rounds to even.
    EXPECT_EQ(readBarLine("2007-04-13 09:31,1,2,0.5,1.5,2.5").volume, 2);
    // Both halves are needed: rounding up would also turn 3.5 into 4, and cutting off would also
    // turn 2.5 into 2.
    EXPECT_EQ(readBarLine("2007-04-13 09:31,1,2,0.5,1.5,3.5").volume, 4);
}

TEST(BarLineTest, ALineThatDoesNotConvertRaises) {
    struct Case {
        const char* line;
        int32_t error;
    };
    const Case cases[] = {
        {" //x", 13},                                   // a blank, then slashes: a time that fails
        {"   ", 13},                                    // a line of blanks
        {"2007-04-13 09:30,1,2,0.5,1.5", 9},            // five fields
        {"2007-04-13 09:30,1,2,x,1.5,1", 13},           // a price
        {"2007-13-13 09:30,1,2,0.5,1.5,1", 13},         // a time
        {"2007-04-13 09:30,1,2,0.5,1.5,2147483648", 6}, // beyond 32 bits
        {"2007-04-13 09:30,1,2,0.5,1.5,-2147483649", 6},
        {"2007-04-13 09:30,1,2,0.5,1.5,2147483647", 0},
        {"2007-04-13 09:30,1,2,0.5,1.5,ten", 13},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf(c.line), c.error) << c.line;
}

// The unit codes, as the rows show them: 1 seconds, 2 minutes, 3 hours, 4 days, 5 weeks, 6 months,
// 8 years. Weeks are counted by the Sundays crossed: February 2007 has four and stays 4 weeks,
// while the five of December 2006 reach the limit and give 1 month. A negative count is below its
// limit too, so times in reverse order stop at seconds.
TEST(BarPeriodTest, TheFirstUnitWhoseCountIsBelowItsLimit) {
    struct Case {
        const char* what;
        platform::Date t1, t2;
        int32_t length, units;
    };
    const Case cases[] = {
        {"one minute", at(2007, 4, 13, 9, 30), at(2007, 4, 13, 9, 31), 1, 2},
        {"thirty seconds", at(2007, 4, 13, 9, 30), at(2007, 4, 13, 9, 30, 30), 30, 1},
        {"consecutive weekdays", at(2007, 4, 12), at(2007, 4, 13), 1, 4},
        {"Monday to Monday", at(2007, 4, 9), at(2007, 4, 16), 1, 5},
        {"1 Feb to 1 Mar 2007: four Sundays", at(2007, 2, 1), at(2007, 3, 1), 4, 5},
        {"1 Dec 2006 to 1 Jan 2007: five Sundays", at(2006, 12, 1), at(2007, 1, 1), 1, 6},
        {"two minute boundaries", at(2007, 4, 13, 10, 59), at(2007, 4, 13, 11, 1), 2, 2},
        {"two hours", at(2007, 4, 13, 9, 0), at(2007, 4, 13, 11, 0), 2, 3},
        {"years", at(2005, 6, 1), at(2007, 6, 1), 2, 8},
        {"equal times", at(2007, 4, 13, 9, 30), at(2007, 4, 13, 9, 30), 0, 1},
        {"second earlier", at(2007, 4, 13, 9, 31), at(2007, 4, 13, 9, 30), -60, 1},
    };
    for (const auto& c : cases) {
        const auto p = periodBetween(c.t1, c.t2);
        EXPECT_EQ(p.length, c.length) << c.what;
        EXPECT_EQ(p.units, c.units) << c.what;
    }
    // Boundaries crossed, not time elapsed.
    EXPECT_EQ(calendarDifference(3, at(2007, 4, 13, 10, 59), at(2007, 4, 13, 11, 1)), 1);
    EXPECT_EQ(calendarDifference(6, at(2007, 1, 31), at(2007, 2, 1)), 1);
    EXPECT_EQ(calendarDifference(4, at(2007, 4, 13, 23, 59), at(2007, 4, 14, 0, 1)), 1);
}

TEST(BarPeriodTest, TheFileGivesThePeriodOfItsFirstTwoDataLines) {
    int32_t length = 0;
    int32_t units = 0;
    // Both start at 0, so a value written for a file with a single bar would show.
    inferBarPeriod(data + "/oneline.kvd", length, units);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(units, 0);
    inferBarPeriod(data + "/volumes.kvd", length, units);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(units, 2);
    // One data line keeps what the window had.
    inferBarPeriod(data + "/oneline.kvd", length, units);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(units, 2);
    try {
        inferBarPeriod(data + "/none.kvd", length, units);
        FAIL() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), 53);
        EXPECT_EQ(e.description(), "File not found");
    }
}

} // namespace
