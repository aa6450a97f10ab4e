/*
 * Drives a state engine through its table of rows, where a row holds a state, a stimulus, flags
 * that must be set, flags that must be clear, the next state and the actions to return. The
 * transition cases build a fresh engine each, then run steps that adjust flags or state, send one
 * stimulus and compare the result and the state left behind. The other tests pin down when the
 * table closes to new rows, how action values convert to numbers, and that the highest flag bit
 * works like the rest.
 */
#include "dataobjects/utilities/cStateEngine.h"

#include "testing/ErrorAssertions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using doutilities::cStateEngine;
using ::testing::ElementsAre;

// These values do not fit a positive 32-bit integer, so the cast from unsigned makes them
// negative: 0x80040201 reads as -2147220991.
constexpr int32_t kNoMoreEntries = static_cast<int32_t>(0x80040200u);
constexpr int32_t kNotPermitted = static_cast<int32_t>(0x80040201u);
constexpr int32_t kNotInTheseConditions = static_cast<int32_t>(0x80040202u);

platform::VariantArray actions(std::initializer_list<int32_t> values) {
    platform::VariantArray out;
    for (int32_t v : values)
        out.emplace_back(v);
    return out;
}

// One engine, state 1: stimulus 3 goes to 2 (actions 10) when flags 1 and 2 are set, else to 4 (action 20)
// unless flag 4 is set; stimulus 5 leads to STATE_ERROR; in state -1 stimulus 3 leads back to 1.
std::shared_ptr<cStateEngine> engine() {
    auto e = doutilities::createStateEngine();
    // Row order matters here: with flags 1 and 2 set and flag 4 clear, the next row matches too,
    // and only its later place makes state 2 win over state 4.
    e->addStateTableEntry(1, 3, 3, doutilities::NO_CONDITIONS, 2, actions({10, 11}));
    e->addStateTableEntry(1, 3, doutilities::NO_CONDITIONS, 4, 4, actions({20}));
    // This row matches and still makes the call raise, with a different error from a stimulus that
    // has no matching row, and the state moves to -1.
    e->addStateTableEntry(1, 5, doutilities::NO_CONDITIONS, doutilities::NO_CONDITIONS, doutilities::STATE_ERROR,
                          actions({}));
    // The way back out of the error state by a stimulus; its empty action list comes back as the
    // single value NO_ACTION.
    e->addStateTableEntry(doutilities::STATE_ERROR, 3, 0, 0, 1, {});
    e->initialState(1);
    return e;
}

// One stimulus and its outcome. An error of 0 means the call must succeed and return exactly these
// actions; otherwise the error number and text are compared and actions is not read. The state is
// checked either way.
struct Step {
    std::function<void(cStateEngine&)> before;
    int32_t stimulus;
    std::vector<int32_t> actions; // empty: the stimulus fails
    int32_t error;
    const char* text;
    int32_t stateAfter;
};

