/*
 * Checks a collection whose items are reached by one-based position or by an optional key. The
 * fixture refills four items before each test, one of them without a key, so that positions and
 * keys can be checked against each other as items come and go. Expected failures run as callables
 * through errorNumber, which yields the error number to compare. The later tests use item types
 * with a special destructor or move constructor to see the collection's state in the middle of a
 * removal and after a failed add.
 */
#include "platform/KeyedCollection.h"

#include "testing/ErrorAssertions.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using platform::Error;
using platform::ExactKeyedCollection;
using platform::KeyedCollection;
namespace vberr = platform::vberr;

using testsupport::errorNumber;

// Copies the items out in iteration order, so one comparison covers content, order and length.
std::vector<std::string> items(const KeyedCollection<std::string>& c) {
    return {c.begin(), c.end()};
}

class KeyedCollectionTest : public testing::Test {
protected:
    void SetUp() override {
        c.Add("one", "K1");
        // Left without a key on purpose: it takes position 2 but no key leads to it.
        c.Add("two");
        c.Add("three", "K3");
        c.Add("four", "K4");
    }
    KeyedCollection<std::string> c;
};

TEST_F(KeyedCollectionTest, KeepsInsertionOrderAndCountsFromOne) {
    EXPECT_EQ(c.Count(), 4);
    EXPECT_EQ(c.Item(1), "one");
    EXPECT_EQ(c.Item(4), "four");
    EXPECT_EQ(items(c), (std::vector<std::string>{"one", "two", "three", "four"}));
}

TEST_F(KeyedCollectionTest, KeysIgnoreAsciiCase) {
    EXPECT_EQ(c.Item("k3"), "three");
    EXPECT_EQ(c.Item("K3"), "three");
    EXPECT_TRUE(c.Contains("k1"));
    EXPECT_FALSE(c.Contains("two"));
    EXPECT_EQ(errorNumber([&] { c.Add("again", "k4"); }), vberr::DuplicateKey);
    EXPECT_EQ(c.Count(), 4);
    // Item hands out a reference, so a write through the key shows up under the position too.
    c.Item("K1") = "uno";
    EXPECT_EQ(c.Item(1), "uno");
}

TEST_F(KeyedCollectionTest, FindAnswersNullForAnAbsentKeyAndTheItemInAnyCase) {
    // ASSERT rather than EXPECT, because the next line dereferences the pointer.
    ASSERT_NE(c.find("k3"), nullptr);
    EXPECT_EQ(*c.find("k3"), "three");
    EXPECT_EQ(c.find("two"), nullptr); // an item added without a key is found by position only
    EXPECT_EQ(c.find(""), nullptr);
    c.Remove(2);
    // as_const selects the const overload of find. "four" has moved from position 4 to 3 by now.
    EXPECT_EQ(*std::as_const(c).find("K4"), "four"); // still its own item after the positions shift
    *c.find("K1") = "uno";
    EXPECT_EQ(c.Item(1), "uno");
}

TEST_F(KeyedCollectionTest, PositionsCloseUpOnRemoval) {
    c.Remove(2);
    EXPECT_EQ(items(c), (std::vector<std::string>{"one", "three", "four"}));
    EXPECT_EQ(c.Item(2), "three");
    EXPECT_EQ(c.Item("K4"), "four"); // keys still find their items after the shift
    c.Remove("k1");
    EXPECT_EQ(items(c), (std::vector<std::string>{"three", "four"}));
    EXPECT_EQ(c.Item("K3"), "three");
    EXPECT_FALSE(c.Contains("K1"));
    c.Add("one again", "K1"); // a removed key can be used again
    // The reused key does not bring back the old place: the item goes to the end, after "three"
    // and "four".
    EXPECT_EQ(c.Item(3), "one again");
    EXPECT_EQ(c.Item("k1"), "one again");
}

// A copy and the collection it was copied from go their own ways, keys and all.
TEST_F(KeyedCollectionTest, ACopyKeepsItsOwnKeys) {
    KeyedCollection<std::string> copy(c);
    // From here the source loses its items and keys while the copy must still answer for all of
    // its own.
    c.Remove("K1");
    c.Clear();
    EXPECT_EQ(items(copy), (std::vector<std::string>{"one", "two", "three", "four"}));
    copy.Remove("k3");
    EXPECT_EQ(copy.Item("K4"), "four");
    KeyedCollection<std::string> assigned;
    assigned = copy;
    // "four" stood at position 3 in both collections. Removing it from one must leave the other's
    // key and position alone.
    copy.Remove("K4");
    EXPECT_EQ(assigned.Item("k4"), "four");
    EXPECT_EQ(assigned.Item(3), "four");
    // Removing from the target shows that keys and positions moved over together: "four" shifts
    // from 3 to 2 and is still found by its key.
    KeyedCollection<std::string> moved(std::move(assigned));
    moved.Remove("K1");
    EXPECT_EQ(items(moved), (std::vector<std::string>{"two", "four"}));
    EXPECT_EQ(moved.Item("k4"), "four");
}

