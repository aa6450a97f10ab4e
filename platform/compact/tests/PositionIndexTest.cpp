/*
 * Checks a hash index of positions against a plain list that holds the same hashes, through
 * growth, wrapped runs and removals. Indexed changes both in step, and after a change a test looks
 * up each position left in the list.
 */
#include "platform/compact/PositionIndex.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using platform::PositionIndex;

// An index over a list of hashes (position n holds hashes[n - 1]), checked against the list itself.
struct Indexed {
    PositionIndex index;
    std::vector<size_t> hashes;
    void add(size_t hash) {
        // Room is made before the push, while the callback can answer for the positions already
        // placed; place then adds the new one.
        index.reserveOne(8, [this](uint32_t p) { return hashes[p - 1]; });
        hashes.push_back(hash);
        index.place(static_cast<uint32_t>(hashes.size()), hash);
    }
    size_t bucketOf(uint32_t position) const {
        // Hashes repeat, so the match is on the position itself.
        return index.find(hashes[position - 1], [&](uint32_t p) { return p == position; });
    }
    void remove(uint32_t position) {
        const size_t bucket = bucketOf(position);
        ASSERT_NE(bucket, PositionIndex::None);
        // The callback needs the old numbering, so the hash is erased last. Removing 2 of 5 turns
        // positions 3, 4 and 5 into 2, 3 and 4, as the erase does in the list.
        index.remove(bucket, [this](uint32_t p) { return hashes[p - 1]; });
        index.closeUpAfter(position);
        hashes.erase(hashes.begin() + (position - 1));
    }
    void expectEveryPositionFound() const {
        for (uint32_t p = 1; p <= hashes.size(); ++p) {
            const size_t bucket = bucketOf(p);
            ASSERT_NE(bucket, PositionIndex::None) << p;
            EXPECT_EQ(index.at(bucket), p);
        }
    }
};

TEST(PositionIndexTest, AnEmptyIndexFindsNothing) {
    const PositionIndex index;
    // The predicate accepts anything, so None can only mean there was nothing to offer it.
    EXPECT_EQ(index.find(0, [](uint32_t) { return true; }), PositionIndex::None);
}

TEST(PositionIndexTest, RunsThatWrapPastTheLastBucketStayWholeThroughRemovals) {
    // Eight buckets hold five positions (70 %); hashes at the last buckets make runs that wrap to the first.
    for (uint32_t removed = 1; removed <= 5; ++removed) {
        SCOPED_TRACE(removed);
        Indexed x;
        // Modulo eight, 7, 7 and 15 meet at 7, next to 6 and 0.
        for (const size_t hash : {7u, 7u, 6u, 15u, 0u})
            x.add(hash);
        x.expectEveryPositionFound();
        x.remove(removed);
        x.expectEveryPositionFound();
        EXPECT_EQ(x.index.find(99, [](uint32_t) { return false; }), PositionIndex::None);
    }
}

TEST(PositionIndexTest, GrowthAndRemovalsKeepEveryPositionFound) {
    Indexed x;
    for (size_t i = 0; i < 200; ++i)
        x.add((i * 37) % 64); // many collisions
    x.expectEveryPositionFound();
    // Going down from 200 to 2 removes 67 positions, and each removal renumbers only those above
    // it.
    for (int p = 200; p >= 1; p -= 3)
        x.remove(static_cast<uint32_t>(p));
    x.expectEveryPositionFound();
    for (size_t i = 0; i < 50; ++i)
        x.add(i);
    x.expectEveryPositionFound();
}

} // namespace
