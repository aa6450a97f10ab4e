/*
 * Pins down string functions for comparing, trimming, slicing, searching, splitting and reading
 * numbers, by exact results for ordinary and edge inputs. Positions count from one, and a search
 * that finds nothing gives 0. Arguments out of range raise an error; errorNumber runs a lambda and
 * yields the number of that error for comparison. The tests share no state and can run in any
 * order.
 */
#include "platform/Text.h"

#include "platform/Error.h"

#include "testing/ErrorAssertions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace platform;

using testsupport::errorNumber;

// '_' is 95, between 'A' at 65 and 'a' at 97, so its place below "a" shows that letters are folded
// to lower case, not upper.
TEST(TextTest, CaseInsensitiveCompareAndHashFoldAsciiOnly) {
    EXPECT_EQ(compareText("abc", "ABC"), 0);
    EXPECT_EQ(compareText("abc", "ABD"), -1);
    EXPECT_EQ(compareText("b", "A"), 1);
    EXPECT_EQ(compareText("ab", "ABC"), -1);
    EXPECT_EQ(compareText("_", "a"), -1);              // '_' sorts below the folded letters
    EXPECT_EQ(compareText("\xc3\xa9", "\xc3\x89"), 1); // non-ASCII bytes are not folded
    EXPECT_TRUE(iequals("Hello", "hELLO"));
    EXPECT_FALSE(iequals("Hello", "Hell"));
    EXPECT_EQ(ihash("$Default"), ihash("$DEFAULT"));
    EXPECT_NE(ihash("abc"), ihash("abd"));
    EXPECT_EQ(UCase("mixed Case 1"), "MIXED CASE 1");
    EXPECT_EQ(LCase("MIXED Case 1"), "mixed case 1");
}

TEST(TextTest, TrimRemovesSpacesOnly) {
    EXPECT_EQ(Trim("  a b  "), "a b");
    EXPECT_EQ(Trim("\ta\t"), "\ta\t");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(LTrim("  a  "), "a  ");
    EXPECT_EQ(RTrim("  a  "), "  a");
}

// Counts beyond the end are cut to what is there, and a start past the end gives "". A negative
// count or a start of 0 raises instead.
TEST(TextTest, LeftMidRight) {
    EXPECT_EQ(Left("abcdef", 2), "ab");
    EXPECT_EQ(Left("abc", 10), "abc");
    EXPECT_EQ(Left("abc", 0), "");
    EXPECT_EQ(Right("abcdef", 2), "ef");
    EXPECT_EQ(Right("abc", 10), "abc");
    EXPECT_EQ(Mid("abcdef", 2, 3), "bcd");
    EXPECT_EQ(Mid("abcdef", 5, 10), "ef");
    EXPECT_EQ(Mid("abcdef", 3), "cdef");
    EXPECT_EQ(Mid("abc", 4), "");
    EXPECT_EQ(Mid("abc", 9, 1), "");
    EXPECT_EQ(errorNumber([] { Left("a", -1); }), vberr::InvalidProcedureCall);
    EXPECT_EQ(errorNumber([] { Right("a", -1); }), vberr::InvalidProcedureCall);
    EXPECT_EQ(errorNumber([] { Mid("a", 0); }), vberr::InvalidProcedureCall);
    EXPECT_EQ(errorNumber([] { Mid("a", 1, -1); }), vberr::InvalidProcedureCall);
}

TEST(TextTest, InStrCountsFromOne) {
    EXPECT_EQ(InStr("abcabc", "c"), 3);
    EXPECT_EQ(InStr(4, "abcabc", "c"), 6);
    EXPECT_EQ(InStr(7, "abcabc", "c"), 0);
    EXPECT_EQ(InStr("abc", "x"), 0);
    EXPECT_EQ(InStr("abc", "B"), 0);
    EXPECT_EQ(InStr("abc", "B", vbTextCompare), 2);
    // An empty search text is found at the start position itself, up to one past the end: 4 for
    // "abc", but not 5. In an empty text even that gives 0.
    EXPECT_EQ(InStr(2, "abc", ""), 2);
    EXPECT_EQ(InStr(4, "abc", ""), 4);
    EXPECT_EQ(InStr(5, "abc", ""), 0);
    EXPECT_EQ(InStr("", ""), 0);
    EXPECT_EQ(InStr("", "a"), 0);
    EXPECT_EQ(errorNumber([] { InStr(0, "abc", "a"); }), vberr::InvalidProcedureCall);
    EXPECT_EQ(InStrRev("abcabc", "bc"), 5);
    EXPECT_EQ(InStrRev("abcabc", "BC", vbTextCompare), 5);
    EXPECT_EQ(InStrRev("abc", "x"), 0);
    EXPECT_EQ(InStrRev("abc", ""), 3);
    EXPECT_EQ(InStrRev("ab", "abc", vbTextCompare), 0);
}

