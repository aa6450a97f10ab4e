/*
 * Checks the bit packing at its edges, then the word that holds either an Out or its owner's bits.
 * The field and enumeration tests work on plain values, many of them while compiling. The
 * TaggedWord tests use Probe, whose statics count live objects and record what a chosen word held
 * when a probe let go of its value; so they can tell a leak, and an old value let go of before the
 * new one was in place.
 */
#include "platform/compact/TaggedWord.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace {

using platform::BitField;
using platform::EnumBounds;
using platform::EnumField;
using platform::NarrowByte;
using platform::TaggedWord;

TEST(BitFieldTest, EachBoundFitsAndTheValueBeyondItDoesNot) {
    using Low = BitField<uint64_t, 0, 1>;
    using Mid = BitField<uint32_t, 20, 8>;
    using Top = BitField<uint64_t, 33, 31>;
    static_assert(Low::Largest == 1 && Mid::Largest == 255 && Top::Largest == 0x7FFFFFFF);
    // 255 shifted by 20 gives 0x0FF00000. Top ends exactly at bit 63, as 33 + 31 is 64, the
    // furthest a field may reach.
    static_assert(Mid::Mask == 0x0FF00000u && Top::Mask == ~uint64_t{0} << 33);
    EXPECT_TRUE(Mid::fits(0));
    EXPECT_TRUE(Mid::fits(255));
    EXPECT_FALSE(Mid::fits(256));
    EXPECT_FALSE(Mid::fits(-1));
    // The low 32 bits of this value are zero, so it would seem to fit if it were narrowed to the
    // field's word before the comparison.
    EXPECT_FALSE(Mid::fits(int64_t{1} << 40));
    EXPECT_TRUE(Top::fits(uint64_t{0x7FFFFFFF}));
    EXPECT_FALSE(Top::fits(uint64_t{0x80000000}));
    EXPECT_FALSE(Low::fits(2));
}

TEST(BitFieldTest, PutSetsOnlyItsOwnBitsAndGetReadsThemBack) {
    using Mid = BitField<uint32_t, 20, 8>;
    using Top = BitField<uint64_t, 62, 2>;
    const uint32_t ones = ~uint32_t{0};
    EXPECT_EQ(Mid::put(ones, 0), ones & ~Mid::Mask);
    EXPECT_EQ(Mid::get(Mid::put(ones, 0xA5)), 0xA5u);
    // Joining the mask back in gives all ones only if put cleared no bit outside its field.
    EXPECT_EQ(Mid::put(ones, 0xA5) | Mid::Mask, ones);
    EXPECT_EQ(Mid::put(0u, 255), Mid::Mask);
    EXPECT_EQ(Mid::of(0xA5) | Mid::of(0), 0x0A500000u);
    EXPECT_EQ(Top::get(Top::put(uint64_t{0x1234}, 3)), 3u);
    EXPECT_EQ(Top::put(uint64_t{0x1234}, 3) & ~Top::Mask, 0x1234u);
}

// The fixed underlying type lets namedBounds cast unnamed numbers such as -64 to a Colour in a
// constant expression. The gap between 1 and 5 has it pass over unnamed values inside the bounds
// too.
enum Colour : int32_t { Red = 0, Green = 1, Blue = 5 };
TK_EVERY_NAME_BEGIN
constexpr bool named(Colour c) {
    switch (c) {
    case Red:
    case Green:
    case Blue:
        return true;
    }
    // Reached for the unnamed numbers namedBounds tries, such as 2. It stands after the switch
    // because a default inside would silence the error for a forgotten name.
    return false;
}
TK_EVERY_NAME_END
enum Signed : int32_t { Low = -3, High = 100 };
constexpr bool named(Signed s) {
    switch (s) {
    case Low:
    case High:
        return true;
    }
    return false;
}

