/*
 * Checks that the counted holders free a block once, when its last share goes, and that changing
 * one holder leaves what the others hold alone. The CountedRef tests pass a deleter whose static
 * members record how often it ran and what a chosen holder held at that moment; the fixture clears
 * them before each test. The remaining tests need no such probe: they tell a shared block from an
 * equal one by asking the holders themselves, through sameAs and sameBlock, or by storing into one
 * and reading the other.
 */
#include "platform/compact/CountedRef.h"
#include "platform/compact/SharedLinks.h"
#include "platform/compact/SharedText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using platform::CountedRef;

// The count starts at 1, which is the share of the Ref made from the new block. Two copies of that
// Ref therefore bring it to 3, not 2.
struct Block {
    std::atomic<uint32_t> refs{1};
    int value = 0;
};
// Counts the blocks let go and can reach back into the holder that held the block.
struct CountingFree {
    static inline int freed = 0;
    static inline CountedRef<Block, CountingFree>* reachBack = nullptr;
    static inline Block* seen = nullptr;
    // The holder is read before the delete, so seen is what it held while the old block was being
    // let go. Only the pointer is kept; the tests compare it and never follow it.
    void operator()(Block* block) const noexcept {
        ++freed;
        if (reachBack) seen = reachBack->get();
        delete block;
    }
};
using Ref = CountedRef<Block, CountingFree>;

struct CountedRefTest : ::testing::Test {
    // The statics outlive a test, so a count or a pointer to a dead local holder would otherwise
    // reach the next one.
    void SetUp() override { CountingFree::freed = 0, CountingFree::reachBack = nullptr, CountingFree::seen = nullptr; }
};

TEST_F(CountedRefTest, TheLastShareLetsGoOfTheBlockOnce) {
    {
        Ref a(new Block);
        Ref b(a);
        Ref c;
        c = b;
        EXPECT_TRUE(a.shared());
        EXPECT_EQ(a->refs.load(), 3u);
        // A move passes c's share to d, so the count stays at 3 and c is left null.
        Ref d(std::move(c));
        EXPECT_FALSE(c);
        EXPECT_EQ(a->refs.load(), 3u);
        // Dropping a and b takes the count from 3 to 1. The block lives on through d alone, which
        // is why nothing is freed until the scope ends.
        a.reset();
        b = Ref();
        EXPECT_EQ(CountingFree::freed, 0);
        EXPECT_FALSE(d.shared());
    }
    EXPECT_EQ(CountingFree::freed, 1);
}

TEST_F(CountedRefTest, SelfAssignmentKeepsTheShare) {
    Ref a(new Block);
    Ref& alias = a;
    // The only share is assigned to itself: letting go of it before taking the new one would bring
    // the count to 0 and free the block still in use.
    a = alias;
    EXPECT_EQ(a->refs.load(), 1u);
    a = std::move(alias);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->refs.load(), 1u);
    EXPECT_EQ(CountingFree::freed, 0);
}

TEST_F(CountedRefTest, ADestructorThatReachesBackFindsTheNewBlock) {
    Ref held(new Block);
    auto* fresh = new Block;
    CountingFree::reachBack = &held;
    // The old block's deleter must find fresh already in place, so the holder has to store its new
    // pointer before it drops the old share.
    held.reset(fresh);
    EXPECT_EQ(CountingFree::seen, fresh);
    Ref other(new Block);
    Block* next = other.get();
    held = std::move(other);
    EXPECT_EQ(CountingFree::seen, next);
    // Until here seen was next, so a null shows both that the deleter ran again and that the
    // holder was already empty.
    held = Ref();
    EXPECT_EQ(CountingFree::seen, nullptr);
    CountingFree::reachBack = nullptr;
}

// The blocks are counted with atomics because they cross threads: a thread-local cache of one thread
// keeps a share of a block whose other shares are copied and let go on another.
TEST_F(CountedRefTest, SharesCopiedAndLetGoOnTwoThreadsFreeTheBlockOnce) {
    {
        Ref cached(new Block);
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t)
            threads.emplace_back([&cached] {
                // Each pass adds one share, moves it and drops it, so with two threads the count
                // stays between 1 and 3. An update lost between the threads would leave a wrong
                // count or free the block early.
                for (int i = 0; i < 20000; ++i) {
                    Ref copy(cached);
                    Ref moved(std::move(copy));
                }
            });
        for (auto& t : threads)
            t.join();
        // The share in cached outlasts both threads, so the deleter, whose counter is a plain int,
        // runs only after the joins, on this thread.
        EXPECT_EQ(cached->refs.load(), 1u);
        EXPECT_EQ(CountingFree::freed, 0);
    }
    EXPECT_EQ(CountingFree::freed, 1);
}

