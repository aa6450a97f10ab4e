// library-only: a text that is nearly always very short, such as the broker id the simulated exchange
// gives an order (a number's digits): up to seven characters are kept inside the eight bytes of a
// pointer; a longer text is kept apart, in a string of its own, and the word holds its address
// (TaggedWord: the word's lowest bit tells them apart). Copies are deep; the text reads back exactly as it
// was given. Its rules: the size field holds every size kept inside (0..Inside), the characters fill the
// rest of the word, and neither touches the tag bit (checked when compiled).
#pragma once
#include "platform/compact/TaggedWord.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class TinyText {
public:
    TinyText() = default;
    TinyText& operator=(std::string_view value) {
        if (value.size() <= Inside)
            word_.setOwn(inside(value));
        else
            keepApart(value);
        return *this;
    }

    std::string str() const {
        if (!word_.tagged()) return *word_.out().text;
        const uint64_t w = word_.word();
        const size_t size = Size::get<size_t>(w);
        std::string text(size, '\0');
        for (size_t i = 0; i < size; ++i)
            text[i] = static_cast<char>((Chars::get(w) >> (8 * i)) & 0xFF);
        return text;
    }
    bool empty() const { return word_.word() == EmptyWord; }
    friend bool operator==(const TinyText& a, const TinyText& b) { return a.str() == b.str(); }

private:
    // A text kept apart; copied deep.
    struct Apart {
        std::unique_ptr<std::string> text;
        explicit Apart(std::string_view value) : text(std::make_unique<std::string>(value)) {}
        Apart(const Apart& other) : text(std::make_unique<std::string>(*other.text)) {}
        Apart(Apart&&) noexcept = default;
        Apart& operator=(const Apart&) = delete;
        Apart& operator=(Apart&&) noexcept = default; // unique_ptr lets go of the old text after taking the new
        ~Apart() = default;
    };
    using Word = TaggedWord<Apart>;
    static constexpr size_t Inside = 7;
    using Size = BitField<uint64_t, 1, 3>;
    using Chars = BitField<uint64_t, 8, 8 * Inside>;
    static_assert(Size::Largest >= Inside && (Size::Mask & Word::Tag::Mask) == 0 && (Size::Mask & Chars::Mask) == 0,
                  "the size of a text kept inside fits beside the tag and the characters");
    static constexpr uint64_t EmptyWord = Word::Tag::Mask; // inside, no characters

    // A longer text, seldom given: out of line (TinyText.cpp), so that an assignment stays small where it
    // is inlined.
    void keepApart(std::string_view value);
    // The word of a text of at most Inside characters.
    static uint64_t inside(std::string_view value) noexcept {
        uint64_t chars = 0;
        for (size_t i = 0; i < value.size(); ++i)
            chars |= uint64_t{static_cast<unsigned char>(value[i])} << (8 * i);
        return Chars::of(chars) | Size::of(value.size()) | EmptyWord;
    }

    Word word_ = Word::own(EmptyWord);
};

} // namespace platform
