/*
 * Checks the order plex's state table in two ways: entry by entry against a second copy of the
 * rows written by hand, and by driving engines that run on it. Each driven case gets a fresh
 * engine, so no state or conditions carry over from one case to the next. Conditions are varied
 * over the words a plex can reach, both where a row applies and where none does. The remaining
 * tests cover when the state changes, sealing, and the numbering of plexes.
 */
#include "api/orders/OrderPlexStateTable.h"
#include "api/orders/OrderPlexStateTableInternal.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

using namespace korvane;

namespace {

// The condition words a plex can reach: a stop (target) order can only report Cancelled if it exists.
std::vector<int32_t> reachableConditions() {
    std::vector<int32_t> words;
    for (int32_t w = 0; w < 64; ++w) {
        // These two skips keep the rows exclusive. Word 3, for example, meets both row 21 (set 1,
        // clear 24) and row 23 (set 3, clear 16), so the overlap check would fail on it.
        if ((w & OrderPlexConditionStopOrderCancelled) && !(w & OrderPlexConditionStopOrderExists)) continue;
        if ((w & OrderPlexConditionTargetOrderCancelled) && !(w & OrderPlexConditionTargetOrderExists)) continue;
        words.push_back(w);
    }
    return words;
}

// A bit in neither mask is ignored. Rows 34 and 35 share state 4 and stimulus 5 and differ only in
// bit 32: with it on, the state stays 4 and action 8 is asked for; with it off, the state becomes
// 5 with action 10.
struct RowCase {
    int row;
    int32_t state;
    int32_t stimulus;
    int32_t mustSet;
    int32_t mustClear;
    int32_t next;
    std::vector<int32_t> actions;
};

// The rows written out again by hand, masks as numbers, so that a slip in the library's table shows.
const std::vector<RowCase>& rowCases() {
    // Rows 20 to 29 all have state 3 and stimulus 10, so only their masks tell them apart. Word 11
    // (1 + 2 + 8) meets row 23 alone: it holds both bits of 3 and lacks 16.
    static const std::vector<RowCase> cases = {
        {1, 1, 2, 0, 0, 5, {2, 10}},  {2, 1, 3, 0, 0, 5, {2, 10}}, {3, 1, 1, 0, 0, 2, {1}},
        {4, 2, 10, 0, 0, 2, {}},      {5, 2, 5, 0, 0, 5, {10}},    {6, 2, 2, 32, 0, 2, {}},
        {7, 2, 2, 0, 32, 3, {2}},     {8, 2, 3, 0, 0, 3, {2}},     {9, 2, 6, 0, 32, 3, {3, 4}},
        {10, 2, 6, 32, 0, 4, {3, 4}}, {11, 2, 7, 0, 0, 4, {2}},    {12, 2, 9, 0, 0, 4, {2}},
        {13, 2, 4, 0, 0, 4, {2}},     {14, 3, 2, 0, 0, 3, {}},     {15, 3, 3, 0, 0, 3, {}},
        {16, 3, 5, 0, 0, 5, {10}},    {17, 3, 6, 0, 0, 3, {}},     {18, 3, 7, 0, 0, 3, {}},
        {19, 3, 9, 0, 0, 3, {}},      {20, 3, 10, 0, 1, 3, {2}},   {21, 3, 10, 1, 24, 2, {}},
        {22, 3, 10, 9, 18, 2, {}},    {23, 3, 10, 3, 16, 2, {5}},  {24, 3, 10, 17, 12, 2, {}},
        {25, 3, 10, 25, 6, 2, {}},    {26, 3, 10, 19, 4, 2, {5}},  {27, 3, 10, 5, 8, 2, {6}},
        {28, 3, 10, 13, 2, 2, {6}},   {29, 3, 10, 7, 0, 2, {7}},   {30, 4, 6, 0, 0, 4, {}},
        {31, 4, 10, 0, 0, 4, {}},     {32, 4, 7, 0, 0, 4, {}},     {33, 4, 9, 0, 0, 4, {}},
        {34, 4, 5, 32, 0, 4, {8}},    {35, 4, 5, 0, 32, 5, {10}},
    };
    return cases;
}

std::vector<int32_t> run(int32_t state, int32_t conditions, int32_t stimulus, int32_t& stateAfter,
                         int32_t& conditionsAfter) {
    velmora::StateEngine engine(gOrderPlexStateTable(), state);
    // Conditions go in before the stimulus, because they decide which row the stimulus meets.
    engine.setCondition(conditions);
    auto actions = engine.stimulus(stimulus);
    stateAfter = engine.state();
    conditionsAfter = engine.conditions();
    std::vector<int32_t> out;
    for (int32_t a : actions)
        if (a != OrderPlexActionNone) out.push_back(a);
    return out;
}

} // namespace

TEST(OrderPlexStateTable, TheTableHoldsTheRowsInOrderAndIsSealed) {
    auto table = gOrderPlexStateTable();
    ASSERT_EQ(table, gOrderPlexStateTable());
    EXPECT_TRUE(table->isImmutable());
    // Fatal on a mismatch, since the loop indexes the table's entries by the length of the
    // hand-written list.
    ASSERT_EQ(table->entries().size(), rowCases().size());
    for (size_t i = 0; i < rowCases().size(); ++i) {
        const auto& e = table->entries()[i];
        const auto& c = rowCases()[i];
        SCOPED_TRACE(c.row);
        EXPECT_EQ(e.state, c.state);
        EXPECT_EQ(e.stimulus, c.stimulus);
        EXPECT_EQ(e.conditionsSet, c.mustSet);
        EXPECT_EQ(e.conditionsClear, c.mustClear);
        EXPECT_EQ(e.nextState, c.next);
        EXPECT_EQ(e.actions, c.actions);
    }
}

