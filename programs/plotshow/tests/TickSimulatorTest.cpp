/*
 * Checks the simulated bars and live ticks under a virtual clock that the tests advance by hand.
 * The fixture listens to the bar, price and volume signals and records what arrives; the
 * simulators draw from a script or a seeded generator, so a run can be predicted or repeated. A
 * test makes a simulator, sets its properties, starts it, then advances the loop and reads the
 * records. Historical bars arrive inside StartSimulation, whereas ticks need the loop to move.
 */
#include "programs/plotshow/TickSimulator.h"

#include "platform/Date.h"
#include "platform/ErrorNumbers.h"
#include "programs/plotshow/tests/Draws.h"
#include "testing/ErrorAssertions.h"
#include "testing/ThreadState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

using namespace plotshow;
using namespace plotshow::testing;

namespace {

// Dates count in days, so a minute is 1/1440 of one.
constexpr double MinuteDays = 1.0 / 1440.0;

struct Bar {
    platform::Date time;
    double open, high, low, close;
    int32_t volume;
};
// One live tick, put together from two signals: atMs is the virtual clock at the price signal, and
// cumulativeVolume holds -1 until the volume signal fills it in.
struct Tick {
    int64_t atMs;
    platform::Date time;
    double price;
    int32_t cumulativeVolume;
};

class TickSimulatorTest : public testsupport::ThreadStateTest {
protected:
    // 2026-03-02 10:17:23.5, a Monday morning.
    TickSimulatorTest() : ThreadStateTest(platform::makeDate(2026, 3, 2, 10, 17, 23) + 0.5 / 86400.0) {}

    // The volume handler completes the tick that the price handler has just added, so it relies on
    // the price signal coming first and on both carrying the same time.
    void watch(TickSimulator& s) {
        c1 = s.HistoricalBar.connect([this](platform::Date t, double o, double h, double l, double c, int32_t v) {
            bars.push_back({t, o, h, l, c, v});
            tickCountsDuringHistory.insert(sim->TickCount());
        });
        c2 = s.TickPrice.connect([this](platform::Date t, double p) { ticks.push_back({nowMs(), t, p, -1}); });
        c3 = s.TickVolume.connect([this](platform::Date t, int32_t v) {
            ASSERT_FALSE(ticks.empty());
            EXPECT_EQ(ticks.back().time.days, t.days);
            ticks.back().cumulativeVolume = v;
        });
    }

    // sim has to be set before the simulation starts, because the bar handler reads TickCount
    // through it. The handlers write to the fixture's own vectors, so a test that makes several
    // simulators clears these between runs.
    std::unique_ptr<TickSimulator> make(RandomSource random) {
        auto s = std::make_unique<TickSimulator>(std::move(random));
        sim = s.get();
        watch(*s);
        return s;
    }

