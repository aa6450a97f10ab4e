/*
 * These tests fix the order, the index numbers and the error texts of the linked list. The fixture
 * gives each test a list of 50 slots and an add that stores the key as the item too, so a walk
 * that reads items shows the order of the keys. Walking both ways checks the next and prev links
 * separately.
 */
#include "collections/LinkedList.h"

#include "platform/ErrorNumbers.h"
#include "testing/ErrorAssertions.h"

#include <gtest/gtest.h>

#include <vector>

using collections::LinkedList;
using platform::Variant;
using testsupport::expectError;
namespace errors = platform::errors;

namespace {

std::vector<int32_t> keysInOrder(const LinkedList& l) {
    std::vector<int32_t> out;
    // An empty list has to be caught here, as firstIndex raises an error instead of returning -1.
    if (l.count() == 0) return out;
    for (int32_t i = l.firstIndex(); i != -1; i = l.nextIndex(i))
        out.push_back(platform::CLng(l.itemAt(i)));
    return out;
}

std::vector<int32_t> keysBackwards(const LinkedList& l) {
    std::vector<int32_t> out;
    for (int32_t i = l.lastIndex(); i != -1; i = l.prevIndex(i))
        out.push_back(platform::CLng(l.itemAt(i)));
    return out;
}

struct LinkedListTest : ::testing::Test {
    LinkedList list;
    void SetUp() override { list.initialCapacity(50); }
    int32_t add(int32_t key, int32_t hint) { return list.add(Variant(key), Variant(key), hint); }
};

} // namespace

TEST(LinkedListNew, HasOneSlotAndNoEntries) {
    LinkedList l;
    EXPECT_EQ(l.capacity(), 1);
    EXPECT_EQ(l.count(), 0);
    expectError([&] { l.firstIndex(); }, errors::InvalidState, "BrokerlinkSP.LinkedList::firstIndex", "List is empty");
    expectError([&] { l.itemAt(2); }, errors::InvalidState, "BrokerlinkSP.LinkedList::itemAt", "List is empty");
}

TEST_F(LinkedListTest, InsertsInOrderWalkingFromTheHint) {
    EXPECT_EQ(add(10, 0), 2);
    EXPECT_EQ(add(20, 2), 3);
    EXPECT_EQ(add(30, 3), 4);
    // The hint is the entry of 30, so the walk goes back past 20 and puts 15 between 10 and 20;
    // the index is still the next unused one, 5.
    EXPECT_EQ(add(15, 4), 5);
    EXPECT_EQ(list.nextIndex(2), 5);
    EXPECT_EQ(list.nextIndex(5), 3);
    EXPECT_EQ(keysInOrder(list), (std::vector<int32_t>{10, 15, 20, 30}));
    EXPECT_EQ(keysBackwards(list), (std::vector<int32_t>{30, 20, 15, 10}));
    EXPECT_EQ(list.nextIndex(list.lastIndex()), -1);
    EXPECT_EQ(list.prevIndex(list.firstIndex()), -1);
}

TEST_F(LinkedListTest, EqualKeysKeepTheirOrderAndTheTailHintWalksBack) {
    list.add(Variant("first"), Variant(20), 0);
    list.add(Variant("ten"), Variant(10), 1);
    // The hint is the tail: the walk back stops at the equal key already there, so the later item
    // lands behind it.
    const int32_t second = list.add(Variant("second"), Variant(20), 1);
    list.add(Variant("five"), Variant(5), 1);
    std::vector<std::string> items;
    for (int32_t i = list.firstIndex(); i != -1; i = list.nextIndex(i))
        items.push_back(platform::CStr(list.itemAt(i)));
    EXPECT_EQ(items, (std::vector<std::string>{"five", "ten", "first", "second"}));
    EXPECT_EQ(list.lastIndex(), second);
}

TEST_F(LinkedListTest, GrowsByTheIncrementWhenFull) {
    int32_t hint = 0;
    // Passing the last index as the next hint keeps each insertion beside its place.
    for (int32_t k = 1; k <= 50; ++k)
        hint = add(k, hint);
    EXPECT_EQ(list.capacity(), 50);
    // No increment was set, yet the list grows by 50, its initial size.
    add(51, hint);
    EXPECT_EQ(list.capacity(), 100);
    EXPECT_EQ(list.count(), 51);
}

TEST_F(LinkedListTest, RefusesBadHintsAndSentinelRemoval) {
    add(10, 0);
    // Index 3 is the first slot not yet used, just past the single entry at 2.
    expectError([&] { add(20, 3); }, errors::InvalidArgument, "LinkedList:add", "Invalid value for hint argument");
    expectError([&] { add(20, -1); }, errors::InvalidArgument, "LinkedList:add", "Invalid value for hint argument");
    EXPECT_EQ(list.count(), 1);
    for (int32_t i : {0, 1}) {
        expectError([&] { list.remove(i); }, errors::InvalidArgument, "BrokerlinkSP.LinkedList::remove",
                    "Can't remove head or tail entries");
    }
    EXPECT_EQ(platform::CLng(list.remove(2)), 10);
    EXPECT_EQ(list.count(), 0);
    expectError([&] { list.firstIndex(); }, errors::InvalidState, "BrokerlinkSP.LinkedList::firstIndex",
                "List is empty");
    expectError([&] { list.remove(2); }, errors::InvalidState, "BrokerlinkSP.LinkedList::remove", "List is empty");
}