// Every row, under every reachable condition word that meets its masks, moves to its next state and
// yields its actions; no other row of the same state and stimulus competes for that word.
TEST(OrderPlexStateTable, EachRowMatchesExactlyTheWordsItsMasksAllow) {
    for (const RowCase& c : rowCases()) {
        SCOPED_TRACE(c.row);
        int matchedWords = 0;
        for (int32_t w : reachableConditions()) {
            // Worked out from the hand-written masks, not asked of the engine, so the two can
            // disagree. For row 27 (set 5, clear 8), word 21 meets the masks and word 29 does not.
            const bool meets = (w & c.mustSet) == c.mustSet && (w & c.mustClear) == 0;
            if (!meets) continue;
            ++matchedWords;
            int32_t state = 0, conditions = 0;
            EXPECT_EQ(run(c.state, w, c.stimulus, state, conditions), c.actions) << "word " << w;
            EXPECT_EQ(state, c.next) << "word " << w;
            EXPECT_EQ(conditions, w) << "the engine never changes conditions itself";
            for (const RowCase& other : rowCases()) {
                if (other.row == c.row || other.state != c.state || other.stimulus != c.stimulus) continue;
                EXPECT_FALSE((w & other.mustSet) == other.mustSet && (w & other.mustClear) == 0)
                    << "row " << other.row << " also matches word " << w;
            }
        }
        // A row that no reachable word meets would otherwise pass without a single check.
        EXPECT_GT(matchedWords, 0);
    }
}

// Every reachable (state, stimulus, conditions) for which no row exists: nothing changes and nothing
// is asked of the plex.
TEST(OrderPlexStateTable, AStimulusWithoutARowChangesNothing) {
    const std::vector<int32_t> stimuli = {1, 2, 3, 4, 5, 6, 7, 9, 10};
    // Pairs ignore the masks, so the 35 rows shrink to 23 entries.
    std::set<std::pair<int32_t, int32_t>> withRows;
    for (const RowCase& c : rowCases())
        withRows.insert({c.state, c.stimulus});
    int unmatched = 0;
    for (int32_t state = 1; state <= 5; ++state) {
        for (int32_t stimulus : stimuli) {
            for (int32_t w : reachableConditions()) {
                int32_t after = 0, conditions = 0;
                auto actions = run(state, w, stimulus, after, conditions);
                bool anyRow = false;
                for (const RowCase& c : rowCases())
                    anyRow |= c.state == state && c.stimulus == stimulus && (w & c.mustSet) == c.mustSet &&
                              (w & c.mustClear) == 0;
                if (anyRow) continue;
                ++unmatched;
                EXPECT_TRUE(actions.empty()) << state << "/" << stimulus << "/" << w;
                EXPECT_EQ(after, state);
                EXPECT_EQ(conditions, w);
            }
        }
    }
    // The pairs for which the table has no row at all.
    const std::vector<std::pair<int32_t, int32_t>> noRow = {
        {1, 4}, {1, 5}, {1, 6}, {1, 7}, {1, 9}, {1, 10}, {2, 1}, {3, 1}, {3, 4}, {4, 1}, {4, 2},
        {4, 3}, {4, 4}, {5, 1}, {5, 2}, {5, 3}, {5, 4},  {5, 5}, {5, 6}, {5, 7}, {5, 9}, {5, 10}};
    for (auto pair : noRow)
        EXPECT_EQ(withRows.count(pair), 0u) << pair.first << "/" << pair.second;
    // 23 pairs with rows and 22 without make 5 x 9 = 45. As no pair is in both lists, a pair
    // missing from either shows here.
    EXPECT_EQ(withRows.size() + noRow.size(), 5u * stimuli.size());
    EXPECT_GT(unmatched, 0);
}

TEST(OrderPlexStateTable, TheEngineIsInTheNextStateWhenTheActionsComeBack) {
    velmora::StateEngine engine(gOrderPlexStateTable(), OrderPlexStateSubmitted);
    auto actions = engine.stimulus(OrderPlexStimulusCancel);
    // The state must move before the caller runs the actions. Were it still 2, the stop's report
    // below would meet row 11 and lead to state 4 with action 2.
    EXPECT_EQ(engine.state(), OrderPlexStateCancelling);
    ASSERT_EQ(actions.size(), 1u);
    // A stop order cancelled by those actions reports back while they are still running: it meets row 18.
    EXPECT_TRUE(engine.stimulus(OrderPlexStimulusStopOrderCancelled).empty());
    EXPECT_EQ(engine.state(), OrderPlexStateCancelling);
}

TEST(OrderPlexStateTable, ASealedTableRefusesRowsAndEnginesNeedASealedTable) {
    auto table = velmora::createStateTable();
    // Tried before sealing, because the refusal depends on the table still being open; the refused
    // row below needs the opposite.
    EXPECT_THROW(velmora::StateEngine(table, 1), platform::Error);
    table->makeImmutable();
    EXPECT_THROW(table->addStateTableEntry(1, 1, 0, 0, 2, {}), platform::Error);
}

TEST(OrderPlexStateTable, PlexNumbersAreConsecutive) {
    // The counter is shared by the whole process, and other tests that create plexes draw from it,
    // so only the step between two draws is fixed, not the first number.
    const int32_t first = gNextOrderPlexIndex();
    EXPECT_GE(first, 0);
    EXPECT_EQ(gNextOrderPlexIndex(), first + 1);
}
