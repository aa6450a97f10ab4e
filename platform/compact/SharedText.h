// library-only: a text that never changes once made, such as an order's id, held once however many
// objects and indexes keep it: a copy costs a pointer and a count, not the characters. An empty one holds
// a null pointer. Giving a holder another text makes a new one; the others keep the text they had.
#pragma once
#include "platform/compact/CountedRef.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

class SharedText {
public:
    SharedText() = default;
    explicit SharedText(std::string_view value) : block_(value.empty() ? nullptr : new Block{std::string(value)}) {}

    const std::string& str() const {
        static const std::string none;
        return block_ ? block_->text : none;
    }
    operator std::string_view() const { return str(); }
    bool empty() const { return !block_; }
    // Whether both hold the very same text, not merely equal characters.
    bool sameAs(const SharedText& other) const noexcept { return block_.get() == other.block_.get(); }

private:
    struct Block {
        std::string text;
        std::atomic<uint32_t> refs{1};
    };
    CountedRef<Block> block_;
};

// A text given again and again with the same characters, such as an exchange's name or a currency code:
// each one is shared with the last one given to the same RepeatedText when they match, so that its
// holders keep a pointer, not a string apiece. Kept per thread (thread_local) by its users.
class RepeatedText {
public:
    const SharedText& operator()(std::string_view value) {
        if (last_.str() != value) last_ = SharedText(value);
        return last_;
    }

private:
    SharedText last_;
};

// A text like SharedText that is read as a view only, never as a std::string reference: its characters sit
// in the counted block itself, so that a text costs one heap block, not a block and a string's buffer.
// Used where every reader takes a copy or a view, such as an execution's id.
class SharedChars {
public:
    SharedChars() = default;
    explicit SharedChars(std::string_view value) : block_(value.empty() ? nullptr : make(value)) {}

    std::string_view view() const {
        return block_ ? std::string_view(block_->chars(), block_->size) : std::string_view();
    }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }
    bool empty() const { return !block_; }
    // Whether both hold the very same text, not merely equal characters.
    bool sameAs(const SharedChars& other) const noexcept { return block_.get() == other.block_.get(); }

private:
    struct Block {
        std::atomic<uint32_t> refs{1};
        uint32_t size = 0;
        char* chars() { return reinterpret_cast<char*>(this + 1); }
        const char* chars() const { return reinterpret_cast<const char*>(this + 1); }
    };
    // The characters sit behind the block, in the one allocation.
    struct Free {
        void operator()(Block* block) const noexcept {
            block->~Block();
            ::operator delete(block);
        }
    };
    static Block* make(std::string_view value) {
        if (value.size() > UINT32_MAX) throw std::length_error("SharedChars: text too long");
        void* memory = ::operator new(sizeof(Block) + value.size());
        auto* block = new (memory) Block;
        block->size = static_cast<uint32_t>(value.size());
        std::memcpy(block->chars(), value.data(), value.size());
        return block;
    }
    CountedRef<Block, Free> block_;
};

} // namespace platform
