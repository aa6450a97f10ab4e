// library-only: an execution's id as an execution keeps it. A session keeps every execution it sees, and
// the simulated exchange names each one with two eight-digit upper-case hex numbers and ".01.01"
// ("0000B3C7.02A1F3C0.01.01"): such an id is kept as its two numbers in the holder's own word, costing no
// heap block at all (a TaggedWord of the word's own); any other text is kept as SharedChars. Either form
// reads back exactly the text given. Its rules: the two numbers fill the word beside the tag (checked when
// compiled), and only a first number below 2^31 is kept as numbers.
#pragma once
#include "api/orders/CompactForms.h"
#include "platform/Text.h"
#include "velmora/NumberText.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace korvane {

class ExecutionId final {
public:
    ExecutionId() : word_(std::in_place) {}
    explicit ExecutionId(std::string_view value) : word_(make(value)) {}
    // Holds value in place of the id it held, with no id made in between.
    void assign(std::string_view value) {
        if (const uint64_t packed = pack(value))
            word_.setOwn(packed);
        else
            word_.emplace(value);
    }

    bool empty() const { return word_.word() == 0; }
    // Whether both hold the text the same way: one block, or the same two numbers.
    bool sameAs(const ExecutionId& other) const noexcept { return word_.word() == other.word_.word(); }
    // Calls f with the text as a view, valid during the call.
    template <class F> decltype(auto) withText(F&& f) const {
        if (!word_.tagged()) return f(word_.out().view());
        const uint64_t w = word_.word();
        char text[] = "00000000.00000000.01.01";
        velmora::writeHex(text, First::get<uint32_t>(w), 8);
        velmora::writeHex(text + 9, Second::get<uint32_t>(w), 8);
        return f(std::string_view(text, Length));
    }
    std::string str() const {
        return withText([](std::string_view text) { return std::string(text); });
    }
    SharedChars shared() const { return word_.tagged() ? SharedChars(str()) : word_.out(); }

    // Tells whether an id's text equals the looked-for one without regard to ASCII letter case, as
    // platform::iequals does: an id held as numbers is compared as its numbers, without writing its text.
    class Probe {
    public:
        explicit Probe(std::string_view text) : text_(text), packed_(pack(text, true)) {}
        bool operator()(const ExecutionId& id) const {
            return id.word_.tagged() ? id.word_.word() == packed_ : platform::iequals(id.word_.out().view(), text_);
        }

    private:
        std::string_view text_;
        uint64_t packed_; // the numbers the text reads as in upper case, or 0
    };

private:
    // The word holds a SharedChars (its block's pointer: even, or zero when empty) or, with the tag bit
    // set, the two numbers above it, the first below 2^31 so that both fit.
    using Word = platform::TaggedWord<SharedChars>;
    using Second = platform::BitField<uint64_t, 1, 32>;
    using First = platform::BitField<uint64_t, 33, 31>;
    static_assert((Second::Mask & First::Mask) == 0 && ((Second::Mask | First::Mask) & Word::Tag::Mask) == 0 &&
                      (Second::Mask | First::Mask | Word::Tag::Mask) == ~uint64_t{0},
                  "the two numbers fill the word beside its tag");
    static constexpr std::string_view Suffix = ".01.01";
    static constexpr size_t Length = 23;

    static Word make(std::string_view value) {
        if (const uint64_t packed = pack(value)) return Word::own(packed);
        return Word(std::in_place, value);
    }
    // The packed word for such an id, or 0 for any other text; with anyCase, for the text in upper case.
    static uint64_t pack(std::string_view value, bool anyCase = false) {
        if (value.size() != Length || value[8] != '.' || value.substr(17) != Suffix) return 0;
        uint64_t first = 0, second = 0;
        if (!velmora::readHex(value.substr(0, 8), first, anyCase) ||
            !velmora::readHex(value.substr(9, 8), second, anyCase))
            return 0;
        if (!First::fits(first)) return 0;
        return First::of(first) | Second::of(second) | Word::Tag::Mask;
    }

    Word word_;
};

} // namespace korvane
