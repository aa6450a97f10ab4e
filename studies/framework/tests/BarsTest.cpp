#include "studies/framework/Bars.h"

#include "platform/Date.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "sessions/SessionBuilder.h"
#include "studies/framework/Bar.h"
#include "studies/framework/GlobalsClass.h"
#include "studies/framework/StudyRecords.h"

#include "testing/ErrorAssertions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using indicore::Bars;
using platform::Date;
using platform::makeDate;
using namespace velmora;

namespace {

constexpr int32_t kInvalidArgument = platform::errors::InvalidArgument;
constexpr double kMaxDouble = std::numeric_limits<double>::max();

// Wednesday 6 March 2024 at the given time.
Date at(int hour, int minute, int second = 0) {
    return makeDate(2024, 3, 6, hour, minute, second);
}

struct Recorder : velmora::CollectionChangeListener {
    std::vector<std::shared_ptr<indicore::Bar>> added;
    std::vector<int32_t> openedWithTicks; // the new bar's tick volume when announced
    std::function<void()> onChange;
    void Change(const velmora::CollectionChangeEvent& ev) override {
        EXPECT_EQ(ev.changeType, velmora::CollectionItemAdded);
        auto bar = std::dynamic_pointer_cast<indicore::Bar>(ev.affectedItem);
        ASSERT_TRUE(bar);
        added.push_back(bar);
        openedWithTicks.push_back(bar->tickVolume());
        if (onChange) onChange();
    }
};

using testsupport::expectError;

void expectOutOfBounds(const std::function<void()>& f, int32_t ref) {
    expectError(f, kInvalidArgument, "Indicore25.StudyValueCache::refToIndex", std::to_string(ref) + " out of bounds");
}

class BarsTest : public ::testing::Test {
protected:
    // A 09:30-16:00 session, as an exchange's contract would give it.
    std::shared_ptr<periodix::SessionBuilder> builder = [] {
        auto b = periodix::createSessionBuilder();
        b->sessionStartTime(makeDate(1899, 12, 30, 9, 30));
        b->sessionEndTime(makeDate(1899, 12, 30, 16, 0));
        return b;
    }();
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();

    std::shared_ptr<Bars> make(int32_t barLength, TimePeriodUnits units, double tickSize = 0.01, int32_t toCache = 0) {
        auto bars = indicore::CreateBars(barLength, units, builder->Session(), tickSize, toCache);
        bars->addCollectionChangeListener(recorder);
        return bars;
    }

    static void feed(Bars& bars, const platform::Variant& value, Date timestamp = 0, int32_t barNumber = 0,
                     Date barStartTime = 0) {
        indicore::StudyValueEvent ev;
        ev.value = value;
        ev.timestamp = timestamp;
        ev.barNumber = barNumber;
        ev.barStartTime = barStartTime;
        bars.notify(ev);
    }

    // Tick-volume bars of one value each: one bar per entry of highs, its value the high.
    std::shared_ptr<Bars> barsWithValues(const std::vector<double>& values) {
        auto bars = make(1, TimePeriodTickVolume);
        for (double v : values)
            feed(*bars, v, at(10, 0));
        return bars;
    }
};

struct Ohlc {
    double open, high, low, close;
};

void expectBar(const Bars& bars, int32_t ref, Ohlc expected) {
    auto bar = bars.Bar(ref);
    EXPECT_EQ(bar->openValue(), expected.open) << "bar " << bar->barNumber();
    EXPECT_EQ(bar->highValue(), expected.high) << "bar " << bar->barNumber();
    EXPECT_EQ(bar->lowValue(), expected.low) << "bar " << bar->barNumber();
    EXPECT_EQ(bar->closeValue(), expected.close) << "bar " << bar->barNumber();
}

} // namespace

TEST_F(BarsTest, ApplyingValuesSetsTheChangeFlagsOfTheLastValueOnly) {
    auto bars = make(10, TimePeriodTickVolume);
    struct Step {
        double value;
        bool barChanged, open, high, low, close;
    };
    const Step steps[] = {
        {10, true, true, true, true, true},      // the first value sets everything
        {12, true, false, true, false, true},    // a new high
        {12, false, false, false, false, false}, // nothing moves
        {8, true, false, false, true, true},     // a new low
    };
    for (const Step& s : steps) {
        feed(*bars, s.value, at(10, 0));
        auto bar = bars->Bar();
        SCOPED_TRACE(s.value);
        EXPECT_EQ(bar->barChanged(), s.barChanged);
        EXPECT_EQ(bar->openChanged(), s.open);
        EXPECT_EQ(bar->highChanged(), s.high);
        EXPECT_EQ(bar->lowChanged(), s.low);
        EXPECT_EQ(bar->closeChanged(), s.close);
    }
    auto bar = bars->Bar();
    EXPECT_FALSE(bar->Blank());
    expectBar(*bars, 0, {10, 12, 8, 8});
    EXPECT_EQ(bar->tickVolume(), 4);
    EXPECT_TRUE(bar->IsDownBar());
    EXPECT_FALSE(bar->IsUpBar());
    EXPECT_EQ(bar->gain(), 0);
    EXPECT_EQ(bar->loss(), 2);
    EXPECT_EQ(bars->loss(), 2);
    EXPECT_TRUE(bars->down());
    EXPECT_FALSE(bars->up());
    EXPECT_EQ(recorder->added.size(), 1u);
}

