// The library's one way of packing small values into the bits of a word, for the compact forms that a long
// session keeps by the million (an order's byte-sized enumerations, a finished order's record, a text or
// an id held inside a pointer's word). Its rules:
// - A BitField names bits Shift..Shift+Width-1 of an unsigned word; it lies inside the word (checked when
//   compiled) and a value put into it fits (TK_CHECK: a caller tests fits() first where a value may not).
// - An EnumField is a BitField that must hold every value an enumeration names: its bounds come from
//   namedBounds(), so a value added to the enumeration either still fits or stops the build.
// - namedBounds() reads an enumeration's smallest and largest named values off a function that switches
//   over every one of them with no default; TK_EVERY_NAME_BEGIN/END make a forgotten one a compile error.
// - NarrowByte keeps an enumeration in a signed byte with one value held back (Wide) for "kept whole
//   elsewhere"; an enumeration whose named values all fit asserts so with NarrowByte::holds.
// - A TaggedWord holds, in one word, either an Out (a holder whose whole state is one pointer: aligned, so
//   even, or null) or, with the lowest bit set, bits of its owner's own. It copies, moves and destroys the
//   Out as the Out does; an assignment lets go of what the word held only once the word holds the new
//   value, so a destructor that reaches back into the owner finds it whole (an Out's own move assignment
//   must do the same).
#pragma once
#include "platform/Check.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