TEST(EnumBoundsTest, TheBoundsAreTheSmallestAndLargestNamedValues) {
    // The search starts with smallest at 64 and largest at -64; Red sets both to 0, then Green and
    // Blue raise largest to 5.
    constexpr auto colours = platform::namedBounds<Colour>(&named, -64, 64);
    static_assert(colours.smallest == Red && colours.largest == Blue);
    // The range must reach past 100: stopping at 64 would miss High and give Low as both bounds.
    constexpr auto signs = platform::namedBounds<Signed>(&named, -64, 128);
    static_assert(signs.smallest == Low && signs.largest == High);
    // A field of three bits holds every colour; two would not compile (static_assert in EnumField).
    using ColourBits = EnumField<uint32_t, 4, 3, colours>;
    EXPECT_EQ(ColourBits::get(ColourBits::put(0u, Blue)), Blue);
    static_assert(NarrowByte::holds<signs> && NarrowByte::holds<colours>);
    // 128 is one past the largest signed byte; -128 in the next line fits a byte but is Wide, the
    // value held back.
    static_assert(!NarrowByte::holds<EnumBounds<Signed>{Low, static_cast<Signed>(128)}>);
    static_assert(!NarrowByte::holds<EnumBounds<Signed>{static_cast<Signed>(-128), High}>);
    static_assert(NarrowByte::fits(-127) && NarrowByte::fits(127) && !NarrowByte::fits(NarrowByte::Wide));
    // Each type compared as itself: an unsigned value is never taken for a negative one.
    static_assert(NarrowByte::fits(int32_t{-127}) && !NarrowByte::fits(int32_t{-128}) &&
                  !NarrowByte::fits(int32_t{128}));
    static_assert(NarrowByte::fits(uint8_t{127}) && !NarrowByte::fits(uint8_t{128}) &&
                  !NarrowByte::fits(uint32_t{0xFFFFFF80}));
    // Cast to a signed 64-bit value first, ~0 would become -1 and wrongly fit.
    static_assert(!NarrowByte::fits(~uint64_t{0}) && !NarrowByte::fits(int64_t{-129}) && NarrowByte::fits(int64_t{0}));
}

// An Out that counts the live ones and can reach back into the word that holds it when it lets go.
struct Probe {
    // Counts moved-from probes too, until they are destroyed.
    static inline int live = 0;
    static inline TaggedWord<Probe>* reachBack = nullptr;
    static inline uint64_t seen = 0; // the word reachBack held while a probe was destroyed
    int* value = nullptr;            // aligned: even, or null
    explicit Probe(int* v = nullptr) : value(v) { ++live; }
    Probe(const Probe& other) : value(other.value) { ++live; }
    Probe(Probe&& other) noexcept : value(std::exchange(other.value, nullptr)) { ++live; }
    // Lets go of what it held only once it holds the new value, as an Out must.
    Probe& operator=(Probe&& other) noexcept {
        // The inner exchange empties other, the outer one stores its value here and yields the old
        // one. Only then is the word read, so seen shows the new state.
        const int* was = std::exchange(value, std::exchange(other.value, nullptr));
        if (was && reachBack) seen = reachBack->word();
        return *this;
    }
    // A moved-from probe holds null and records nothing, so the temporaries of an assignment don't
    // overwrite seen.
    ~Probe() {
        --live;
        if (value && reachBack) seen = reachBack->word();
    }
};

struct TaggedWordTest : ::testing::Test {
    void SetUp() override { Probe::live = 0, Probe::reachBack = nullptr, Probe::seen = 0; }
    // The addresses of two ints serve as values for the Outs: they are aligned, so their lowest
    // bit is clear and the word reads as untagged.
    int a = 1, b = 2;
    using Word = TaggedWord<Probe>;
};

