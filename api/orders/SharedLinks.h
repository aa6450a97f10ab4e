// library-only: a few strong references that many objects hold alike, such as an order's ticker, contract
// and order context, the same for every order of one context: held once, in a counted block, so that a
// holder keeps one pointer where the shared pointers take sixteen bytes apiece. A block is never changed
// while another holder shares it: a store into a shared one gives the holder a block of its own first.
// Holders with links that were never given share nothing and hold a null pointer.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <tuple>
#include <utility>

namespace korvane {

template <class... T> class SharedLinks {
public:
    using Links = std::tuple<std::shared_ptr<T>...>;

    SharedLinks() = default;
    SharedLinks(const SharedLinks& other) noexcept : block_(other.block_) {
        if (block_) block_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    SharedLinks(SharedLinks&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    SharedLinks& operator=(const SharedLinks& other) noexcept {
        if (this != &other) {
            SharedLinks copy(other);
            std::swap(block_, copy.block_);
        }
        return *this;
    }
    SharedLinks& operator=(SharedLinks&& other) noexcept {
        SharedLinks taken(std::move(other));
        std::swap(block_, taken.block_);
        return *this;
    }
    ~SharedLinks() { release(); }

    template <size_t I> const std::tuple_element_t<I, Links>& get() const {
        return std::get<I>(block_ ? block_->links : none_);
    }
    template <size_t I> void set(std::tuple_element_t<I, Links> value) {
        if (get<I>() == value) return;
        own();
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
        block_->links = given;
    }
    // Takes the block of `other` when it holds the same links as this one's.
    void shareWith(const SharedLinks& other) {
        if (block_ != other.block_ && other.block_ && block_ && block_->links == other.block_->links) *this = other;
    }
    void reset() noexcept { release(); }
    bool sameBlock(const SharedLinks& other) const { return block_ == other.block_; }

private:
    struct Block {
        Links links;
        std::atomic<uint32_t> refs{1};
    };
    // What a holder without a block reads: a static member, not a local static, so that a read costs no
    // check of its initialisation (the links are read on every quote).
    static inline const Links none_{};
    void own() {
        if (!block_) {
            block_ = new Block;
        } else if (block_->refs.load(std::memory_order_acquire) > 1) {
            auto* fresh = new Block{block_->links};
            release();
            block_ = fresh;
        }
    }
    // Lets go of the block before it may be freed: a destructor of what it held that reaches back here
    // finds no block.
    void release() noexcept {
        Block* block = std::exchange(block_, nullptr);
        if (block && block->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block;
    }

    Block* block_ = nullptr;
};

// library-only: a small value many objects hold alike, such as the figures of the contract every plex of
// a context trades, held as SharedLinks holds its links: one counted block for the holders that hold the
// same, never changed while shared. A holder that was never given one reads a default value.
template <class T> class SharedValue {
public:
    SharedValue() = default;
    SharedValue(const SharedValue& other) noexcept : block_(other.block_) {
        if (block_) block_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    SharedValue(SharedValue&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    SharedValue& operator=(const SharedValue& other) noexcept {
        if (this != &other) {
            SharedValue copy(other);
            std::swap(block_, copy.block_);
        }
        return *this;
    }
    SharedValue& operator=(SharedValue&& other) noexcept {
        SharedValue taken(std::move(other));
        std::swap(block_, taken.block_);
        return *this;
    }
    ~SharedValue() { release(); }

    const T& get() const { return block_ ? block_->value : none_; }
    const T* operator->() const { return &get(); }
    // The value, or the block of `like` when there is one and it holds the same.
    void assign(T value, const SharedValue* like) {
        if (like && like->block_ && like->block_->value == value) {
            *this = *like;
            return;
        }
        if (block_ && block_->value == value) return;
        if (block_ && block_->refs.load(std::memory_order_acquire) == 1) {
            block_->value = std::move(value);
            return;
        }
        auto* fresh = new Block{std::move(value)};
        release();
        block_ = fresh;
    }

private:
    struct Block {
        T value;
        std::atomic<uint32_t> refs{1};
    };
    static inline const T none_{}; // as SharedLinks::none_
    // Lets go of the block before it may be freed: a destructor of what it held that reaches back here
    // finds no block.
    void release() noexcept {
        Block* block = std::exchange(block_, nullptr);
        if (block && block->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block;
    }

    Block* block_ = nullptr;
};

} // namespace korvane