TEST_F(BarsTest, UpDownGainAndLossOfBars) {
    auto bars = make(2, TimePeriodTickVolume);
    for (double v : {5.0, 7.0, 7.0, 4.0, 3.0, 3.0})
        feed(*bars, v, at(10, 0));
    // Bars: 5->7 (up), 7->4 (down), 3->3 (neither)
    EXPECT_TRUE(bars->up(-2));
    EXPECT_EQ(bars->gain(-2), 2);
    EXPECT_EQ(bars->loss(-2), 0);
    EXPECT_TRUE(bars->down(-1));
    EXPECT_EQ(bars->loss(-1), 3);
    EXPECT_FALSE(bars->up(0));
    EXPECT_FALSE(bars->down(0));
    EXPECT_EQ(bars->gain(0), 0);
    EXPECT_EQ(bars->loss(0), 0);
    EXPECT_EQ(platform::CDbl(bars->openValue(1)), 5);
    EXPECT_EQ(platform::CDbl(bars->closeValue(2)), 4);
}

TEST_F(BarsTest, RangeBarsCloseARangeAwayFromTheirExtremeAndEachIsAnnouncedOnce) {
    auto bars = make(4, TimePeriodTickMovement, 0.25); // range 1.0
    const Date t0 = at(10, 0), t1 = at(10, 1), t2 = at(10, 2), t3 = at(10, 3);

    for (double v : {100.0, 100.5, 101.0})
        feed(*bars, v, t0);
    EXPECT_EQ(bars->count(), 1);
    EXPECT_EQ(recorder->added.size(), 1u);

    feed(*bars, 101.25, t1);
    ASSERT_EQ(bars->count(), 2);
    expectBar(*bars, 1, {100, 101, 100, 101});
    EXPECT_EQ(bars->Bar()->openValue(), 101.25);
    EXPECT_EQ(bars->Bar()->datetime(), t1);
    EXPECT_EQ(recorder->added.size(), 2u);

    feed(*bars, 103.5, t2);
    ASSERT_EQ(bars->count(), 3);
    expectBar(*bars, 2, {101.25, 102.25, 101.25, 102.25});
    expectBar(*bars, 3, {102.5, 103.5, 102.5, 103.5});
    EXPECT_EQ(recorder->added.size(), 3u);

    feed(*bars, 99.0, t3);
    ASSERT_EQ(bars->count(), 6);
    expectBar(*bars, 3, {102.5, 103.5, 102.5, 102.5});
    expectBar(*bars, 4, {102.25, 102.25, 101.25, 101.25});
    expectBar(*bars, 5, {101.0, 101.0, 100.0, 100.0});
    expectBar(*bars, 6, {99.75, 99.75, 99.0, 99.0});

    ASSERT_EQ(recorder->added.size(), 6u);
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(recorder->added[i], bars->Bar(i + 1)) << "announcement " << i;
        EXPECT_EQ(recorder->added[i]->barNumber(), i + 1);
        EXPECT_EQ(recorder->openedWithTicks[i], 1); // announced after its first value
    }
    EXPECT_EQ(bars->Bar(6)->datetime(), t3);
    EXPECT_EQ(bars->currentBarNumber(), 6);
}

TEST_F(BarsTest, RangeBarsWithoutAPositiveRangeAreRefusedAtSetUp) {
    struct Case {
        int32_t barLength;
        double tickSize;
    };
    const Case cases[] = {{4, 0}, {4, -0.25}, {0, 0.25}, {-4, 0.25}, {4, std::nan("")}, {4, kMaxDouble}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.barLength) + " x " + std::to_string(c.tickSize));
        expectError([&] { indicore::CreateBars(c.barLength, TimePeriodTickMovement, builder->Session(), c.tickSize); },
                    kInvalidArgument, "Indicore25.Bars::initialise",
                    "Tick size and bar length must be greater than 0 for range bars");
    }
    // Only range bars use the tick size.
    EXPECT_NO_THROW(indicore::CreateBars(5, TimePeriodMinutes, builder->Session(), 0));
}