    TickSimulator* sim = nullptr;
    std::vector<Bar> bars;
    std::vector<Tick> ticks;
    std::set<int32_t> tickCountsDuringHistory;
    platform::Connection c1, c2, c3;
};

TEST_F(TickSimulatorTest, EachDrawPicksItsEntryOfTheMoveAndVolumeTables) {
    // Live ticks draw their price, then their volume; each draw r picks the entry at r x 42 or r x 90. The
    // timer draws its next interval before each tick: those draws are 0 (1 ms).
    auto script = std::make_shared<ScriptedDraws>();
    // Ninety ticks go through the volume table once and through the 42 moves twice, with 6 left
    // over (90 = 2 x 42 + 6). The three draws must stay in this order, or a move would be read as
    // an interval or a volume.
    for (int k = 0; k < 90; ++k) {
        script->draws.push_back(0.0);              // the interval before this tick
        script->draws.push_back((k % 42) / 42.0);  // the move
        script->draws.push_back(k / 90.0);         // the volume
    }
    auto s = make(scripted(script));
    s->StartPrice(1000);
    s->TickSize(0.5);
    s->BarLength(1);
    s->StartSimulation(0);
    // The first tick comes at 5000 ms and the other 89 follow 1 ms apart, which makes exactly 90.
    loop.advance(5000 + 89 * 1);
    ASSERT_EQ(ticks.size(), 90u);
    double price = 1000;
    int32_t total = 0;
    for (int k = 0; k < 90; ++k) {
        price += TickSimulator::Moves.at(static_cast<size_t>(k % 42)) * 0.5;
        total += TickSimulator::Volumes.at(static_cast<size_t>(k));
        EXPECT_DOUBLE_EQ(ticks[k].price, price) << k;
        EXPECT_EQ(ticks[k].cumulativeVolume, total) << k;
    }
    // The tables as they stand: no move in 20 of 42, no drift; mostly volumes of 1 and 2.
    int32_t sum = 0, still = 0;
    for (int32_t m : TickSimulator::Moves) {
        sum += m;
        still += m == 0;
    }
    // A table that sums to zero gives the walk no trend, since the entries are drawn evenly.
    EXPECT_EQ(sum, 0);
    EXPECT_EQ(still, 20);
    int32_t volumes = 0;
    for (int32_t v : TickSimulator::Volumes)
        volumes += v;
    EXPECT_EQ(volumes, 185);
}

TEST_F(TickSimulatorTest, ASeededWalkStaysOnTheTickGridFromTheStartPrice) {
    auto s = make(seeded(17));
    s->StartPrice(1145);
    s->TickSize(0.25);
    s->BarLength(1);
    s->StartSimulation(0);
    loop.advance(5000);
    // 5001 ms is the longest interval, so an advance of that length brings at least one tick and
    // 10,000 of them are enough for the count below.
    for (int i = 0; i < 10'000; ++i)
        loop.advance(5001);
    ASSERT_GE(ticks.size(), 10'000u);
    std::set<double> seen;
    for (const Tick& t : ticks) {
        const double steps = (t.price - 1145) / 0.25;
        // The distance from the start price, measured in ticks, has to be a whole number. With a
        // tick of 0.25 the division adds no rounding of its own.
        ASSERT_DOUBLE_EQ(steps, std::round(steps)) << t.price;
        ASSERT_GT(t.price, 0.0);
        seen.insert(t.price);
    }
    EXPECT_GT(seen.size(), 20u); // it walks
}

TEST_F(TickSimulatorTest, TheWalkTurnsBackBeforeItsBounds) {
    // Every draw asks for the largest fall: from 2 in ticks of 0.25 the walk would reach 0 at the second move.
    auto script = std::make_shared<ScriptedDraws>();
    // 41.5 / 42 x 42 = 41.5 picks entry 41, the last one. A fall of 4 ticks of 0.25 is 1 point, so
    // the walk goes 2, 1, then up to 2 instead of down to 0, then 1 again.
    script->after = 41.5 / 42.0; // -4 ticks
    auto s = make(scripted(script));
    s->StartPrice(2.0);
    s->TickSize(0.25);
    s->BarLength(1);
    s->StartSimulation(0);
    loop.advance(5000);
    for (int i = 0; i < 5; ++i)
        loop.advance(5001);
    ASSERT_GE(ticks.size(), 4u);
    EXPECT_DOUBLE_EQ(ticks[0].price, 1.0);
    EXPECT_DOUBLE_EQ(ticks[1].price, 2.0); // 0 would be reached: the move is taken upward
    EXPECT_DOUBLE_EQ(ticks[2].price, 1.0);
    for (const Tick& t : ticks)
        EXPECT_GT(t.price, 0.0);
}

TEST_F(TickSimulatorTest, TheSystemsSourceDrawsAfreshWithinOneInstant) {
    // The virtual clock stands still: a generator seeded from the clock before each draw would repeat itself.
    RandomSource source = systemRandomSource();
    std::set<double> draws;
    for (int i = 0; i < 10'000; ++i) {
        const double r = source();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
        draws.insert(r);
    }
    // The limit leaves room for chance repeats among 10,000 draws, while a source that repeats
    // itself within one instant would yield very few different values.
    EXPECT_GT(draws.size(), 9'000u);
}

TEST_F(TickSimulatorTest, HistoricalBarsAreLMinutesApartAndTheLastHoldsNow) {
    const platform::Date now = loop.now();
    for (const int32_t length : {1, 5, 15}) {
        bars.clear();
        auto s = make(seeded(static_cast<uint64_t>(length)));
        s->BarLength(length);
        s->StartSimulation(150);
        ASSERT_EQ(bars.size(), 150u) << length;
        const double L = length * MinuteDays;
        // The first bar starts 149 lengths before now, rounded down to a multiple of the length.
        // For 5 minutes: 10:17:23.5 less 745 minutes is 21:52:23.5 the day before, rounded down to
        // 21:50; the 150th bar then starts at 10:15 and holds now.
        const double first = std::floor((now.days - 149 * L) * 1440.0 / length) * length / 1440.0;
        EXPECT_NEAR(bars.front().time.days, first, 1e-9) << length;
        for (size_t i = 1; i < bars.size(); ++i)
            ASSERT_NEAR(bars[i].time.days - bars[i - 1].time.days, L, 1e-9) << length << " bar " << i;
        EXPECT_LE(bars.back().time.days, now.days);
        EXPECT_GT(bars.back().time.days + L, now.days) << length; // the last bar holds now
        for (const Bar& b : bars) {
            EXPECT_LE(b.low, std::min(b.open, b.close));
            EXPECT_GE(b.high, std::max(b.open, b.close));
            EXPECT_GT(b.volume, 0);
        }
        EXPECT_EQ(tickCountsDuringHistory, std::set<int32_t>({0})); // history counts no tick
        tickCountsDuringHistory.clear();
        s->StopSimulation();
    }
}

TEST_F(TickSimulatorTest, HowManyBars) {
    const platform::Date now = loop.now();
    {
        auto s = make(seeded(1));
        s->BarLength(1);
        s->StartSimulation(1);
        ASSERT_EQ(bars.size(), 1u);
        // A single bar is the one in progress, which starts at the whole minute, 10:17.
        EXPECT_NEAR(bars[0].time.days, std::floor(now.days * 1440.0) / 1440.0, 1e-9);
    }
    // Zero and a negative count both mean no history, and neither holds back the first tick at
    // 5000 ms.
    for (const int32_t n : {0, -3}) {
        bars.clear();
        ticks.clear();
        auto s = make(seeded(2));
        s->BarLength(1);
        s->StartSimulation(n);
        EXPECT_TRUE(bars.empty()) << n;
        loop.advance(5000);
        EXPECT_EQ(ticks.size(), 1u) << n; // the live ticks still start
    }
}

TEST_F(TickSimulatorTest, LiveTicksComeFiveSecondsAfterTheHistoryThenOneTo5001MsApart) {
    auto s = make(seeded(5));
    s->BarLength(1);
    s->StartSimulation(20);
    const int64_t start = nowMs();
    int32_t historical = 0;
    for (const Bar& b : bars)
        historical += b.volume;
    loop.advance(4999);
    EXPECT_TRUE(ticks.empty());
    loop.advance(1);
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_EQ(ticks[0].atMs - start, 5000);
    EXPECT_EQ(s->TickCount(), 1);
    EXPECT_DOUBLE_EQ(ticks[0].time.days, loop.now().days);
    // Time for at least 200 more ticks even at the longest interval; the check below asks for
    // fewer.
    loop.advance(200 * 5001);
    ASSERT_GT(ticks.size(), 150u);
    for (size_t i = 1; i < ticks.size(); ++i) {
        ASSERT_GE(ticks[i].atMs - ticks[i - 1].atMs, 1);
        ASSERT_LE(ticks[i].atMs - ticks[i - 1].atMs, 5001);
    }
    // TickCount and the recorded signals have to agree, so a tick that is counted without a
    // signal, or the reverse, shows up here.
    EXPECT_EQ(s->TickCount(), static_cast<int32_t>(ticks.size()));
    // The cumulative volume counts the history too, and each tick adds its own volume.
    EXPECT_GT(ticks[0].cumulativeVolume, historical);
    EXPECT_LE(ticks[0].cumulativeVolume, historical + 20);
    for (size_t i = 1; i < ticks.size(); ++i)
        ASSERT_GT(ticks[i].cumulativeVolume, ticks[i - 1].cumulativeVolume);
    s->StopSimulation();
    const size_t seen = ticks.size();
    // A minute is many times the longest interval, so a timer still running after the stop would
    // add a tick.
    loop.advance(60'000);
    EXPECT_EQ(ticks.size(), seen);
}

TEST_F(TickSimulatorTest, StopBeforeStartDoesNothingAndBarLengthsRoundToEven) {
    auto s = make(seeded(3));
    s->StopSimulation();
    // Halves go to the even neighbour: 2.5 becomes 2 but 3.5 becomes 4. Other fractions go to the
    // nearest whole number.
    const struct {
        double given;
        int32_t kept;
    } cases[] = {{2.5, 2}, {3.5, 4}, {1.4, 1}, {1, 1}};
    for (const auto& c : cases) {
        s->BarLength(c.given);
        EXPECT_EQ(s->BarLength(), c.kept) << c.given;
    }
    // 0.4 rounds to 0. The setter takes it and StartSimulation raises, before a bar is sent or the
    // timer is started: nothing arrives in the next 10 seconds, twice the wait for a first tick.
    s->BarLength(0.4);
    testsupport::expectError([&] { s->StartSimulation(10); }, platform::errors::InvalidArgument);
    EXPECT_TRUE(bars.empty());
    loop.advance(10'000);
    EXPECT_TRUE(ticks.empty());
}

} // namespace