TEST(TextTest, ReplaceSplitJoin) {
    EXPECT_EQ(Replace("a\r\nb\r\nc", "\r\n", "; "), "a; b; c");
    EXPECT_EQ(Replace("aAa", "a", "x"), "xAx");
    EXPECT_EQ(Replace("aAa", "a", "x", vbTextCompare), "xxx");
    // Replaced text is not scanned again: the first "aa" becomes "a", the last "a" is left over,
    // giving "aa". Rescanning would give "a".
    EXPECT_EQ(Replace("aaa", "aa", "a"), "aa");
    EXPECT_EQ(Replace("abc", "", "x"), "abc");
    EXPECT_EQ(Replace("", "a", "x"), "");

    EXPECT_EQ(Split("a,b,,c", ","), (std::vector<std::string>{"a", "b", "", "c"}));
    EXPECT_EQ(Split("a b"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Split("a,", ","), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(Split("a::b", "::"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Split("abc", ""), (std::vector<std::string>{"abc"}));
    // Empty fields are kept, even at the end, yet an empty text splits into no fields at all
    // rather than one empty one.
    EXPECT_TRUE(Split("", ",").empty());

    EXPECT_EQ(Join({"a", "b", "c"}, ","), "a,b,c");
    EXPECT_EQ(Join({"a", "b"}), "a b");
    EXPECT_EQ(Join({}, ","), "");
    EXPECT_EQ(Join(Split("x;y;z", ";"), ";"), "x;y;z");
}

// Blanks, tabs and line feeds are skipped even between digits, so "1615 198th" reads as 1615198,
// and reading stops at the first character that cannot continue the number. Hex of four digits is
// taken as signed 16-bit, so &hffff is -1 while &H10000 is 65536; eight digits wrap at 32 bits.
TEST(TextTest, ValReadsTheLeadingNumber) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"  1615 198th Street", 1615198},
        {"12abc", 12},
        {"-3.5", -3.5},
        {"- 3", -3},
        {"+7", 7},
        {".5", 0.5},
        {"1.2.3", 1.2},
        {"1e3", 1000},
        {"1E-2x", 0.01},
        {"2D2", 200},
        {"1e", 1},
        {"\t4\n2", 42},
        {"abc", 0},
        {"", 0},
        {"--5", 0},
        {"&HFF", 255},
        {"&hffff", -1},
        {"&H10000", 65536},
        {"&HFFFFFFFF", -1},
        {"&O17", 15},
        {"&H", 0},
        {"1e-400", 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Val(c.text), c.value) << c.text;
    EXPECT_EQ(errorNumber([] { Val("1e400"); }), vberr::Overflow);
    // Beyond a Double through its digits, though the exponent is negative; below it through many digits.
    EXPECT_EQ(errorNumber([] { Val(std::string(400, '9') + "e-1"); }), vberr::Overflow);
    // The first text is 10^-402 and the second about 10^-381, both below the smallest Double, so
    // they read as 0 instead of raising.
    EXPECT_EQ(Val("0." + std::string(400, '0') + "1e-1"), 0);
    EXPECT_EQ(Val(std::string(20, '1') + "e-400"), 0);
    // Nine hex digits need more than 32 bits.
    EXPECT_EQ(errorNumber([] { Val("&H123456789"); }), vberr::Overflow);
}

TEST(TextTest, SpaceAndString) {
    EXPECT_EQ(Space(3), "   ");
    EXPECT_EQ(String(2, '-'), "--");
    EXPECT_EQ(Space(0), "");
    EXPECT_EQ(errorNumber([] { Space(-1); }), vberr::InvalidProcedureCall);
}

} // namespace
