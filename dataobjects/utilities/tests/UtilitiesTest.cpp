/*
 * Checks the free helper functions for SQL quoting, null replacement, sorting, identifiers,
 * timestamps, the connection text and showing errors. The two sorts get small cases with known
 * answers, then large generated inputs checked against general properties, and bad arguments that
 * must leave the array as it was. The identifier and timestamp tests share a fixture that supplies
 * the thread's event loop. The error test swaps the message sink for one that collects texts and
 * must put the old one back before it ends.
 */
#include "dataobjects/utilities/cUtilities.h"

#include "platform/Error.h"
#include "testing/ErrorAssertions.h"
#include "testing/LogCapture.h"
#include "testing/ThreadState.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace doutilities;

TEST(NormaliseSingleQuotes, DoublesEveryApostrophe) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"'", "''"},
        {"''", "''''"},
        {"O'Brien", "O''Brien"},
        {"'a'b'", "''a''b''"},
        {"Zürich's", "Zürich''s"},
        {"no quotes", "no quotes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normaliseSingleQuotes(c.in), c.out) << c.in;
}

// Positions are 16-bit integers of the contract and count characters, not bytes.
TEST(NormaliseSingleQuotes, AnApostropheFromPosition32767RaisesOverflow) {
    // 32765 letters put the apostrophe at position 32766, the last one accepted. Doubling it gives
    // 32765 + 2 = 32767 bytes.
    EXPECT_EQ(normaliseSingleQuotes(std::string(32765, 'a') + "'").size(), 32767u);
    // One more letter moves the apostrophe to position 32767, the first one refused.
    testsupport::expectError([] { normaliseSingleQuotes(std::string(32766, 'a') + "'"); }, platform::vberr::Overflow,
                             "Utilities.cUtilities::normaliseSingleQuotes", "Overflow");
    testsupport::expectError([] { normaliseSingleQuotes(std::string(40000, 'a') + "'"); }, platform::vberr::Overflow);
    // "é" is two bytes and one character: the apostrophe after it is at position 32766, byte 32767.
    EXPECT_NO_THROW(normaliseSingleQuotes("é" + std::string(32764, 'a') + "'"));
    // One accented letter and 32765 plain ones make 32766 characters, so the apostrophe is at
    // position 32767.
    testsupport::expectError([] { normaliseSingleQuotes("é" + std::string(32765, 'a') + "'"); },
                             platform::vberr::Overflow);
    // A long text without a late apostrophe is fine.
    EXPECT_EQ(normaliseSingleQuotes("'" + std::string(40000, 'a')).size(), 40002u);
}

TEST(Nz, ReplacesOnlyNull) {
    EXPECT_EQ(platform::CStr(Nz(platform::Variant::null(), platform::Variant(""))), "");
    EXPECT_EQ(Nz(platform::Variant::null(), platform::Variant("")).VarType(), platform::vbString);
    // Zero is a value, not Null, so it must come back as the same number and not turn into the
    // empty text.
    const platform::Variant zero = Nz(platform::Variant(0), platform::Variant(""));
    EXPECT_EQ(zero.VarType(), platform::vbLong);
    EXPECT_EQ(platform::CLng(zero), 0);
    // A default-made Variant is Empty, which must pass through instead of being replaced by "x".
    EXPECT_TRUE(Nz(platform::Variant(), platform::Variant("x")).isEmpty());
    EXPECT_EQ(platform::CStr(Nz(platform::Variant("kept"), platform::Variant("x"))), "kept");
}

TEST(SortStringArray, SortsTheRangeInOrdinalOrder) {
    std::vector<std::string> data{"b", "a", "B", "A", "ab", "é", "Z"};
    EXPECT_TRUE(SortStringArray(data, 0, 6).isEmpty());
    // Order follows the character codes: "A" is 65, "Z" 90 and "a" 97, and "é" lies beyond all
    // ASCII letters. "ab" follows its own prefix "a".
    EXPECT_THAT(data, ::testing::ElementsAre("A", "B", "Z", "a", "ab", "b", "é"));

    std::vector<std::string> part{"z", "c", "b", "a", "y"};
    // Both bounds are included: positions 1 to 3 are sorted, while "z" and "y" stay at the ends
    // although they are out of order.
    SortStringArray(part, 1, 3);
    EXPECT_THAT(part, ::testing::ElementsAre("z", "a", "b", "c", "y"));
    // A range of one element and a range whose low bound exceeds its high bound leave the array
    // alone and raise nothing, as long as both bounds lie inside it.
    SortStringArray(part, 4, 4);
    SortStringArray(part, 3, 1);
    EXPECT_THAT(part, ::testing::ElementsAre("z", "a", "b", "c", "y"));
}

