// library-only: a text that is nearly always short, such as the broker's id of an order: up to fifteen
// characters are kept inside, in sixteen bytes where a string takes thirty-two; a longer one is kept apart,
// in a string of its own. Copies are deep; the text reads back exactly as it was given.
#pragma once
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace korvane {

class ShortText {
public:
    ShortText() = default;
    ShortText(const ShortText& other) { assign(other.view()); }
    ShortText& operator=(const ShortText& other) {
        if (this != &other) assign(other.view());
        return *this;
    }
    ShortText& operator=(std::string_view value) {
        assign(value);
        return *this;
    }
    ~ShortText() { drop(); }

    std::string_view view() const {
        if (size_ == Apart) return *apart();
        return {inside_, size_};
    }
    std::string str() const { return std::string(view()); }
    bool empty() const { return size_ == 0; }
    friend bool operator==(const ShortText& a, const ShortText& b) { return a.view() == b.view(); }

private:
    static constexpr uint8_t Inside = 15;
    static constexpr uint8_t Apart = 0xFF; // size_ when the text is in a string of its own

    using PointerBytes = std::array<char, sizeof(std::string*)>;
    std::string* apart() const {
        PointerBytes bytes{};
        std::memcpy(bytes.data(), inside_, bytes.size());
        return std::bit_cast<std::string*>(bytes);
    }
    void drop() noexcept {
        if (size_ == Apart) delete apart();
        size_ = 0;
    }
    void assign(std::string_view value) {
        if (value.size() <= Inside) {
            // Copied before the old text goes: the value may be a view of it.
            char copy[Inside] = {};
            if (!value.empty()) std::memcpy(copy, value.data(), value.size());
            drop();
            std::memcpy(inside_, copy, Inside);
            size_ = static_cast<uint8_t>(value.size());
            return;
        }
        const auto bytes = std::bit_cast<PointerBytes>(new std::string(value));
        drop();
        std::memcpy(inside_, bytes.data(), bytes.size());
        size_ = Apart;
    }

    char inside_[Inside] = {};
    uint8_t size_ = 0;
};

} // namespace korvane

namespace korvane {

// library-only: a text that is nearly always very short, such as the broker id the simulated exchange
// gives an order (a number's digits): up to seven characters are kept inside the eight bytes of a
// pointer; a longer text is kept apart, in a string of its own, and the word holds its address. The
// word's lowest bit tells them apart (an address from new is even). Copies are deep; the text reads
// back exactly as it was given.
class TinyText {
public:
    TinyText() = default;
    TinyText(const TinyText& other) { copy(other); }
    TinyText& operator=(const TinyText& other) {
        if (this != &other) copy(other);
        return *this;
    }
    TinyText& operator=(std::string_view value) {
        assign(value);
        return *this;
    }
    ~TinyText() { drop(); }

    std::string str() const {
        if ((word_ & InsideBit) == 0) return *std::bit_cast<const std::string*>(word_);
        const size_t size = (word_ >> 1) & 7;
        std::string text(size, '\0');
        for (size_t i = 0; i < size; ++i)
            text[i] = static_cast<char>((word_ >> (8 * (i + 1))) & 0xFF);
        return text;
    }
    bool empty() const { return word_ == Empty; }
    friend bool operator==(const TinyText& a, const TinyText& b) { return a.str() == b.str(); }

private:
    static_assert(sizeof(uintptr_t) == 8, "a tiny text packs seven characters beside its size in a pointer's word");
    static constexpr uintptr_t InsideBit = 1;
    static constexpr uintptr_t Empty = InsideBit; // inside, no characters
    static constexpr size_t Inside = 7;

    void drop() noexcept {
        if ((word_ & InsideBit) == 0) delete std::bit_cast<std::string*>(word_);
        word_ = Empty;
    }
    void copy(const TinyText& other) {
        if ((other.word_ & InsideBit) != 0) {
            drop();
            word_ = other.word_;
        } else {
            assign(*std::bit_cast<const std::string*>(other.word_));
        }
    }
    void assign(std::string_view value) {
        if (value.size() <= Inside) {
            uintptr_t word = InsideBit | (static_cast<uintptr_t>(value.size()) << 1);
            for (size_t i = 0; i < value.size(); ++i)
                word |= static_cast<uintptr_t>(static_cast<unsigned char>(value[i])) << (8 * (i + 1));
            drop();
            word_ = word;
            return;
        }
        auto* text = new std::string(value);
        drop();
        word_ = std::bit_cast<uintptr_t>(text);
    }

    uintptr_t word_ = Empty;
};

} // namespace korvane