// An unknown key and a bad position raise different errors. With four items the valid positions
// are 1 to 4, so 0, -1 and 5 are all refused.
TEST_F(KeyedCollectionTest, ErrorsForMissingKeysAndBadPositions) {
    const struct {
        const char* what;
        std::function<void()> call;
        int32_t number;
    } cases[] = {
        {"Item(missing key)", [&] { c.Item("nope"); }, vberr::InvalidProcedureCall},
        {"Remove(missing key)", [&] { c.Remove("nope"); }, vberr::InvalidProcedureCall},
        {"Item(0)", [&] { c.Item(0); }, vberr::SubscriptOutOfRange},
        {"Item(Count + 1)", [&] { c.Item(5); }, vberr::SubscriptOutOfRange},
        {"Item(-1)", [&] { c.Item(-1); }, vberr::SubscriptOutOfRange},
        {"Remove(0)", [&] { c.Remove(0); }, vberr::SubscriptOutOfRange},
        {"Remove(5)", [&] { c.Remove(5); }, vberr::SubscriptOutOfRange},
        {"Add(duplicate)", [&] { c.Add("x", "K3"); }, vberr::DuplicateKey},
    };
    for (const auto& k : cases)
        EXPECT_EQ(errorNumber(k.call), k.number) << k.what;
    // None of the refused calls may have added or removed anything.
    EXPECT_EQ(c.Count(), 4);
    // The last row of the table already proves that this call throws, so only the text is checked
    // here.
    try {
        c.Add("x", "K3");
    } catch (const Error& e) {
        EXPECT_EQ(e.description(), "This key is already associated with an element of this collection");
    }
}

TEST_F(KeyedCollectionTest, ClearEmptiesItemsAndKeys) {
    c.Clear();
    EXPECT_EQ(c.Count(), 0);
    EXPECT_FALSE(c.Contains("K1"));
    EXPECT_EQ(c.begin(), c.end());
    c.Add("new", "K1");
    EXPECT_EQ(c.Item(1), "new");
}

TEST(KeyedCollectionExactTest, ExactKeysTellCaseApart) {
    ExactKeyedCollection<int> c;
    c.Add(1, "abc");
    c.Add(2, "ABC");
    EXPECT_EQ(c.Item("abc"), 1);
    EXPECT_EQ(c.Item("ABC"), 2);
    EXPECT_EQ(errorNumber([&] { c.Item("Abc"); }), vberr::InvalidProcedureCall);
    EXPECT_EQ(errorNumber([&] { c.Add(3, "abc"); }), vberr::DuplicateKey);
}

// An item whose destructor looks into the collection that held it.
struct Watcher {
    // A plain pointer that does not keep the collection alive. It must be null by the time the
    // collection itself is destroyed.
    KeyedCollection<std::shared_ptr<Watcher>>* owner;
    int32_t* countSeen;
    ~Watcher() {
        // Records how many items the collection reports at the moment this one is released.
        if (owner != nullptr) *countSeen = owner->Count();
    }
};

TEST(KeyedCollectionOwnershipTest, RemovedItemIsReleasedAfterTheCollectionIsConsistent) {
    KeyedCollection<std::shared_ptr<Watcher>> c;
    int32_t seen = -1;
    c.Add(std::make_shared<Watcher>(Watcher{&c, &seen}), "a");
    c.Add(std::make_shared<Watcher>(Watcher{&c, &seen}), "b");
    // The temporary Watchers passed to make_shared also ran their destructors and wrote to seen,
    // so it is reset before the removal that counts.
    seen = -1;
    c.Remove("a");
    // 1 means the collection had already dropped "a" when the destructor ran. A 2 would mean the
    // item was released too early.
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(c.Contains("b"));
    // "b" is destroyed along with the collection. Without this its destructor would call into a
    // half-destroyed collection and write to seen, which is declared later and so already gone.
    c.Item("b")->owner = nullptr;
}

TEST(KeyedCollectionOwnershipTest, IteratesConstAndMutable) {
    KeyedCollection<int> c;
    for (int i = 1; i <= 3; ++i)
        c.Add(i, std::to_string(i));
    for (int& v : c)
        v *= 10;
    const auto& cc = c;
    int sum = 0;
    for (int v : cc)
        sum += v;
    // 10 + 20 + 30: the loop above wrote through references into the stored items.
    EXPECT_EQ(sum, 60);
    EXPECT_EQ(cc.Item("2"), 20);
    EXPECT_EQ(cc.end() - cc.begin(), 3);
}

} // namespace

namespace {

// An item whose move fails when armed, as storing it fails when memory runs out.
struct FragileItem {
    // Shared by all instances, so a test that sets it must clear it before it stores anything
    // else.
    static inline bool failMoves = false;
    int value = 0;
    explicit FragileItem(int v) : value(v) {}
    FragileItem(const FragileItem&) = default;
    // NOLINTNEXTLINE(performance-noexcept-move-constructor): throws on purpose
    FragileItem(FragileItem&& other) : value(other.value) {
        if (failMoves) throw std::bad_alloc();
    }
    FragileItem& operator=(const FragileItem&) = default;
    FragileItem& operator=(FragileItem&&) = default;
};

TEST(KeyedCollectionAdd, AnItemThatCannotBeStoredLeavesNoKeyBehind) {
    KeyedCollection<FragileItem> c;
    c.Add(FragileItem(1), "a");
    // Armed after "a" is stored, so that the failure hits the second add alone.
    FragileItem::failMoves = true;
    EXPECT_THROW(c.Add(FragileItem(2), "b"), std::bad_alloc);
    FragileItem::failMoves = false;
    EXPECT_EQ(c.Count(), 1);
    EXPECT_FALSE(c.Contains("b"));
    EXPECT_EQ(errorNumber([&] { (void)c.Item("b"); }), vberr::InvalidProcedureCall);
    c.Add(FragileItem(3), "b");
    EXPECT_EQ(c.Item("b").value, 3);
    // The retried item lands at position 2, so the failed add left no gap either.
    EXPECT_EQ(c.Item(2).value, 3);
}

} // namespace
