/*
 * Checks that two space-saving forms give back exactly what was put in: finished orders packed
 * into records, and execution ids held as numbers. Both have a fallback, the whole order kept
 * apart or the id kept as text, for values the small form cannot carry. The tests therefore sit on
 * the edges, the last value that fits and the first that does not, and compare what is read back
 * with the original.
 */
#include "api/orders/AdvancedOrderSimulator.h"
#include "api/orders/ExecutionId.h"
#include "api/orders/OrderEnumBounds.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

namespace {

using namespace korvane;
using Records = AdvancedOrderSimulator::FinishedRecords;
using FinishedOrder = AdvancedOrderSimulator::FinishedOrder;
using PackedId = AdvancedOrderSimulator::PackedId;

// Makes a different packed id for each n; 1 gives a first group of 00001001. The group keeps its
// eight digits up to n = 8999.
PackedId libraryId(uint32_t n) {
    PackedId id;
    EXPECT_TRUE(AdvancedOrderSimulator::pack("0000" + std::to_string(1000 + n) + "-ABCD-4EF0-9123-456789ABCDEF", id));
    return id;
}

void expectSame(const FinishedOrder& a, const FinishedOrder& b) {
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(a.action, b.action);
    EXPECT_EQ(a.atExchange, b.atExchange);
    EXPECT_EQ(a.quantityRemaining, b.quantityRemaining);
    EXPECT_EQ(a.marketIndex, b.marketIndex);
    EXPECT_EQ(a.group, b.group);
    // Compared by their bits, because -0.0 == 0.0 holds and a lost sign would go unnoticed.
    EXPECT_EQ(std::bit_cast<uint64_t>(a.limitPrice), std::bit_cast<uint64_t>(b.limitPrice));
    EXPECT_EQ(std::bit_cast<uint64_t>(a.triggerPrice), std::bit_cast<uint64_t>(b.triggerPrice));
}

// Every status and action the library names is kept in a record, never whole apart, so that a session's
// finished orders cost a record each whatever they ended as.
TEST(FinishedRecordsTest, AFinishedOrderOfEveryStatusAndActionIsKeptCompact) {
    Records records;
    // Goes up with each order, giving each its own id, so that find cannot return an earlier one.
    int32_t broker = 0;
    for (int32_t s = OrderStatusBounds.smallest; s <= OrderStatusBounds.largest; ++s)
        for (int32_t a = OrderActionBounds.smallest; a <= OrderActionBounds.largest; ++a)
            for (const bool atExchange : {false, true}) {
                SCOPED_TRACE(testing::Message() << s << " " << a << " " << atExchange);
                FinishedOrder f;
                f.brokerNumber = ++broker;
                f.status = static_cast<OrderStatuses>(s);
                f.action = static_cast<OrderActions>(a);
                f.atExchange = atExchange;
                // The largest quantity that fits, 1048575; one more is refused in the next test,
                // as is 256 for the market below.
                f.quantityRemaining = (1 << 20) - 1;
                f.marketIndex = 255;
                // Only one of the two prices is set, as an order with both does not fit a record.
                // Negative zero also shows that the price keeps its sign.
                f.limitPrice = -0.0;
                f.group = "FFFFFFFF";
                const PackedId id = libraryId(static_cast<uint32_t>(broker));
                // Starts with the id alone. compact fills in the rest and must leave the id as it
                // was.
                Records::Record r{id.high, id.low};
                ASSERT_TRUE(Records::compact(f, r));
                EXPECT_EQ(r.id(), id);
                // The broker number is handed in again here; the record is not asked for it.
                expectSame(Records::expand(r, broker), f);
                records.add(id, f);
                const auto found = records.find(id);
                ASSERT_TRUE(found);
                expectSame(*found, f);
            }
}

// A value no enumeration names, or a figure past its field, is kept whole apart and reads back exactly.
TEST(FinishedRecordsTest, AFigureBeyondItsFieldIsKeptWhole) {
    // An order that fits; each case spoils one thing about it, so a refusal can only come from
    // that.
    FinishedOrder fits;
    fits.brokerNumber = 1;
    struct Case {
        const char* what;
        void (*change)(FinishedOrder&);
    };
    // 8 needs a fourth bit and 4 a third, one more than the status and action fields have.
    const Case cases[] = {
        {"status past its bits", [](FinishedOrder& f) { f.status = static_cast<OrderStatuses>(8); }},
        {"negative status", [](FinishedOrder& f) { f.status = static_cast<OrderStatuses>(-1); }},
        {"action past its bits", [](FinishedOrder& f) { f.action = static_cast<OrderActions>(4); }},
        {"quantity past its bits", [](FinishedOrder& f) { f.quantityRemaining = 1 << 20; }},
        {"market past its bits", [](FinishedOrder& f) { f.marketIndex = 256; }},
        {"two prices", [](FinishedOrder& f) { f.limitPrice = f.triggerPrice = 1; }},
    };
    Records records;
    int32_t broker = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FinishedOrder f = fits;
        f.brokerNumber = ++broker;
        c.change(f);
        const PackedId id = libraryId(static_cast<uint32_t>(broker));
        Records::Record r{id.high, id.low};
        EXPECT_FALSE(Records::compact(f, r));
        // The order is added all the same: add takes what compact refuses, and find returns it
        // with no sign of which way it was kept.
        records.add(id, f);
        const auto found = records.find(id);
        ASSERT_TRUE(found);
        expectSame(*found, f);
    }
}

