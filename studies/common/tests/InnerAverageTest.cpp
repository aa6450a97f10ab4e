// The averages that RSI and MACD keep inside themselves must give exactly what an average study made by
// createMA gives when fed the same events through notify: every value, bit for bit, over long walks of
// several values a bar with empty values among them, and the same refusals.
#include "platform/Error.h"
#include "platform/ManualLoop.h"
#include "studies/common/Averagers.h"
#include "studies/common/Globals.h"
#include "studies/common/tests/StudyFeed.h"
#include "studies/framework/Study.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>

namespace indicata::testing {
namespace {

struct Case {
    const char* maType;
    int32_t periods;
};

class InnerAverageTest : public ::testing::TestWithParam<Case> {
protected:
    platform::ManualLoop loop;
};

TEST_P(InnerAverageTest, GivesTheAverageStudysValuesBitForBit) {
    const Case c = GetParam();
    auto study = createMA(c.maType, c.periods, 1);
    detail::InnerAverage inner;
    inner.reset(c.maType, c.periods);
    std::mt19937 rng(20240611u + static_cast<uint32_t>(c.periods));
    std::uniform_int_distribution<int32_t> oneIn(0, 9);
    const auto ticks = randomWalk(7u * static_cast<uint32_t>(c.periods), 4000, 5, 1000.0, 0.1);
    int compared = 0;
    for (const Tick& tick : ticks) {
        auto ev = eventFor(tick);
        // Now and then an empty value, which counts as 0 within a bar.
        const bool empty = oneIn(rng) == 0;
        if (empty) ev.value = platform::Variant();
        study->notify(ev);
        inner.feed(ev.barNumber, empty, empty ? 0.0 : platform::CDbl(ev.value));
        const platform::Variant expected = study->getStudyValue("MA", 0).value;
        ASSERT_EQ(inner.hasLatest(), !expected.isEmpty()) << "bar " << tick.bar;
        if (expected.isEmpty()) continue;
        ASSERT_EQ(std::bit_cast<uint64_t>(inner.latest()), std::bit_cast<uint64_t>(platform::CDbl(expected)))
            << "bar " << tick.bar;
        ++compared;
    }
    EXPECT_GT(compared, 10000);
}

// What feed hands back is what hasLatest and latest then give: its owner uses the one in place of the
// other.
TEST_P(InnerAverageTest, HandsBackTheValueItKeeps) {
    const Case c = GetParam();
    detail::InnerAverage inner;
    inner.reset(c.maType, c.periods);
    std::mt19937 rng(20240612u + static_cast<uint32_t>(c.periods));
    std::uniform_int_distribution<int32_t> oneIn(0, 9);
    for (const Tick& tick : randomWalk(5u * static_cast<uint32_t>(c.periods), 2000, 3, 1000.0, 0.1)) {
        const bool empty = oneIn(rng) == 0;
        const detail::InnerAverage::Latest given =
            inner.feed(tick.bar, empty, empty ? 0.0 : platform::CDbl(tick.value));
        ASSERT_EQ(given.has, inner.hasLatest()) << "bar " << tick.bar;
        ASSERT_EQ(std::bit_cast<uint64_t>(given.value), std::bit_cast<uint64_t>(inner.latest())) << "bar " << tick.bar;
    }
}

TEST_P(InnerAverageTest, RefusesWhatTheAverageStudyRefuses) {
    const Case c = GetParam();
    // A period count below 1.
    EXPECT_THROW(createMA(c.maType, 0, 1), platform::Error);
    detail::InnerAverage refused;
    EXPECT_THROW(refused.reset(c.maType, 0), platform::Error);

    // A value within bar 0 before any bar began, once the average would publish it.
    auto study = createMA(c.maType, c.periods, 1);
    detail::InnerAverage inner;
    inner.reset(c.maType, c.periods);
    indicore::StudyValueEvent ev;
    ev.barNumber = 0;
    ev.value = platform::Variant(5.0);
    bool studyThrew = false, innerThrew = false;
    try {
        study->notify(ev);
    } catch (const platform::Error&) {
        studyThrew = true;
    }
    try {
        inner.feed(0, false, 5.0);
    } catch (const platform::Error&) {
        innerThrew = true;
    }
    EXPECT_EQ(innerThrew, studyThrew);
}

INSTANTIATE_TEST_SUITE_P(Types, InnerAverageTest,
                         ::testing::Values(Case{"SMA", 14}, Case{"EMA", 12}, Case{"ema", 26}, Case{"", 9},
                                           Case{"Simple Moving Average", 1}, Case{"EMA", 1}));

} // namespace
} // namespace indicata::testing