TEST_F(BarsTest, TickVolumeBarsHoldBarLengthValues) {
    auto bars = make(3, TimePeriodTickVolume);
    for (int v = 1; v <= 7; ++v)
        feed(*bars, v, at(10, 0, v));
    ASSERT_EQ(bars->count(), 3);
    expectBar(*bars, 1, {1, 3, 1, 3});
    expectBar(*bars, 2, {4, 6, 4, 6});
    expectBar(*bars, 3, {7, 7, 7, 7});
    EXPECT_EQ(bars->tickVolume(1), 3);
    EXPECT_EQ(bars->tickVolume(2), 3);
    EXPECT_EQ(bars->tickVolume(3), 1);
    EXPECT_EQ(bars->Bar(2)->datetime(), at(10, 0, 4)); // the timestamp that opened it
    EXPECT_EQ(recorder->added.size(), 3u);
}

TEST_F(BarsTest, TimeBarEndsAtItsEndTime) {
    auto bars = make(5, TimePeriodMinutes);
    feed(*bars, 10, at(10, 0));
    feed(*bars, 11, at(10, 4, 59));
    ASSERT_EQ(bars->count(), 1);
    EXPECT_EQ(bars->Bar()->datetime(), at(10, 0));
    EXPECT_EQ(bars->tickVolume(), 2);

    feed(*bars, 12, at(10, 5, 0));
    ASSERT_EQ(bars->count(), 2);
    EXPECT_NEAR(bars->Bar()->datetime(), at(10, 5), 1e-9);
    EXPECT_EQ(bars->Bar()->barNumber(), 2);
    EXPECT_EQ(bars->currentBarNumber(), 2);

    // A value at exactly the end time already belongs to the next bar.
    const Date end = builder->Session()->BarEndTime(at(10, 5), 5, TimePeriodMinutes);
    feed(*bars, 13, end);
    EXPECT_EQ(bars->count(), 3);
}

TEST_F(BarsTest, BarsFollowingTheSourceTakeItsNumbersAndStartTimes) {
    auto bars = make(0, TimePeriodMinutes);
    feed(*bars, 10, at(10, 0, 10), 1, at(10, 0));
    feed(*bars, 11, at(10, 0, 20), 1, at(10, 0));
    feed(*bars, 12, at(10, 5, 10), 2, at(10, 5));
    ASSERT_EQ(bars->count(), 2);
    EXPECT_EQ(bars->Bar(1)->barNumber(), 1);
    EXPECT_EQ(bars->Bar(1)->datetime(), at(10, 0));
    EXPECT_EQ(bars->Bar(1)->tickVolume(), 2);
    EXPECT_EQ(bars->Bar(2)->barNumber(), 2);
    EXPECT_EQ(bars->Bar(2)->datetime(), at(10, 5));
    EXPECT_EQ(bars->currentBarNumber(), 2);
}

TEST_F(BarsTest, SourceBarNumberZeroStartsABar) {
    auto bars = make(0, TimePeriodMinutes);
    feed(*bars, 10, at(10, 0), 0, at(10, 0));
    feed(*bars, 11, at(10, 1), 0, at(10, 0));
    ASSERT_EQ(bars->count(), 1);
    EXPECT_EQ(bars->Bar()->barNumber(), 0);
    EXPECT_EQ(bars->tickVolume(), 2);
    EXPECT_EQ(recorder->added.size(), 1u);
}

TEST_F(BarsTest, SourceBarsReleasedByASessionStartStartANewBarWithTheSameNumber) {
    auto bars = make(0, TimePeriodMinutes);
    builder->setSessionCurrentTime(makeDate(2024, 3, 5, 15, 59));
    feed(*bars, 10, makeDate(2024, 3, 5, 15, 59), 7, makeDate(2024, 3, 5, 15, 59));
    builder->setSessionCurrentTime(at(9, 30)); // next day's session: releases the bar
    feed(*bars, 11, at(9, 30), 7, makeDate(2024, 3, 5, 15, 59));
    ASSERT_EQ(bars->count(), 2);
    EXPECT_EQ(bars->Bar()->barNumber(), 7);
    EXPECT_EQ(bars->closeValue(-1), platform::Variant(10.0));
    EXPECT_EQ(bars->openValue(0), platform::Variant(11.0));
}

TEST_F(BarsTest, PendingTickVolumeReplacesTheBarsCountWhenTheBarEnds) {
    auto bars = make(2, TimePeriodTickVolume);
    feed(*bars, 1, at(10, 0));
    bars->incrementTickVolume(20);
    bars->incrementTickVolume(30);
    feed(*bars, 2, at(10, 0));
    feed(*bars, 3, at(10, 1)); // the first bar has 2 values: a new bar
    EXPECT_EQ(bars->tickVolume(-1), 50);
    EXPECT_EQ(bars->tickVolume(0), 1);
    feed(*bars, 4, at(10, 1));
    feed(*bars, 5, at(10, 2)); // handed over once: the next bar keeps its own count
    EXPECT_EQ(bars->tickVolume(-1), 2);
}

TEST_F(BarsTest, TickVolumeBeyondALongOverflows) {
    auto bars = make(2, TimePeriodTickVolume);
    bars->incrementTickVolume(std::numeric_limits<int32_t>::max());
    expectError([&] { bars->incrementTickVolume(1); }, platform::vberr::Overflow,
                "Indicore25.Bars::incrementTickVolume", "Overflow");
    bars->incrementTickVolume(-1); // still the largest Long before: nothing was added
}