TEST_F(TaggedWordTest, CopiesMovesAndAssignmentsKeepEachFormAndLeakNothing) {
    {
        Word held(std::in_place, &a);
        Word own = Word::own(0x1235);
        EXPECT_FALSE(held.tagged());
        EXPECT_TRUE(own.tagged());
        EXPECT_EQ(own.word(), 0x1235u);
        Word copy(held);
        EXPECT_EQ(copy.out().value, &a);
        Word moved(std::move(copy));
        EXPECT_EQ(moved.out().value, &a);
        EXPECT_EQ(Probe::live, 3); // held, the moved-from copy and moved
        // setOwn moves the old Out into a local and destroys both it and the emptied one, so live
        // drops from 3 to 2.
        moved = own;               // an Out gives way to the owner's bits
        EXPECT_TRUE(moved.tagged());
        EXPECT_EQ(Probe::live, 2);
        // The Out is copied first and the copy moved in, so held keeps its own.
        own = held; // and the other way round
        EXPECT_EQ(own.out().value, &a);
        EXPECT_EQ(Probe::live, 3);
    }
    EXPECT_EQ(Probe::live, 0);
}

TEST_F(TaggedWordTest, SelfAssignmentKeepsWhatTheWordHeld) {
    Word held(std::in_place, &a);
    Word own = Word::own(0x99);
    Word& alias = held;
    held = alias;
    EXPECT_EQ(held.out().value, &a);
    held = std::move(alias);
    EXPECT_EQ(held.out().value, &a);
    Word& ownAlias = own;
    // With a tagged source the assignment doesn't test for self; it reads the word and writes the
    // same bits back.
    own = ownAlias;
    EXPECT_EQ(own.word(), 0x99u);
    EXPECT_EQ(Probe::live, 1);
}

TEST_F(TaggedWordTest, ADestructorThatReachesBackFindsTheNewValue) {
    // The first pass goes through Probe's move assignment, the second through setOwn, which lets
    // go in the destructor of a local.
    for (const bool toOwn : {false, true}) {
        SCOPED_TRACE(toOwn);
        Word held(std::in_place, &a);
        Probe::reachBack = &held;
        Word next = toOwn ? Word::own(0x41) : Word(std::in_place, &b);
        // Read before the move, which would leave an Out in next with a null value.
        const uint64_t expected = next.word();
        held = std::move(next);
        EXPECT_EQ(Probe::seen, expected);
        Probe::reachBack = nullptr;
    }
}

TEST_F(TaggedWordTest, AnOutMadeInPlaceOfEitherFormReplacesItAndLeaksNothing) {
    for (const bool fromOwn : {false, true}) {
        SCOPED_TRACE(fromOwn);
        // The first pass leaves an address in seen, while the second expects 0, since the owner's
        // bits have no Out to let go of.
        Probe::seen = 0;
        {
            Word word = fromOwn ? Word::own(0x41) : Word(std::in_place, &a);
            Probe::reachBack = &word;
            word.emplace(&b);
            EXPECT_EQ(word.out().value, &b);
            // The Out it held let go only once the word held the new one.
            EXPECT_EQ(Probe::seen, fromOwn ? 0 : word.word());
            EXPECT_EQ(Probe::live, 1);
            // Cleared while word still lives, as its destructor would otherwise read through this
            // pointer.
            Probe::reachBack = nullptr;
        }
        EXPECT_EQ(Probe::live, 0);
    }
}

// An Out whose making can fail.
struct Refusing {
    // Only making one from arguments can throw; its implicit moves and destructor cannot, as
    // TaggedWord requires of an Out.
    int* value = nullptr;
    explicit Refusing(int* v, bool refuse) : value(v) {
        if (refuse) throw std::runtime_error("refused");
    }
};

TEST_F(TaggedWordTest, AnOutThatFailsToBeMadeLeavesTheWordAsItWas) {
    TaggedWord<Refusing> held(std::in_place, &a, false);
    // emplace builds the new Out in a local before it touches the word, so a throw leaves the old
    // Out, or below the owner's bits, in place.
    EXPECT_THROW(held.emplace(&b, true), std::runtime_error);
    EXPECT_EQ(held.out().value, &a);
    auto own = TaggedWord<Refusing>::own(0x41);
    EXPECT_THROW(own.emplace(&b, true), std::runtime_error);
    EXPECT_EQ(own.word(), 0x41u);
}

} // namespace