// Whether an id is held as its numbers: two made apart from one text then hold the same word.
bool heldAsNumbers(const std::string& text) {
    // Ids held as text have a block each here, so they are not the same even though their
    // characters are equal.
    return ExecutionId(text).sameAs(ExecutionId(text));
}

TEST(ExecutionIdTest, OnlyAnIdOfTheExchangesFormWithinTheBoundsIsHeldAsNumbers) {
    struct Case {
        std::string text;
        bool numbers;
    };
    // The second number may use all 32 bits, so FFFFFFFF is accepted there, while the first stops
    // at 7FFFFFFF. The ending has to be exactly .01.01, with nothing after it.
    const Case cases[] = {
        {"0000B3C7.02A1F3C0.01.01", true},   {"00000000.00000000.01.01", true},
        {"7FFFFFFF.FFFFFFFF.01.01", true},   {"80000000.00000000.01.01", false}, // the first number past its 31 bits
        {"0000b3c7.02A1F3C0.01.01", false}, // lower case would not read back as given
        {"0000B3C7.02A1F3C0.01.02", false},  {"0000B3C7-02A1F3C0.01.01", false},
        {"0000B3C7.02A1F3C0.01.01 ", false}, {"x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(heldAsNumbers(c.text), c.numbers);
        const ExecutionId id(c.text);
        EXPECT_EQ(id.str(), c.text);
        // An id held as numbers has no stored text, so this also checks that the text is rebuilt
        // correctly.
        EXPECT_EQ(id.shared().view(), c.text);
        EXPECT_FALSE(id.empty());
        const ExecutionId copy = id;
        EXPECT_EQ(copy.str(), c.text);
    }
    EXPECT_TRUE(ExecutionId().empty());
    EXPECT_TRUE(ExecutionId("").empty());
}

TEST(ExecutionIdTest, AssignmentsBetweenTheFormsAndToItselfKeepTheText) {
    ExecutionId id("a text of its own");
    ExecutionId& alias = id;
    // Assigning an id to itself must not release its text before taking it over; the same is tried
    // in the number form below.
    id = alias;
    EXPECT_EQ(id.str(), "a text of its own");
    id = ExecutionId("0000B3C7.02A1F3C0.01.01");
    EXPECT_EQ(id.str(), "0000B3C7.02A1F3C0.01.01");
    id = alias;
    EXPECT_EQ(id.str(), "0000B3C7.02A1F3C0.01.01");
    id = ExecutionId("another");
    EXPECT_EQ(id.str(), "another");
}

// Runs all 25 pairs, so each form replaces itself, the other and the empty id. A leftover of the
// first text would show in the second.
TEST(ExecutionIdTest, ATextGivenInPlaceOfEitherFormReadsBackInItsOwnForm) {
    const std::string texts[] = {"0000B3C7.02A1F3C0.01.01", "7FFFFFFF.FFFFFFFF.01.01", "a text of its own", "x", ""};
    for (const std::string& first : texts)
        for (const std::string& then : texts) {
            SCOPED_TRACE(first);
            SCOPED_TRACE(then);
            ExecutionId id(first);
            id.assign(then);
            EXPECT_EQ(id.str(), then);
            EXPECT_EQ(id.empty(), then.empty());
            // The form depends on the new text alone, not on what the id held before.
            EXPECT_EQ(id.sameAs(ExecutionId(then)), heldAsNumbers(then));
        }
}

TEST(ExecutionIdTest, AProbeComparesEitherFormWithoutRegardToCase) {
    const ExecutionId numbers("0000B3C7.02A1F3C0.01.01"), text("Exec-1");
    EXPECT_TRUE(ExecutionId::Probe("0000b3c7.02a1f3c0.01.01")(numbers));
    // Differs from the id only in the last digit of the second number, C1 against C0.
    EXPECT_FALSE(ExecutionId::Probe("0000B3C7.02A1F3C1.01.01")(numbers));
    EXPECT_TRUE(ExecutionId::Probe("EXEC-1")(text));
    EXPECT_FALSE(ExecutionId::Probe("EXEC-1")(numbers));
}

} // namespace