TEST_F(BarsTest, SessionStartReleasesOnlyAFinishedBar) {
    // A weekly bar runs through the sessions of its week.
    auto weekly = make(1, TimePeriodWeeks);
    builder->setSessionCurrentTime(makeDate(2024, 3, 4, 9, 30)); // Monday's session starts
    feed(*weekly, 10, makeDate(2024, 3, 4, 10, 0));
    builder->setSessionCurrentTime(makeDate(2024, 3, 5, 9, 30)); // Tuesday's: the week goes on
    feed(*weekly, 11, makeDate(2024, 3, 5, 10, 0));
    EXPECT_EQ(weekly->count(), 1);
    EXPECT_EQ(weekly->tickVolume(), 2);
    EXPECT_EQ(weekly->Bar()->datetime(), makeDate(2024, 3, 4, 9, 30));

    // A tick-volume bar ends at its opening time, so the next session start releases it, however few
    // values it holds, and hands it the pending tick volume.
    auto ticks = make(10, TimePeriodTickVolume);
    feed(*ticks, 1, at(15, 0));
    ticks->incrementTickVolume(42);
    builder->setSessionCurrentTime(makeDate(2024, 3, 7, 9, 30));
    EXPECT_EQ(ticks->tickVolume(), 42);
    feed(*ticks, 2, at(15, 0)); // an old timestamp still opens the next bar
    EXPECT_EQ(ticks->count(), 2);
    EXPECT_EQ(ticks->currentBarNumber(), 2);

    // A session start at exactly a bar's end time finds the bar finished.
    auto edge = make(10, TimePeriodTickVolume);
    feed(*edge, 1, makeDate(2024, 3, 8, 9, 30)); // a bar that ends at its opening time
    builder->setSessionCurrentTime(makeDate(2024, 3, 8, 9, 30));
    feed(*edge, 2, makeDate(2024, 3, 8, 9, 31));
    EXPECT_EQ(edge->count(), 2);
}

TEST_F(BarsTest, ChangeSessionTakesSessionStartsFromTheNewSession) {
    auto bars = make(10, TimePeriodTickVolume);
    feed(*bars, 1, at(10, 0));
    auto other = periodix::createSessionBuilder();
    bars->changeSession(other->Session());
    EXPECT_EQ(bars->session(), other->Session());

    builder->setSessionCurrentTime(makeDate(2024, 3, 7, 9, 30)); // the old session no longer counts
    feed(*bars, 2, at(10, 1));
    EXPECT_EQ(bars->count(), 1);

    other->setSessionCurrentTime(makeDate(2024, 3, 7, 9, 30));
    feed(*bars, 3, at(10, 2));
    EXPECT_EQ(bars->count(), 2);
}

TEST_F(BarsTest, ValuesThatAreNotNumbersChangeNothing) {
    auto bars = make(5, TimePeriodMinutes);
    feed(*bars, platform::Variant(), at(10, 0));
    EXPECT_EQ(bars->count(), 0);
    EXPECT_TRUE(recorder->added.empty());

    feed(*bars, 10, at(10, 0));
    expectError([&] { feed(*bars, "abc", at(10, 1)); }, platform::vberr::TypeMismatch, "", "Type mismatch");
    expectError([&] { feed(*bars, std::numeric_limits<double>::infinity(), at(10, 1)); }, kInvalidArgument,
                "Indicore25.Bars::notify", "Value must be a finite number");
    expectError([&] { feed(*bars, std::nan(""), at(10, 6)); }, kInvalidArgument, "Indicore25.Bars::notify",
                "Value must be a finite number");
    EXPECT_EQ(bars->count(), 1);
    EXPECT_EQ(bars->tickVolume(), 1);
    feed(*bars, "12.5", at(10, 2)); // numeric text is a number
    EXPECT_EQ(bars->highValue(), 12.5);
}

TEST_F(BarsTest, TimeBarsWithoutASessionAreRefusedWhenABarStarts) {
    auto bars = indicore::CreateBars(5, TimePeriodMinutes, nullptr);
    expectError([&] { feed(*bars, 10, at(10, 0)); }, platform::vberr::ObjectNotSet, "Indicore25.Bars::startNewBar",
                "Object variable or With block variable not set");
    EXPECT_EQ(bars->count(), 0);
    auto source = indicore::CreateBars(0, TimePeriodMinutes, nullptr); // needs no bar times
    feed(*source, 10, at(10, 0), 1, at(10, 0));
    EXPECT_EQ(source->count(), 1);
}

