// library-only: a few strong references that many objects hold alike, such as an order's ticker, contract
// and order context, the same for every order of one context: held once, in a counted block, so that a
// holder keeps one pointer where the shared pointers take sixteen bytes apiece. A block is never changed
// while another holder shares it: a store into a shared one gives the holder a block of its own first.
// Holders with links that were never given share nothing and hold a null pointer.
#pragma once
#include "platform/Check.h"
#include "platform/compact/CountedRef.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <tuple>
#include <utility>

namespace platform {

template <class... T> class SharedLinks {
public:
    using Links = std::tuple<std::shared_ptr<T>...>;

    template <size_t I> const std::tuple_element_t<I, Links>& get() const {
        return std::get<I>(block_ ? block_->links : none_);
    }
    template <size_t I> void set(std::tuple_element_t<I, Links> value) {
        if (get<I>() == value) return;
        own();
        TK_CHECK(!block_.shared());
        std::get<I>(block_->links) = std::move(value);
    }
    // Every link at once; the block of `like`, when there is one and it holds the same links, is shared.
    // The links are copied only into a block of this holder's own.
    void assign(const std::shared_ptr<T>&... links, const SharedLinks* like) {
        const auto given = std::tie(links...);
        if (like && like->block_ && like->block_->links == given) {
            *this = *like;
            return;
        }
        if (block_ && block_->links == given) return;
        own();
        TK_CHECK(!block_.shared());
        block_->links = given;
    }
    // Takes the block of `other` when it holds the same links as this one's.
    void shareWith(const SharedLinks& other) {
        if (block_.get() != other.block_.get() && other.block_ && block_ && block_->links == other.block_->links)
            *this = other;
    }
    void reset() noexcept { block_.reset(); }
    bool sameBlock(const SharedLinks& other) const { return block_.get() == other.block_.get(); }

private:
    struct Block {
        Links links;
        std::atomic<uint32_t> refs{1};
    };
    // What a holder without a block reads: a static member, not a local static, so that a read costs no
    // check of its initialisation (the links are read on every quote).
    static inline const Links none_{};
    void own() {
        if (!block_)
            block_.reset(new Block);
        else if (block_.shared())
            block_.reset(new Block{block_->links});
    }

    CountedRef<Block> block_;
};

// library-only: a small value many objects hold alike, such as the figures of the contract every plex of
// a context trades, held as SharedLinks holds its links: one counted block for the holders that hold the
// same, never changed while shared. A holder that was never given one reads a default value.
template <class T> class SharedValue {
public:
    const T& get() const { return block_ ? block_->value : none_; }
    const T* operator->() const { return &get(); }
    // The value, or the block of `like` when there is one and it holds the same.
    void assign(T value, const SharedValue* like) {
        if (like && like->block_ && like->block_->value == value) {
            *this = *like;
            return;
        }
        if (block_ && block_->value == value) return;
        if (block_ && !block_.shared()) {
            block_->value = std::move(value);
            return;
        }
        block_.reset(new Block{std::move(value)});
    }

private:
    struct Block {
        T value;
        std::atomic<uint32_t> refs{1};
    };
    static inline const T none_{}; // as SharedLinks::none_

    CountedRef<Block> block_;
};

} // namespace platform