TEST(StateEngine, Transitions) {
    const auto none = [](cStateEngine&) {};
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"the first matching entry wins while its conditions hold",
         {{[](cStateEngine& e) { e.setCondition(3); }, 3, {10, 11}, 0, "", 2}}},
        {"conditionsTrue 3 matches only once flag 2 joins flag 1",
         {{[](cStateEngine& e) { e.setCondition(1); }, 3, {20}, 0, "", 4},
          {[](cStateEngine& e) {
               // The first step ended in state 4, which has no rows, so the state is put back to
               // 1. Flag 1 survives that call: adding flag 2 gives 1 + 2 = 3, which the first row
               // asks for.
               e.initialState(1);
               e.setCondition(2);
           },
           3,
           {10, 11},
           0,
           "",
           2}}},
        {"conditionsFalse 4 stops and restarts matching",
         {{[](cStateEngine& e) { e.setCondition(4); }, 3, {}, kNotPermitted, "Stimulus 3 not permitted in state 1", 1},
          {[](cStateEngine& e) { e.clearCondition(4); }, 3, {20}, 0, "", 4}}},
        {"empty actions give NO_ACTION",
         {{[](cStateEngine& e) { e.initialState(-1); }, 3, {doutilities::NO_ACTION}, 0, "", 1}}},
        {"a stimulus no entry takes leaves the state",
         {{none, 7, {}, kNotPermitted, "Stimulus 7 not permitted in state 1", 1}}},
        {"an entry to STATE_ERROR fails, and the next stimulus is looked up in state -1",
         {{[](cStateEngine& e) { e.setCondition(4); },
           5,
           {},
           kNotInTheseConditions,
           "Stimulus 5 not permitted in state 1 in these conditions",
           -1},
          {none, 3, {doutilities::NO_ACTION}, 0, "", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new engine for each case, because flags and state carry over from step to step.
        auto e = engine();
        for (const auto& step : c.steps) {
            step.before(*e);
            if (step.error == 0) {
                EXPECT_EQ(e->stimulus(step.stimulus), step.actions);
            } else {
                testsupport::expectError([&] { e->stimulus(step.stimulus); }, step.error,
                                         "Utilities.cStateEngine::stimulus", step.text);
            }
            // Failures are checked too: a refused stimulus leaves state 1, while the row leading
            // to STATE_ERROR leaves -1.
            EXPECT_EQ(e->state(), step.stateAfter);
        }
    }
}

TEST(StateEngine, NoEntriesAfterTheFirstStimulus) {
    auto e = engine();
    // Stimulus 9 has no row, yet even this failed call closes the table, so the add below is
    // refused.
    testsupport::expectError([&] { e->stimulus(9); }, kNotPermitted);
    testsupport::expectError([&] { e->addStateTableEntry(1, 9, 0, 0, 2, {}); }, kNoMoreEntries,
                             "Utilities.cStateEngine::addStateTableEntry",
                             "Can't add more state table entries after first state transition");
}

TEST(StateEngine, AnEmptyTableFailsEveryStimulusAndStaysOpen) {
    auto e = doutilities::createStateEngine();
    testsupport::expectError([&] { e->stimulus(3); }, kNotPermitted, "Utilities.cStateEngine::stimulus",
                             "Stimulus 3 not permitted in state 0");
    // Unlike in the test above, the failed stimulus met a table without rows, so rows may still be
    // added. A new engine starts in state 0.
    e->addStateTableEntry(0, 3, 0, 0, 1, actions({4}));
    EXPECT_THAT(e->stimulus(3), ElementsAre(4));
}

TEST(StateEngine, ActionsMustBeNumbers) {
    auto e = doutilities::createStateEngine();
    testsupport::expectError(
        [&] {
            // The first value is fine and the second cannot become a number; the row must be
            // refused as a whole.
            e->addStateTableEntry(0, 1, 0, 0, 1, {platform::Variant(2), platform::Variant("x")});
        },
        platform::vberr::TypeMismatch);
    // Numbers of other kinds convert as CLng does; the refused entry was not added.
    e->addStateTableEntry(0, 1, 0, 0, 1, {platform::Variant(2.5), platform::Variant("7")});
    // 2.5 becomes 2 because halves round to the even neighbour, and the text "7" becomes 7.
    EXPECT_THAT(e->stimulus(1), ElementsAre(2, 7));
}

TEST(StateEngine, ConditionFlagsCoverAllThirtyTwoBits) {
    auto e = doutilities::createStateEngine();
    e->addStateTableEntry(0, 1, doutilities::ALL_CONDITIONS, 0, 1, actions({1}));
    e->addStateTableEntry(0, 1, 0, static_cast<int32_t>(0x80000000u), 2, actions({2}));
    e->setCondition(static_cast<int32_t>(0x80000000u));
    // With only the top bit set neither row matches: the first wants all 32 flags, the second
    // wants this one clear.
    testsupport::expectError([&] { e->stimulus(1); }, kNotPermitted);
    e->setCondition(doutilities::ALL_CONDITIONS);
    EXPECT_THAT(e->stimulus(1), ElementsAre(1));
}

} // namespace