TEST_F(BarsTest, ListenersAreCalledInOrderOfAddingThenTheEvent) {
    auto bars = indicore::CreateBars(1, TimePeriodTickVolume, builder->Session());
    std::vector<std::string> calls;
    auto first = std::make_shared<Recorder>();
    auto second = std::make_shared<Recorder>();
    first->onChange = [&] { calls.push_back("first"); };
    second->onChange = [&] { calls.push_back("second"); };
    bars->addCollectionChangeListener(first);
    bars->addCollectionChangeListener(second);
    bars->addCollectionChangeListener(first);
    auto connection = bars->CollectionChanged.connect([&](const velmora::CollectionChangeEvent& ev) {
        EXPECT_EQ(ev.source, bars);
        EXPECT_EQ(ev.changeType, velmora::CollectionItemAdded);
        EXPECT_EQ(ev.affectedItem, bars->Bar());
        calls.push_back("event");
    });
    feed(*bars, 1, at(10, 0));
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "first", "event"}));

    bars->removeCollectionChangeListener(first); // both entries
    calls.clear();
    feed(*bars, 2, at(10, 0));
    EXPECT_EQ(calls, (std::vector<std::string>{"second", "event"}));

    // A listener's error reaches the caller; nobody after it hears of the bar.
    second->onChange = [] { throw platform::Error(5, "listener", "boom"); };
    auto third = std::make_shared<Recorder>();
    bars->addCollectionChangeListener(third);
    calls.clear();
    EXPECT_THROW(feed(*bars, 3, at(10, 0)), platform::Error);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(third->added.empty());
    EXPECT_EQ(bars->count(), 3);
}

TEST_F(BarsTest, ARingShapedCacheKeepsTheNewestBars) {
    auto bars = make(1, TimePeriodTickVolume, 0.01, 2);
    for (double v : {1.0, 2.0, 3.0})
        feed(*bars, v, at(10, 0));
    EXPECT_EQ(bars->count(), 2);
    EXPECT_EQ(bars->highValue(1), 2);
    EXPECT_EQ(bars->Bar(0)->barNumber(), 3);
    expectOutOfBounds([&] { bars->highValue(-2); }, -2);
}

// A full ring makes its dropped bar over as the next one when nobody else holds it: every new bar must
// still start blank, and a bar that a caller kept must keep its values.
TEST_F(BarsTest, ARingsNewBarsStartBlankAndKeptBarsKeepTheirValues) {
    for (int32_t ring : {1, 2}) {
        SCOPED_TRACE("ring of " + std::to_string(ring));
        auto bars = indicore::CreateBars(0, TimePeriodMinutes, builder->Session(), 0.01, ring);
        std::shared_ptr<indicore::Bar> kept;
        for (int32_t bar = 1; bar <= 6; ++bar) {
            const double base = bar % 2 ? 100.0 : 50.0; // each bar's range lies apart from the one before
            feed(*bars, base + 2, at(10, bar), bar, at(10, bar));
            feed(*bars, base + 5, at(10, bar), bar, at(10, bar));
            feed(*bars, base + 1, at(10, bar), bar, at(10, bar));
            if (bar == 3) bars->incrementTickVolume(40); // handed to bar 3 when bar 4 starts
            expectBar(*bars, 0, Ohlc{base + 2, base + 5, base + 1, base + 1});
            EXPECT_EQ(bars->Bar()->barNumber(), bar);
            EXPECT_EQ(bars->Bar()->datetime(), at(10, bar));
            EXPECT_EQ(bars->tickVolume(), 3) << "bar " << bar;
            EXPECT_EQ(bars->loss(), 1) << "bar " << bar;
            EXPECT_EQ(bars->count(), std::min(bar, ring));
            if (bar == 2) kept = bars->Bar();
        }
        EXPECT_EQ(kept->barNumber(), 2);
        EXPECT_EQ(kept->openValue(), 52);
        EXPECT_EQ(kept->highValue(), 55);
        EXPECT_EQ(kept->lowValue(), 51);
        EXPECT_EQ(kept->closeValue(), 51);
        EXPECT_EQ(kept->tickVolume(), 3);
        if (ring == 2) {
            EXPECT_EQ(bars->tickVolume(-1), 3) << "bar 5 took none of bar 3's handed-over volume";
        }
    }
}

TEST_F(BarsTest, HigherHighAndLowerLowWalkBackToEarlierExtremes) {
    auto bars = barsWithValues({12, 10, 11});
    EXPECT_EQ(bars->higherHighValue(1), 12);
    EXPECT_EQ(bars->higherHighValue(0), 10); // the bar before, whatever its high
    expectOutOfBounds([&] { bars->higherHighValue(2); }, -3);
    EXPECT_EQ(bars->lowerLowValue(1), 10);
    EXPECT_EQ(bars->lowerLowValue(0, -1), 12);
    expectOutOfBounds([&] { bars->lowerLowValue(1, -1); }, -3);

    // An equal extreme is not a higher high or a lower low.
    auto flat = barsWithValues({12, 11, 11});
    EXPECT_EQ(flat->higherHighValue(1), 12);
    auto flatLows = barsWithValues({10, 11, 11});
    EXPECT_EQ(flatLows->lowerLowValue(1), 10);
}

