// library-only: one holder's share of a counted block, the common part of the orders' shared texts,
// links and values. Block is any struct with a `std::atomic<uint32_t> refs` that starts at 1; Free lets
// go of it when the last share goes. A copy adds a share, a move takes it over.
#pragma once
#include "platform/Check.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

namespace platform {

template <class Block, class Free = std::default_delete<Block>> class CountedRef {
public:
    CountedRef() = default;
    // Takes over a new block's first share.
    explicit CountedRef(Block* fresh) noexcept : block_(fresh) {}
    CountedRef(const CountedRef& other) noexcept : block_(other.block_) {
        if (block_) block_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    CountedRef(CountedRef&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    CountedRef& operator=(const CountedRef& other) noexcept {
        if (this != &other) {
            CountedRef copy(other);
            std::swap(block_, copy.block_);
        }
        return *this;
    }
    CountedRef& operator=(CountedRef&& other) noexcept {
        CountedRef taken(std::move(other));
        std::swap(block_, taken.block_);
        return *this;
    }
    ~CountedRef() { reset(); }

    Block* get() const noexcept { return block_; }
    Block* operator->() const noexcept { return block_; }
    explicit operator bool() const noexcept { return block_ != nullptr; }
    // Whether another holder shares the block.
    bool shared() const noexcept { return block_ && block_->refs.load(std::memory_order_acquire) > 1; }
    // Holds fresh (a new block's first share, or none) in place of the block held, which is let go only
    // once this holder no longer points at it: a destructor of what it held that reaches back here finds
    // the new one.
    void reset(Block* fresh = nullptr) noexcept {
        Block* old = std::exchange(block_, fresh);
        if (!old) return;
        const uint32_t before = old->refs.fetch_sub(1, std::memory_order_acq_rel);
        TK_CHECK(before > 0);
        if (before == 1) Free{}(old);
    }

private:
    Block* block_ = nullptr;
};

} // namespace platform