TEST(SortStringArray, BoundsOutsideTheArrayRaise9AndChangeNothing) {
    std::vector<std::string> data{"c", "b", "a"};
    for (auto [low, hi] : {std::pair{-1, 2}, std::pair{0, 3}, std::pair{1, 5}}) {
        testsupport::expectError([&] { SortStringArray(data, low, hi); }, platform::vberr::SubscriptOutOfRange);
        // Still in the first order after each error, so the bounds must be checked before any
        // element moves.
        EXPECT_THAT(data, ::testing::ElementsAre("c", "b", "a"));
    }
}

// Already sorted, reversed and all-equal inputs are where a quicksort goes deep; the result must still be
// the ordered permutation.
TEST(SortStringArray, LargeInputsComeOutOrdered) {
    // The fixed seed gives the same input on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<std::vector<std::string>> inputs(4);
    for (int i = 0; i < 100000; ++i) {
        // Four shapes of 100000 texts: random with about 100 copies of each key, ascending,
        // descending and all equal. The offsets in the next two lines keep every number at seven
        // digits, so text order agrees with number order.
        inputs[0].push_back(std::to_string(random() % 1000));
        inputs[1].push_back(std::to_string(1000000 + i));
        inputs[2].push_back(std::to_string(2000000 - i));
        inputs[3].push_back("same");
    }
    for (auto& data : inputs) {
        auto expected = data;
        std::sort(expected.begin(), expected.end());
        SortStringArray(data, 0, static_cast<int32_t>(data.size()) - 1);
        EXPECT_EQ(data, expected);
    }
}

// Makes one entry per key in the given order, so a position in keys is also the index value that
// refers to it.
std::vector<std::shared_ptr<cSortEntry>> entries(const std::vector<std::string>& keys) {
    std::vector<std::shared_ptr<cSortEntry>> out;
    for (const auto& k : keys) {
        auto e = createSortEntry();
        e->key(k);
        out.push_back(e);
    }
    return out;
}

TEST(QuickSort, OrdersTheIndexByKeyAndLeavesTheDataAlone) {
    const auto data = entries({"c", "a", "b"});
    std::vector<int32_t> index{0, 1, 2};
    EXPECT_TRUE(QuickSort(index, data, 0, 2).isEmpty());
    // The index lists positions, not ranks: "a" is at 1, "b" at 2 and "c" at 0.
    EXPECT_THAT(index, ::testing::ElementsAre(1, 2, 0));
    EXPECT_EQ(data[0]->key(), "c");
    EXPECT_EQ(data[1]->key(), "a");
    EXPECT_EQ(data[2]->key(), "b");

    std::mt19937 random(3);
    std::vector<std::string> keys;
    // 5000 keys drawn from 700 values guarantee many equal keys, hence the "less or equal"
    // comparison below.
    for (int i = 0; i < 5000; ++i)
        keys.push_back(std::to_string(random() % 700));
    const auto many = entries(keys);
    std::vector<int32_t> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int32_t>(i);
    QuickSort(order, many, 0, static_cast<int32_t>(order.size()) - 1);
    for (size_t i = 1; i < order.size(); ++i)
        ASSERT_LE(many[static_cast<size_t>(order[i - 1])]->key(), many[static_cast<size_t>(order[i])]->key());
    // Sorted back, the index must be 0 to 4999 again. The key check alone would also accept an
    // index that repeats one position and loses others.
    std::sort(order.begin(), order.end());
    for (size_t i = 0; i < order.size(); ++i)
        ASSERT_EQ(order[i], static_cast<int32_t>(i));
}