TEST_F(BarsTest, InsideAndOutsideCompareWithTheBarBefore) {
    auto one = barsWithValues({5});
    expectOutOfBounds([&] { one->inside(0); }, -1);
    expectOutOfBounds([&] { one->outside(0); }, -1);

    auto bars = make(2, TimePeriodTickVolume);
    for (double v : {10.0, 20.0, 12.0, 18.0, 5.0, 25.0})
        feed(*bars, v, at(10, 0));
    EXPECT_EQ(bars->inside(-1), platform::Variant(true));
    EXPECT_FALSE(bars->outside(-1));
    EXPECT_EQ(bars->inside(0), platform::Variant(false));
    EXPECT_TRUE(bars->outside(0));
    // A ref counted from the oldest bar looks at the bar before it, never wrapping round to the newest.
    EXPECT_EQ(bars->inside(2), platform::Variant(true));
    expectOutOfBounds([&] { bars->inside(1); }, -3);

    // Equal highs or lows: inside holds, outside does not.
    struct Case {
        double before[2], bar[2];
        bool inside, outside;
    };
    const Case cases[] = {
        {{10, 20}, {12, 20}, true, false},  // the same high
        {{10, 20}, {10, 18}, true, false},  // the same low
        {{10, 20}, {5, 20}, false, false},  // lower low, same high
        {{10, 20}, {10, 25}, false, false}, // higher high, same low
    };
    for (const Case& c : cases) {
        auto pair = make(2, TimePeriodTickVolume);
        for (double v : {c.before[0], c.before[1], c.bar[0], c.bar[1]})
            feed(*pair, v, at(10, 0));
        SCOPED_TRACE(std::to_string(c.bar[0]) + "-" + std::to_string(c.bar[1]));
        EXPECT_EQ(pair->inside(0), platform::Variant(c.inside));
        EXPECT_EQ(pair->outside(0), c.outside);
    }
}

TEST_F(BarsTest, WindowQueriesOverPastBars) {
    auto bars = barsWithValues({5, 4, 6});
    EXPECT_EQ(bars->lowestCloseValue(3), 4);
    EXPECT_EQ(bars->highestCloseValue(3), 6);
    EXPECT_EQ(bars->highestCloseValue(2, -1), 5);
    EXPECT_EQ(platform::CDbl(bars->highestHighValue(3)), 6);
    EXPECT_EQ(platform::CDbl(bars->lowestLowValue(2)), 4);
    expectOutOfBounds([&] { bars->lowestCloseValue(4); }, -3);
    expectOutOfBounds([&] { bars->highestHighValue(2, -2); }, -3);
    // Counted from the oldest: bars 2 and 1.
    EXPECT_EQ(bars->highestCloseValue(2, 2), 5);
    expectOutOfBounds([&] { bars->highestCloseValue(2, 1); }, -3);

    // The start values: highs below 0 never beat the empty start, lows above the largest double never.
    auto negative = barsWithValues({-3, -2});
    EXPECT_TRUE(negative->highestHighValue(2).isEmpty());
    EXPECT_EQ(negative->highestCloseValue(2), 0);
}

TEST_F(BarsTest, EmptyWindowsAnswerTheStartValueEveryTime) {
    auto bars = barsWithValues({5, 4});
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(bars->highestHighValue(0).isEmpty());
        EXPECT_EQ(platform::CDbl(bars->lowestLowValue(0)), kMaxDouble);
        EXPECT_EQ(bars->highestCloseValue(-1), 0);
        EXPECT_EQ(bars->lowestCloseValue(0), kMaxDouble);
    }
}

TEST_F(BarsTest, RepeatedWindowQueriesFollowTheNewestBar) {
    auto bars = make(10, TimePeriodTickVolume);
    feed(*bars, 9, at(10, 0));
    for (int i = 1; i < 10; ++i)
        feed(*bars, 9, at(10, 0)); // bar 1: 9 throughout
    feed(*bars, 10, at(10, 1));    // bar 2 opens at 10
    ASSERT_EQ(bars->count(), 2);

    EXPECT_EQ(platform::CDbl(bars->highestHighValue(2)), 10);
    EXPECT_EQ(bars->highestCloseValue(2), 10);
    EXPECT_EQ(bars->lowestCloseValue(2), 9);
    EXPECT_EQ(platform::CDbl(bars->lowestLowValue(2)), 9);

    feed(*bars, 11, at(10, 1)); // a new high of the current bar
    EXPECT_EQ(platform::CDbl(bars->highestHighValue(2)), 11);
    EXPECT_EQ(bars->highestCloseValue(2), 11);

    feed(*bars, 8, at(10, 1)); // the close falls back below bar 1's, and a new low
    EXPECT_EQ(platform::CDbl(bars->highestHighValue(2)), 11);
    EXPECT_EQ(bars->highestCloseValue(2), 9) << "the current bar's close is 8 now";
    EXPECT_EQ(bars->lowestCloseValue(2), 8);
    EXPECT_EQ(platform::CDbl(bars->lowestLowValue(2)), 8);

    feed(*bars, 10.5, at(10, 1)); // the close rises again
    EXPECT_EQ(bars->lowestCloseValue(2), 9);
    EXPECT_EQ(platform::CDbl(bars->lowestLowValue(2)), 8);
}

