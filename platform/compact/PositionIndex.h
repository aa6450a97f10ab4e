// library-only: an open-addressed index of positions (from 1) into a list kept elsewhere, for stores that
// a session keeps for its life and so must keep compactly: a few bytes an item, where a node-based index
// costs a node of some forty bytes apiece. Linear probing over a power of two buckets, at most 70 % full;
// the caller gives each item's hash and says which position holds the item looked for. Its rules (checked):
// a position is never 0, a place comes after the reserveOne that made room for it, and only a bucket that
// holds a position is removed.
#pragma once
#include "platform/Check.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

class PositionIndex {
public:
    static constexpr size_t None = static_cast<size_t>(-1);

    // The bucket whose position matches, or None. hash is the looked-for item's.
    template <class Matches> size_t find(size_t hash, Matches&& matches) const {
        if (buckets_.empty()) return None;
        for (size_t b = hash & mask();; b = next(b)) {
            if (buckets_[b] == Empty) return None;
            if (matches(buckets_[b])) return b;
        }
    }
    uint32_t at(size_t bucket) const { return buckets_[bucket]; }

    // Makes room for one more position, first buckets when there are none; hashOf gives a position's hash.
    template <class HashOf> void reserveOne(size_t first, HashOf&& hashOf) {
        if ((indexed_ + 1) * 10 <= buckets_.size() * 7) return;
        std::vector<uint32_t> old(buckets_.empty() ? first : buckets_.size() * 2, Empty);
        buckets_.swap(old);
        indexed_ = 0;
        for (const uint32_t position : old)
            if (position != Empty) place(position, hashOf(position));
    }
    // Indexes position, whose item hashes to hash; reserveOne came first.
    void place(uint32_t position, size_t hash) {
        TK_CHECK(position != Empty && (indexed_ + 1) * 10 <= buckets_.size() * 7);
        size_t b = hash & mask();
        while (buckets_[b] != Empty)
            b = next(b);
        buckets_[b] = position;
        ++indexed_;
    }
    // Takes the bucket's position out. Later entries of its run move back, so that no look-up stops short.
    template <class HashOf> void remove(size_t bucket, HashOf&& hashOf) {
        TK_CHECK(bucket < buckets_.size() && buckets_[bucket] != Empty);
        size_t hole = bucket;
        for (size_t b = next(bucket); buckets_[b] != Empty; b = next(b)) {
            const size_t h = hashOf(buckets_[b]) & mask();
            const bool stays = hole <= b ? (hole < h && h <= b) : (hole < h || h <= b);
            if (stays) continue;
            buckets_[hole] = buckets_[b];
            hole = b;
        }
        buckets_[hole] = Empty;
        --indexed_;
    }
    // For a list that closes up after a removal: every position after the removed one moves down by one.
    void closeUpAfter(uint32_t position) {
        for (uint32_t& entry : buckets_)
            if (entry > position) --entry;
    }

private:
    static constexpr uint32_t Empty = 0;
    size_t mask() const { return buckets_.size() - 1; }
    size_t next(size_t bucket) const { return (bucket + 1) & mask(); }

    std::vector<uint32_t> buckets_; // a power of two of them, or none
    size_t indexed_ = 0;
};

} // namespace platform