TEST(QuickSort, BadBoundsOrIndexValuesRaiseAndChangeNothing) {
    const auto data = entries({"c", "a", "b"});
    std::vector<int32_t> index{2, 1, 0};
    testsupport::expectError([&] { QuickSort(index, data, 0, 3); }, platform::vberr::SubscriptOutOfRange);
    // The bounds are valid here, but the value 3 points past the three entries.
    std::vector<int32_t> badIndex{2, 3, 0};
    testsupport::expectError([&] { QuickSort(badIndex, data, 0, 2); }, platform::vberr::SubscriptOutOfRange);
    EXPECT_THAT(badIndex, ::testing::ElementsAre(2, 3, 0));
    auto withHole = data;
    // The index still holds 2, 1, 0, so the missing entry is the middle one, whose key is needed
    // as the pivot.
    withHole[1] = nullptr;
    testsupport::expectError([&] { QuickSort(index, withHole, 0, 2); }, platform::vberr::ObjectNotSet);
    EXPECT_THAT(index, ::testing::ElementsAre(2, 1, 0));
}

class Identifiers : public testsupport::ThreadStateTest {};

// The clock does not move between the calls: the generator must not depend on it.
TEST_F(Identifiers, GenerateIdDiffersAtOneInstantAndStaysInRange) {
    std::set<int32_t> seen;
    for (int i = 0; i < 1000; ++i) {
        const int32_t id = generateID();
        ASSERT_GE(id, 1);
        ASSERT_LE(id, 1999999999);
        seen.insert(id);
    }
    // Random numbers may repeat, so a few duplicates are allowed. Among 1000 draws from nearly two
    // thousand million values even one is unlikely, while a generator tied to the clock would fail
    // clearly.
    EXPECT_GT(seen.size(), 990u);
}

TEST_F(Identifiers, GenerateTextIdIsUpperCaseHexWithoutLeadingZeros) {
    // The first digit may not be 0, which rules out leading zeros and the value 0. The largest
    // identifier, 1999999999, is 773593FF, so eight digits suffice.
    const std::regex hex("[1-9A-F][0-9A-F]{0,7}");
    for (int i = 0; i < 500; ++i) {
        const std::string id = generateTextID();
        ASSERT_TRUE(std::regex_match(id, hex)) << id;
        const unsigned long value = std::stoul(id, nullptr, 16);
        ASSERT_GE(value, 1u);
        ASSERT_LE(value, 1999999999u);
    }
}

TEST_F(Identifiers, TimestampIsTheLoopsClock) {
    EXPECT_EQ(static_cast<double>(getTimestamp()), static_cast<double>(loop.now()));
}

TEST(ConnectionString, IsTheFixedText) {
    EXPECT_EQ(getConnectionString(),
              "Provider=MSDataShape.1;Persist Security Info=True;Data Source=localhost;User ID=\"\";Password=\"\";"
              "Integrated Security=SSPI;Initial Catalog=Trading;Data Provider=SQLOLEDB.1");
}

TEST(ErrorShow, ShowsTheThreadsLastErrorThroughTheSink) {
    std::vector<std::string> shown;
    // The sink refers to the local vector, so it must be replaced before this test returns.
    const MessageSink previous = setMessageSink([&](const std::string& text) { shown.push_back(text); });
    try {
        platform::raiseRuntimeError(platform::vberr::TypeMismatch);
    } catch (const platform::Error&) {
        errorShow();
    }
    // Another thread has a last error of its own.
    std::thread([] {
        try {
            // The number is shown as a signed value, which is why the expected text has
            // -2147220991.
            throw platform::Error(static_cast<int32_t>(0x80040201u), "here", "Stimulus 3 not permitted in state 1");
        } catch (const platform::Error&) {
            errorShow();
        }
    }).join();
    // Called outside any handler and after the other thread's error, this must still show error
    // 13: the last error is kept per thread and outlives its catch block. The join above also
    // means that shown is not used by two threads at once.
    errorShow();
    setMessageSink(previous);
    EXPECT_THAT(shown, ::testing::ElementsAre("Error 13: Type mismatch",
                                              "Error -2147220991: Stimulus 3 not permitted in state 1",
                                              "Error 13: Type mismatch"));

    // With the earlier sink back in place, the text is expected in the log.
    testsupport::LogCapture capture;
    errorShow();
    EXPECT_TRUE(capture.contains("Error 13: Type mismatch"));
}

} // namespace
