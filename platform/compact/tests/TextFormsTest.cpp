/*
 * Round-trips texts through the compact string holders and compares what comes back byte for byte.
 * TinyText is driven through each pair of kept forms, RareText through setting and clearing, and
 * RareTexts through separate numbered slots. In all three, a copy has to own its text, so changing
 * the source afterwards must not show in the copy, and assigning an object to itself must leave
 * the text as it was.
 */
#include "platform/compact/RareText.h"
#include "platform/compact/TinyText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::TinyText;

TEST(TinyTextTest, EveryLengthAndByteReadsBackExactly) {
    // Seven characters are kept inside the word, eight and more apart: each side of the bound, and bytes
    // that a sign or a terminator would spoil.
    const std::string cases[] = {"",
                                 "1",
                                 "1234567",
                                 "12345678",
                                 std::string("\0\0", 2),
                                 "\xff\x80",
                                 "abcdefghij",
                                 std::string(7, '\xff'),
                                 std::string(300, 'x')};
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.size());
        TinyText tiny;
        tiny = text;
        EXPECT_EQ(tiny.str(), text);
        EXPECT_EQ(tiny.empty(), text.empty());
        const TinyText copy = tiny;
        EXPECT_EQ(copy.str(), text);
        EXPECT_EQ(copy, tiny);
    }
}

// The second assignment has to drop or reuse whatever the first one left, which a test on a fresh
// object would not reach.
TEST(TinyTextTest, EachTextGivenOverEveryOtherReadsBackExactly) {
    // Inside over apart, apart over apart and apart over inside, each of the same and of another length.
    const std::string cases[] = {"", "1234567", "12345678", std::string(300, 'x'), "abcdefghij"};
    for (const std::string& first : cases)
        for (const std::string& then : cases) {
            SCOPED_TRACE(first.size());
            SCOPED_TRACE(then.size());
            TinyText tiny;
            tiny = first;
            tiny = then;
            EXPECT_EQ(tiny.str(), then);
            EXPECT_EQ(tiny.empty(), then.empty());
        }
}

TEST(TinyTextTest, CopiesAreDeepAndSelfAssignmentKeepsTheText) {
    TinyText a;
    a = "a text kept apart";
    TinyText b = a;
    // Only the source changes here, so b would read "short" if the two shared storage.
    a = "short";
    EXPECT_EQ(b.str(), "a text kept apart");
    TinyText& alias = b;
    b = alias;
    EXPECT_EQ(b.str(), "a text kept apart");
    // A move from itself must keep the text too; releasing the target's storage before reading the
    // source would lose it.
    b = std::move(alias);
    EXPECT_EQ(b.str(), "a text kept apart");
    b = "";
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(b, TinyText());
}

TEST(RareTextTest, AnEmptyTextHoldsNoneAndCopiesAreDeep) {
    platform::RareText text;
    EXPECT_EQ(text.str(), "");
    text = std::string("firm");
    platform::RareText copy = text;
    text = std::string("");
    EXPECT_EQ(text.str(), "");
    EXPECT_EQ(copy.str(), "firm");
    platform::RareText& alias = copy;
    copy = alias;
    EXPECT_EQ(copy.str(), "firm");
}

TEST(RareTextsTest, EachTextIsKeptApartAndSelfAssignmentKeepsThem) {
    platform::RareTexts<3> texts;
    // Setting an empty text on an unused slot must read back like a slot that was not set at all.
    texts.set(1, "");
    EXPECT_EQ(texts.get(1), "");
    texts.set(2, "reason");
    platform::RareTexts<3> copy = texts;
    texts.set(2, "other");
    EXPECT_EQ(copy.get(2), "reason");
    EXPECT_EQ(copy.get(0), "");
    platform::RareTexts<3>& alias = copy;
    copy = alias;
    EXPECT_EQ(copy.get(2), "reason");
}

} // namespace