TEST_F(BarsTest, RepeatedWindowQueriesEndingBeforeTheNewestBarStayRight) {
    auto bars = barsWithValues({5, 7, 9});
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(platform::CDbl(bars->highestHighValue(2, -1)), 7);
        EXPECT_EQ(bars->highestCloseValue(2, -1), 7);
        EXPECT_EQ(platform::CDbl(bars->lowestLowValue(1, -2)), 5);
        EXPECT_EQ(bars->lowestCloseValue(2, 2), 5);
    }
    // A window ending at the newest bar, then one ending before it, with the same periods.
    EXPECT_EQ(platform::CDbl(bars->highestHighValue(2)), 9);
    EXPECT_EQ(platform::CDbl(bars->highestHighValue(2, -1)), 7);
    EXPECT_EQ(platform::CDbl(bars->highestHighValue(2, 3)), 9); // the newest, counted from the oldest
}

TEST_F(BarsTest, ANewSourceBarWithTheSameNumberStillShiftsTheWindow) {
    auto bars = make(0, TimePeriodMinutes);
    builder->setSessionCurrentTime(makeDate(2024, 3, 5, 15, 58));
    feed(*bars, 20, makeDate(2024, 3, 5, 15, 58), 1, makeDate(2024, 3, 5, 15, 58));
    feed(*bars, 10, makeDate(2024, 3, 5, 15, 59), 2, makeDate(2024, 3, 5, 15, 59));
    EXPECT_EQ(platform::CDbl(bars->highestHighValue(2)), 20);

    builder->setSessionCurrentTime(at(9, 30)); // releases bar 2; the source keeps its number
    feed(*bars, 5, at(9, 30), 2, makeDate(2024, 3, 5, 15, 59));
    ASSERT_EQ(bars->count(), 3);
    EXPECT_EQ(bars->currentBarNumber(), 2);
    EXPECT_EQ(platform::CDbl(bars->highestHighValue(2)), 10);
}

namespace {

// What BarCompleted announces, with what the series showed at that moment.
struct Completions {
    struct Seen {
        std::shared_ptr<indicore::Bar> bar;
        int32_t count;      // bars held when announced
        bool newest;        // the completed bar was still Bar(0)
        int32_t tickVolume; // the bar's tick volume when announced
        double close;
    };
    std::vector<Seen> seen;
    std::function<void()> then;
    platform::Connection connection;

    void watch(const std::shared_ptr<Bars>& bars) {
        std::weak_ptr<Bars> weak = bars;
        connection = bars->BarCompleted.connect([this, weak](const std::shared_ptr<indicore::Bar>& bar) {
            auto b = weak.lock();
            seen.push_back({bar, b->count(), b->count() > 0 && b->Bar(0) == bar, bar->tickVolume(), bar->closeValue()});
            if (then) then();
        });
    }
    std::vector<int32_t> numbers() const {
        std::vector<int32_t> out;
        for (const auto& s : seen)
            out.push_back(s.bar->barNumber());
        return out;
    }
};

} // namespace