TEST(SharedTextTest, CopiesShareOneTextAndAnEmptyOneHoldsNone) {
    // An empty text makes no block, so both hold a null pointer and sameAs finds them the same.
    const platform::SharedText empty(""), none;
    EXPECT_TRUE(empty.empty());
    EXPECT_TRUE(empty.sameAs(none));
    EXPECT_EQ(empty.str(), "");
    // A copy takes the block of id, while equal is built from characters and gets a block of its
    // own.
    const platform::SharedText id("ABC"), copy = id, equal("ABC");
    EXPECT_TRUE(copy.sameAs(id));
    EXPECT_FALSE(equal.sameAs(id));
    EXPECT_EQ(std::string_view(copy), "ABC");
}

TEST(SharedTextTest, ARepeatedTextSharesOnlyWhileTheCharactersMatch) {
    platform::RepeatedText repeated;
    // The call returns a reference to the one text that repeated keeps, so the result is copied: a
    // and b hold on to their block when "smart" replaces it.
    const platform::SharedText a = repeated("SMART");
    const platform::SharedText b = repeated("SMART");
    const platform::SharedText c = repeated("smart");
    EXPECT_TRUE(a.sameAs(b));
    EXPECT_FALSE(c.sameAs(a));
    EXPECT_EQ(c.str(), "smart");
}

TEST(SharedCharsTest, EveryByteReadsBackExactly) {
    // The length is given because the text holds a zero byte; without it the string would end
    // after the first character.
    const std::string text("a\0b\xff", 4);
    const platform::SharedChars chars(text), copy = chars;
    EXPECT_EQ(chars.view(), text);
    EXPECT_TRUE(copy.sameAs(chars));
    EXPECT_TRUE(platform::SharedChars("").empty());
    EXPECT_EQ(platform::SharedChars().view(), "");
}

struct A {
    int n = 0;
};
struct B {
    int n = 0;
};
using Links = platform::SharedLinks<A, B>;

TEST(SharedLinksTest, AStoreIntoASharedBlockLeavesTheOtherHoldersAsTheyWere) {
    auto a = std::make_shared<A>(), a2 = std::make_shared<A>();
    auto b = std::make_shared<B>();
    Links first;
    EXPECT_EQ(first.get<0>(), nullptr); // never given: no block
    first.assign(a, b, nullptr);
    Links second;
    // With first given as a holder of the same links, second is expected to take its block instead
    // of making another.
    second.assign(a, b, &first);
    EXPECT_TRUE(second.sameBlock(first));
    second.set<0>(a2);
    EXPECT_FALSE(second.sameBlock(first));
    EXPECT_EQ(first.get<0>(), a);
    EXPECT_EQ(second.get<0>(), a2);
    EXPECT_EQ(second.get<1>(), b);
    // Both hold a and b again, but in two blocks until shareWith puts second back on the block of
    // first.
    second.set<0>(a);
    second.shareWith(first);
    EXPECT_TRUE(second.sameBlock(first));
    second.reset();
    EXPECT_EQ(second.get<1>(), nullptr);
    EXPECT_EQ(first.get<1>(), b);
}

TEST(SharedLinksTest, SelfAssignmentKeepsTheLinks) {
    auto a = std::make_shared<A>();
    Links links;
    links.set<0>(a);
    Links& alias = links;
    links = alias;
    // Here the holder offered for sharing is the one being assigned, so its links must survive
    // being both source and target.
    links.assign(a, nullptr, &alias);
    EXPECT_EQ(links.get<0>(), a);
    links = std::move(alias);
    EXPECT_EQ(links.get<0>(), a);
    // One count is the local a and one the link; a share leaked by the self-assignments would make
    // it 3.
    EXPECT_EQ(a.use_count(), 2);
}

TEST(SharedValueTest, AValueIsSharedWithALikeOneAndNeverChangedWhileShared) {
    platform::SharedValue<int> none;
    EXPECT_EQ(none.get(), 0);
    platform::SharedValue<int> first, second;
    first.assign(5, nullptr);
    second.assign(5, &first);
    second.assign(6, &first); // shared: a block of its own
    EXPECT_EQ(first.get(), 5);
    EXPECT_EQ(second.get(), 6);
    second.assign(7, nullptr); // its own: changed in place
    EXPECT_EQ(second.get(), 7);
    EXPECT_EQ(first.get(), 5);
}

} // namespace
