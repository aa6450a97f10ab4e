#pragma once
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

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