TEST_F(BarsTest, ABarIsCompletedOnceByTheValueThatOpensTheNextBeforeThatBarIsMade) {
    struct Case {
        const char* name;
        int32_t barLength;
        TimePeriodUnits units;
        std::vector<std::pair<double, Date>> values;
        std::vector<int32_t> completedAfter; // bar numbers completed after each value, cumulated
        std::vector<double> closes;          // of the completed bars
    };
    const Case cases[] = {
        // A time bar ends with the first value at or after its end time, not at its last value.
        {"time bars",
         5,
         TimePeriodMinutes,
         {{10, at(10, 0)}, {11, at(10, 4, 59)}, {12, at(10, 5)}, {13, at(10, 7)}},
         {0, 0, 1, 1},
         {11}},
        {"tick-volume bars", 2, TimePeriodTickVolume, {{1, at(10, 0)}, {2, at(10, 0)}, {3, at(10, 1)}}, {0, 0, 1}, {2}},
        // One value that jumps over three ranges completes the chain's bars in turn.
        {"range bars",
         4,
         TimePeriodTickMovement,
         {{100, at(10, 0)}, {101.25, at(10, 1)}, {103.5, at(10, 2)}, {99, at(10, 3)}},
         {0, 1, 2, 5},
         {101, 102.25, 102.5, 101.25, 100}},
        {"source bars", 0, TimePeriodMinutes, {{10, at(10, 0)}, {11, at(10, 0)}, {12, at(10, 5)}}, {0, 0, 1}, {11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bars = make(c.barLength, c.units, 0.25);
        Completions done;
        done.watch(bars);
        for (size_t i = 0; i < c.values.size(); ++i) {
            const auto [value, t] = c.values[i];
            const int32_t source = t >= at(10, 5) ? 2 : 1; // the source's bar number, for source bars
            feed(*bars, value, t, source, source == 2 ? at(10, 5) : at(10, 0));
            EXPECT_EQ(done.seen.size(), static_cast<size_t>(c.completedAfter[i])) << "after value " << i;
        }
        std::vector<int32_t> expectedNumbers;
        std::vector<double> closes;
        for (size_t k = 0; k < done.seen.size(); ++k) {
            const auto& s = done.seen[k];
            expectedNumbers.push_back(c.barLength == 0 ? 1 : static_cast<int32_t>(k + 1));
            closes.push_back(s.close);
            // Announced before the next bar was made: the bar is the newest, the count has not grown.
            EXPECT_TRUE(s.newest) << "completion " << k;
            EXPECT_EQ(s.count, static_cast<int32_t>(k + 1)) << "completion " << k;
        }
        EXPECT_EQ(done.numbers(), expectedNumbers);
        EXPECT_EQ(closes, c.closes);
    }
}

TEST_F(BarsTest, SessionStartsAndTheEndOfTheStreamCompleteTheCurrentBar) {
    // A tick-volume bar ends at its opening time: a session start releases and completes it, after the
    // pending tick volume has been handed to it.
    auto ticks = make(10, TimePeriodTickVolume);
    Completions done;
    done.watch(ticks);
    feed(*ticks, 1, at(15, 0));
    ticks->incrementTickVolume(42);
    builder->setSessionCurrentTime(makeDate(2024, 3, 7, 9, 30));
    ASSERT_EQ(done.seen.size(), 1u);
    EXPECT_EQ(done.seen[0].tickVolume, 42);
    // The next value opens a bar of its own, which nothing has completed yet.
    feed(*ticks, 2, makeDate(2024, 3, 7, 9, 31));
    EXPECT_EQ(ticks->count(), 2);
    EXPECT_EQ(done.seen.size(), 1u);

    // A time bar that has not reached its end goes on across a session start, uncompleted.
    auto weekly = make(1, TimePeriodWeeks);
    Completions weeks;
    weeks.watch(weekly);
    builder->setSessionCurrentTime(makeDate(2024, 3, 11, 9, 30));
    feed(*weekly, 10, makeDate(2024, 3, 11, 10, 0));
    builder->setSessionCurrentTime(makeDate(2024, 3, 12, 9, 30));
    EXPECT_TRUE(weeks.seen.empty());

    // The end of the stream completes it, once; the next value opens a new bar; an end with no current bar
    // announces nothing.
    weekly->endCurrentBar();
    weekly->endCurrentBar();
    ASSERT_EQ(weeks.seen.size(), 1u);
    EXPECT_EQ(weeks.seen[0].close, 10);
    feed(*weekly, 11, makeDate(2024, 3, 12, 10, 0));
    EXPECT_EQ(weekly->count(), 2);
    EXPECT_EQ(weeks.seen.size(), 1u);
    auto empty = make(5, TimePeriodMinutes);
    Completions none;
    none.watch(empty);
    empty->endCurrentBar();
    EXPECT_TRUE(none.seen.empty());
}

TEST_F(BarsTest, AThrowingCompletionHandlerLosesNoValueAndNoBarIsCompletedTwice) {
    for (int32_t ring : {0, 1}) {
        SCOPED_TRACE("ring of " + std::to_string(ring));
        auto bars = make(1, TimePeriodMinutes, 0.01, ring);
        Completions done;
        done.watch(bars);
        done.then = [&] {
            if (done.seen.size() == 1) throw platform::Error(5, "handler", "boom");
        };
        feed(*bars, 10, at(10, 0));
        expectError([&] { feed(*bars, 11, at(10, 1)); }, 5, "handler", "boom");
        // The value that completed bar 1 opened bar 2, announced to the collection's listeners.
        EXPECT_EQ(bars->Bar()->barNumber(), 2);
        EXPECT_EQ(bars->Bar()->openValue(), 11);
        EXPECT_EQ(recorder->added.size(), 2u);
        feed(*bars, 12, at(10, 1, 30));
        feed(*bars, 13, at(10, 2));
        EXPECT_EQ(done.numbers(), (std::vector<int32_t>{1, 2}));
        // A bar the handler kept keeps its values when a ring makes bars over.
        EXPECT_EQ(done.seen[0].bar->closeValue(), 10);
        EXPECT_EQ(done.seen[1].bar->closeValue(), 12);
        EXPECT_EQ(done.seen[1].bar->tickVolume(), 2);
        recorder->added.clear();
    }
}