namespace platform {

namespace compactdetail {
template <class V> constexpr int64_t asInteger(V value) noexcept {
    if constexpr (std::is_enum_v<V>)
        return static_cast<int64_t>(static_cast<std::underlying_type_t<V>>(value));
    else
        return static_cast<int64_t>(value);
}
} // namespace compactdetail

template <class Word, unsigned Shift, unsigned Width> struct BitField {
    static_assert(std::is_unsigned_v<Word>, "a field sits in an unsigned word");
    static_assert(Width >= 1 && Width < 64 && Shift + Width <= std::numeric_limits<Word>::digits,
                  "a field lies inside its word");
    static constexpr uint64_t Largest = (uint64_t{1} << Width) - 1; // the largest value it holds
    static constexpr Word Mask = static_cast<Word>(Largest << Shift);

    template <class V> static constexpr bool fits(V value) noexcept {
        const int64_t v = compactdetail::asInteger(value);
        return v >= 0 && static_cast<uint64_t>(v) <= Largest;
    }
    // The word with the field set to value, which fits.
    template <class V> static constexpr Word put(Word word, V value) noexcept {
        TK_CHECK(fits(value));
        return static_cast<Word>((word & ~Mask) |
                                 static_cast<Word>(static_cast<Word>(compactdetail::asInteger(value)) << Shift));
    }
    // The field alone set to value, which fits: fields of a new word are joined with |.
    template <class V> static constexpr Word of(V value) noexcept {
        TK_CHECK(fits(value));
        return static_cast<Word>(static_cast<Word>(compactdetail::asInteger(value)) << Shift);
    }
    template <class V = Word> static constexpr V get(Word word) noexcept {
        return static_cast<V>((word & Mask) >> Shift);
    }
};

// The smallest and largest values an enumeration names.
template <class E> struct EnumBounds {
    E smallest;
    E largest;
};

// The bounds of the values among from..to that `named` accepts; `named` switches over every value of E
// with no default (between TK_EVERY_NAME_BEGIN and TK_EVERY_NAME_END) and answers true for each. The range
// given is wider than any field that packs E, so a value outside it would not fit one either.
template <class E> constexpr EnumBounds<E> namedBounds(bool (*named)(E), int64_t from, int64_t to) {
    int64_t smallest = to, largest = from;
    for (int64_t v = from; v <= to; ++v)
        if (named(static_cast<E>(v))) {
            smallest = v < smallest ? v : smallest;
            largest = v > largest ? v : largest;
        }
    return {static_cast<E>(smallest), static_cast<E>(largest)};
}

// A switch between these two that leaves out a value of its enumeration does not compile.
#define TK_EVERY_NAME_BEGIN _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic error \"-Wswitch\"")
#define TK_EVERY_NAME_END _Pragma("GCC diagnostic pop")

// A BitField that holds every value an enumeration names (Bounds, from namedBounds).
template <class Word, unsigned Shift, unsigned Width, auto Bounds> struct EnumField : BitField<Word, Shift, Width> {
    using Enum = decltype(Bounds.largest);
    static_assert(std::is_enum_v<Enum>);
    static_assert(compactdetail::asInteger(Bounds.smallest) >= 0 &&
                      static_cast<uint64_t>(compactdetail::asInteger(Bounds.largest)) <=
                          BitField<Word, Shift, Width>::Largest,
                  "every value the enumeration names fits its field");
    static constexpr Enum get(Word word) noexcept { return BitField<Word, Shift, Width>::template get<Enum>(word); }
};

// An enumeration's value in a signed byte, Wide standing for a value kept whole elsewhere.
struct NarrowByte {
    static constexpr int8_t Wide = std::numeric_limits<int8_t>::min();
    // Compared in the value's own type, so that a caller's int is not widened first.
    template <class V> static constexpr bool fits(V value) noexcept {
        static_assert(std::is_integral_v<V>);
        return std::cmp_greater(value, Wide) && std::cmp_less_equal(value, std::numeric_limits<int8_t>::max());
    }
    // Whether every value an enumeration names (Bounds, from namedBounds) fits.
    template <auto Bounds>
    static constexpr bool holds = fits(compactdetail::asInteger(Bounds.smallest)) &&
                                  fits(compactdetail::asInteger(Bounds.largest));
};

template <class Out> class TaggedWord final {
    static_assert(sizeof(Out) == sizeof(uint64_t) && alignof(Out) <= alignof(uint64_t), "an Out fills the word");
    static_assert(std::is_nothrow_move_constructible_v<Out> && std::is_nothrow_move_assignable_v<Out> &&
                  std::is_nothrow_destructible_v<Out>);

public:
    using Tag = BitField<uint64_t, 0, 1>; // set: the owner's own bits; clear: an Out

    // An Out made with args.
    template <class... Args> explicit TaggedWord(std::in_place_t, Args&&... args) {
        new (bytes_) Out(std::forward<Args>(args)...);
        TK_CHECK(!tagged());
    }
    // The owner's own bits, the lowest set.
    static TaggedWord own(uint64_t word) noexcept { return TaggedWord(word); }

    TaggedWord(const TaggedWord& other) {
        if (other.tagged())
            std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        else
            new (bytes_) Out(other.out());
    }
    TaggedWord(TaggedWord&& other) noexcept {
        if (other.tagged())
            std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        else
            new (bytes_) Out(std::move(other.out()));
    }
    TaggedWord& operator=(const TaggedWord& other) {
        if (other.tagged())
            setOwn(other.word());
        else if (this != &other)
            *this = TaggedWord(other);
        return *this;
    }
    // Between two Outs, the Out's own move assignment, which lets go of its old state only once it holds
    // the new.
    TaggedWord& operator=(TaggedWord&& other) noexcept {
        if (this == &other) return *this;
        if (tagged()) { // nothing of its own to let go
            if (other.tagged())
                std::memcpy(bytes_, other.bytes_, sizeof bytes_);
            else
                new (bytes_) Out(std::move(other.out()));
        } else if (!other.tagged()) {
            out() = std::move(other.out());
        } else {
            setOwn(other.word());
        }
        return *this;
    }
    // Holds an Out made with args in place of what it held. An Out it held gives way through the Out's own
    // move assignment, so it too is let go of only once the word holds the new one; nothing changes when
    // making the new Out throws.
    template <class... Args> void emplace(Args&&... args) {
        Out fresh(std::forward<Args>(args)...);
        if (tagged())
            new (bytes_) Out(std::move(fresh));
        else
            out() = std::move(fresh);
    }
    // Holds the owner's own bits, the lowest set, in place of what it held.
    void setOwn(uint64_t word) noexcept {
        TK_CHECK(Tag::get(word) != 0);
        if (!tagged()) {
            Out old(std::move(out())); // let go of at the end, once this holds the bits
            out().~Out();
            std::memcpy(bytes_, &word, sizeof word);
            return;
        }
        std::memcpy(bytes_, &word, sizeof word);
    }
    ~TaggedWord() { destroy(); }

    bool tagged() const noexcept { return Tag::get(word()) != 0; }
    uint64_t word() const noexcept {
        uint64_t w;
        std::memcpy(&w, bytes_, sizeof w);
        return w;
    }
    const Out& out() const noexcept {
        TK_CHECK(!tagged());
        return *std::launder(reinterpret_cast<const Out*>(bytes_));
    }
    Out& out() noexcept {
        TK_CHECK(!tagged());
        return *std::launder(reinterpret_cast<Out*>(bytes_));
    }

private:
    explicit TaggedWord(uint64_t word) noexcept {
        TK_CHECK(Tag::get(word) != 0);
        std::memcpy(bytes_, &word, sizeof word);
    }
    void destroy() noexcept {
        if (!tagged()) out().~Out();
    }

    alignas(Out) unsigned char bytes_[sizeof(uint64_t)];
};

} // namespace platform
