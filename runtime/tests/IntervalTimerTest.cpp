/*
 * Runs interval timers through their whole path on a manually advanced clock: StartTimer takes an
 * entry in the thread's TimerTable, the table sets a system timer on the loop, and advance brings
 * the expiry back through WindowProc to the listeners. The table reads the loop's periods at its
 * first arming and keeps them, so the order of setPeriods and StartTimer matters. Tests that need
 * a loop behaving oddly derive one from ManualLoop and reset the table before making it and again
 * before it goes.
 */
#include "runtime/IntervalTimer.h"

#include "platform/Date.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/Log.h"
#include "runtime/TimerTable.h"
#include "testing/ErrorAssertions.h"
#include "testing/LogCapture.h"
#include "testing/ThreadState.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace chronel;
using namespace testsupport;
using namespace platform::errors;

namespace {

class IntervalTimerTest : public ThreadStateTest {
protected:
    // Records the virtual time of every expiry of `timer`.
    platform::Connection record(const std::shared_ptr<IntervalTimer>& timer, std::vector<int64_t>& times) {
        // The vector is captured by reference, so it must outlive any expiry still to come.
        return timer->TimerExpired.connect([this, &times] { times.push_back(nowMs()); });
    }
};

// The single recorded state carries two results: one expiry in 1010 ms, and a timer already
// stopped while its listener runs, which lets a listener start it again.
TEST_F(IntervalTimerTest, OneShotFiresOnceAndIsStoppedWhenItsListenerRuns) {
    auto timer = createIntervalTimer(10);
    std::vector<TimerStates> statesSeen;
    auto c = timer->TimerExpired.connect([&] { statesSeen.push_back(timer->State()); });
    EXPECT_FALSE(timer->RepeatNotifications());
    EXPECT_EQ(timer->State(), TimerStopped);
    timer->StartTimer();
    EXPECT_EQ(timer->State(), TimerRunning);
    loop.advance(9);
    EXPECT_TRUE(statesSeen.empty());
    loop.advance(1);
    loop.advance(1000);
    EXPECT_EQ(statesSeen, std::vector<TimerStates>{TimerStopped});
    EXPECT_EQ(timer->State(), TimerStopped);
    EXPECT_EQ(loop.pendingTimers(), 0u);
}

// A first expiry of 0 means none, so the repeat interval also serves as the first delay. With 250
// and 100 the last expiry within 2000 ms is 250 + 17 x 100 = 1950.
TEST_F(IntervalTimerTest, RegularRepeatsWithAndWithoutFirstExpiry) {
    struct Case {
        int32_t first;
        int32_t repeat;
        std::vector<int64_t> expected;
    } cases[] = {
        {0, 500, {500, 1000, 1500, 2000}},
        {250,
         100,
         {250, 350, 450, 550, 650, 750, 850, 950, 1050, 1150, 1250, 1350, 1450, 1550, 1650, 1750, 1850, 1950}},
    };
    for (const auto& c : cases) {
        chronel::TimerTable::reset();
        const int64_t start = nowMs();
        auto timer = createIntervalTimer(c.first, ExpiryTimeUnitMilliseconds, c.repeat);
        std::vector<int64_t> times;
        auto conn = record(timer, times);
        timer->StartTimer();
        loop.advance(2000);
        for (auto& t : times)
            t -= start;
        EXPECT_EQ(times, c.expected) << "first " << c.first;
        EXPECT_TRUE(timer->RepeatNotifications());
        EXPECT_EQ(timer->State(), TimerRunning);
        timer->StopTimer();
    }
}

TEST_F(IntervalTimerTest, RandomIntervalsFollowAnExactFirstExpiry) {
    auto timer = createIntervalTimer(5, ExpiryTimeUnitSeconds, 5000, true);
    std::vector<int64_t> times;
    auto c = record(timer, times);
    timer->StartTimer();
    // A gap is at most 5001 ms, so at least 200 random expiries fit after the first one at 5000.
    loop.advance(5000 + 200 * 5001);
    ASSERT_GE(times.size(), 100u);
    EXPECT_EQ(times[0], 5000);
    bool varied = false;
    for (size_t i = 1; i < times.size(); ++i) {
        const int64_t gap = times[i] - times[i - 1];
        EXPECT_GE(gap, 1);
        EXPECT_LE(gap, 5001);
        // At i = 1 the gap would be compared with itself.
        if (i > 1 && gap != times[1] - times[0]) varied = true;
    }
    EXPECT_TRUE(varied);
    EXPECT_EQ(timer->State(), TimerRunning);
}

TEST_F(IntervalTimerTest, RandomIntervalsComeFromTheSourceGiven) {
    // Each random interval is the nearest whole number to r x interval + 1 of the next draw.
    const std::vector<double> draws = {0.0, 0.5, 0.99999, 0.25, 0.1};
    size_t next = 0;
    auto timer = createIntervalTimer(5, ExpiryTimeUnitSeconds, 5000, true, [&] { return draws.at(next++); });
    std::vector<int64_t> times;
    auto c = record(timer, times);
    timer->StartTimer();
    // The draws give 0 x 5000 + 1 = 1, then 2501, 4999.95 + 1 rounded to 5001, and 1251, so the
    // advance ends exactly on the fifth expiry. That expiry uses the fifth draw for an interval of
    // 501 ms that the test does not wait for; a sixth draw would make draws.at throw.
    loop.advance(5000 + 1 + 2501 + 5001 + 1251);
    EXPECT_EQ(times, (std::vector<int64_t>{5000, 5001, 7502, 12503, 13754}));
    EXPECT_EQ(next, 5u); // one draw each time the timer re-arms, none for the first expiry
    timer->StopTimer();
}

TEST_F(IntervalTimerTest, RandomDelaysLieBetweenOneAndTheIntervalPlusOne) {
    // With an interval of 1 ms every delay is 1 or 2 ms, and both come up.
    auto timer = createIntervalTimer(0, ExpiryTimeUnitMilliseconds, 1, true);
    std::vector<int64_t> times;
    auto c = record(timer, times);
    timer->StartTimer();
    loop.advance(400);
    ASSERT_GE(times.size(), 100u);
    std::vector<int> seen(3);
    // No first expiry was given, so the first delay is random as well and is measured from 0,
    // where the test's clock starts.
    int64_t last = 0;
    for (const int64_t t : times) {
        const int64_t gap = t - last;
        ASSERT_TRUE(gap == 1 || gap == 2) << gap;
        ++seen[static_cast<size_t>(gap)];
        last = t;
    }
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[2], 0);
}

// Creating the timer succeeds; StartTimer raises the error, because BeginTimer asks the loop for a
// period of 0 and gets no identifier. The entry already holds a counted reference by then, so
// BeginTimer must clear it before throwing, or the table would keep the timer alive.
TEST_F(IntervalTimerTest, ZeroDelayCannotBeArmed) {
    auto timer = createIntervalTimer(0);
    const platform::Error e = errorOf([&] { timer->StartTimer(); });
    EXPECT_EQ(e.number(), CreateFailed);
    EXPECT_EQ(e.source(), "Chronel.APIModule:BeginTimer");
    EXPECT_EQ(e.description(), "Failed to create timer");
    EXPECT_EQ(timer->State(), TimerStopped);
    EXPECT_EQ(timer->timerNumber(platform::libraryKey), 0);
    EXPECT_EQ(loop.pendingTimers(), 0u);
    std::weak_ptr<IntervalTimer> weak = timer;
    timer.reset();
    EXPECT_TRUE(weak.expired()); // the refused entry keeps no hold on it
}

TEST_F(IntervalTimerTest, ARefusedReArmingStopsTheTimerWithoutAnExpiry) {
    // The first expiry is served; the periodic timer (or random one-shot) that should follow it is refused.
    for (const bool random : {false, true}) {
        chronel::TimerTable::reset();
        loop.setPeriods(1, 1000000);
        auto timer = createIntervalTimer(100, ExpiryTimeUnitMilliseconds, 50, random);
        int fired = 0;
        auto c = timer->TimerExpired.connect([&] { ++fired; });
        timer->StartTimer();
        // The 100 ms timer is already set, so the new shortest period of 60 affects only what
        // follows it. Both follow-ups fall below that: 50 ms for the periodic timer, and 1 to 51
        // ms for the random one, whatever is drawn.
        loop.setPeriods(60, 1000000);
        testsupport::LogCapture log;
        loop.advance(1000);
        EXPECT_EQ(fired, 0) << random;
        EXPECT_EQ(timer->State(), TimerStopped);
        EXPECT_EQ(timer->timerNumber(platform::libraryKey), 0);
        EXPECT_EQ(loop.pendingTimers(), 0u);
        EXPECT_TRUE(log.contains("Failed to create timer"));
    }
    loop.setPeriods(1, 1000000);
}

TEST_F(IntervalTimerTest, ArgumentErrors) {
    // Dates count days, so 1.0 / 86400 is one second. The large values fail because a delay must
    // fit a signed 32-bit count of milliseconds, at most 2147483647: 25 days is 2160000000 ms, and
    // 3000000 seconds is 3000000000 ms. Units are held as int32_t so that values outside the
    // enumeration can be cast in.
    const platform::Date now = loop.now();
    struct Case {
        platform::Variant first;
        int32_t units;
        int32_t repeat;
        const char* description;
    } cases[] = {
        {10, 3, 0, "FirstExpiryUnits argument invalid"},
        {10, -1, 0, "FirstExpiryUnits argument invalid"},
        {platform::Variant(platform::Date(now - 1.0 / 86400)), ExpiryTimeUnitDateTime, 0,
         "FirstExpiryTime must be a valid date later than present"},
        {platform::Variant(platform::Date(now + 25.0)), ExpiryTimeUnitDateTime, 0,
         "FirstExpiryTime must be a valid date later than present"},
        {"no date", ExpiryTimeUnitDateTime, 0, "FirstExpiryTime must be a valid date later than present"},
        {-1, ExpiryTimeUnitSeconds, 0, "FirstExpiryTime cannot be negative"},
        {-1, ExpiryTimeUnitMilliseconds, 0, "FirstExpiryTime cannot be negative"},
        {"soon", ExpiryTimeUnitMilliseconds, 0, "FirstExpiryTime cannot be negative"},
        {3e9, ExpiryTimeUnitMilliseconds, 0, "FirstExpiryTime cannot be negative"},
        {3000000, ExpiryTimeUnitSeconds, 0, "FirstExpiryTime cannot be negative"},
        {10, ExpiryTimeUnitMilliseconds, -1, "repeatIntervalMillisecs cannot be negative"},
    };
    for (const auto& c : cases) {
        const platform::Error e =
            errorOf([&] { createIntervalTimer(c.first, static_cast<ExpiryTimeUnits>(c.units), c.repeat); });
        EXPECT_EQ(e.number(), InvalidArgument) << c.description;
        EXPECT_EQ(e.source(), "Chronel.GlobalClass:createIntervalTimer");
        EXPECT_EQ(e.description(), c.description) << platform::CStr(c.first);
    }
}

// Rounding takes place in the unit given, before conversion to milliseconds: 1.4 seconds becomes
// 1000 ms, not 1400. Halves go to the even neighbour, so 1.5 and 2.5 both give 2, while 10.5 gives
// 10 and 11.5 gives 12.
TEST_F(IntervalTimerTest, FirstExpiryIsRoundedToWholeUnits) {
    struct Case {
        platform::Variant first;
        ExpiryTimeUnits units;
        int64_t expectedMs;
    } cases[] = {
        {1.4, ExpiryTimeUnitSeconds, 1000},     {2.5, ExpiryTimeUnitSeconds, 2000},
        {1.5, ExpiryTimeUnitSeconds, 2000},     {10.5, ExpiryTimeUnitMilliseconds, 10},
        {11.5, ExpiryTimeUnitMilliseconds, 12}, {"7", ExpiryTimeUnitMilliseconds, 7},
    };
    for (const auto& c : cases) {
        const int64_t start = nowMs();
        auto timer = createIntervalTimer(c.first, c.units);
        std::vector<int64_t> times;
        auto conn = record(timer, times);
        timer->StartTimer();
        loop.advance(3000);
        ASSERT_EQ(times.size(), 1u);
        EXPECT_EQ(times[0] - start, c.expectedMs) << platform::CStr(c.first);
    }
}

TEST_F(IntervalTimerTest, DateExpiries) {
    const int64_t start = nowMs();
    auto timer =
        createIntervalTimer(platform::Variant(platform::Date(loop.now() + 2.0 / 86400)), ExpiryTimeUnitDateTime);
    std::vector<int64_t> times;
    auto conn = record(timer, times);
    timer->StartTimer();
    loop.advance(5000);
    EXPECT_EQ(times, std::vector<int64_t>{start + 2000});

    // Less than half a millisecond ahead gives no first expiry: with nothing to repeat it cannot be armed.
    auto soon =
        createIntervalTimer(platform::Variant(platform::Date(loop.now() + 0.0004 / 86400)), ExpiryTimeUnitDateTime);
    EXPECT_EQ(errorOf([&] { soon->StartTimer(); }).number(), CreateFailed);
}

TEST_F(IntervalTimerTest, DelaysBeyondTheMaximumPeriodAreServedAsChains) {
    // Set before the first StartTimer, where the table reads the periods. With a maximum of 100,
    // the 350 ms one-shot runs as pieces of 100, 100, 100 and 50 ms and fires when nothing
    // remains. The 250 ms periodic runs as 100, 100 and 50, and WindowProc arms its next chain
    // before calling the listeners.
    loop.setPeriods(1, 100);
    auto oneShot = createIntervalTimer(350);
    auto periodic = createIntervalTimer(0, ExpiryTimeUnitMilliseconds, 250);
    auto atMaximum = createIntervalTimer(0, ExpiryTimeUnitMilliseconds, 100); // no chain: the system's periodic
    std::vector<int64_t> oneShotTimes, periodicTimes, atMaximumTimes;
    auto c1 = record(oneShot, oneShotTimes);
    auto c2 = record(periodic, periodicTimes);
    auto c3 = record(atMaximum, atMaximumTimes);
    oneShot->StartTimer();
    periodic->StartTimer();
    atMaximum->StartTimer();
    EXPECT_EQ(chronel::TimerTable::current()->maxPeriod(), 100u);
    loop.advance(349);
    EXPECT_TRUE(oneShotTimes.empty());
    loop.advance(1000 - 349);
    EXPECT_EQ(oneShotTimes, std::vector<int64_t>{350});
    EXPECT_EQ(oneShot->State(), TimerStopped);
    EXPECT_EQ(periodicTimes, (std::vector<int64_t>{250, 500, 750, 1000}));
    EXPECT_EQ(periodic->State(), TimerRunning);
    EXPECT_EQ(atMaximumTimes, (std::vector<int64_t>{100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}));
    EXPECT_EQ(loop.pendingTimers(), 2u); // the long periodic's current piece and the short periodic
}

TEST_F(IntervalTimerTest, ABrokenChainStopsTheTimerAndIsLogged) {
    loop.setPeriods(1, 100);
    auto timer = createIntervalTimer(350);
    int fired = 0;
    auto c = timer->TimerExpired.connect([&] { ++fired; });
    timer->StartTimer();
    testsupport::LogCapture log;
    loop.setPeriods(150, 100000); // the next 100 ms piece is refused from now on
    // The table keeps the maximum of 100 it read at the start, so after the first piece it asks
    // for another 100 ms, now below the shortest period of 150. rearmOneShot then stops the timer,
    // which frees the entry; otherwise the entry would hold the timer with no system timer left to
    // finish the chain.
    loop.advance(1000);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(timer->State(), TimerStopped);
    EXPECT_EQ(timer->timerNumber(platform::libraryKey), 0);
    EXPECT_TRUE(log.contains("Failed to create timer"));
}

// Both listeners change the timer that is firing. This works because WindowProc holds its own
// reference to the timer and does not touch the entry after fire(), as StopTimer frees the entry
// and StartTimer may take another.
TEST_F(IntervalTimerTest, ListenersMayStopAndRestartTheTimer) {
    auto repeating = createIntervalTimer(0, ExpiryTimeUnitMilliseconds, 100);
    int repeats = 0;
    auto c1 = repeating->TimerExpired.connect([&] {
        if (++repeats == 2) repeating->StopTimer();
    });
    auto oneShot = createIntervalTimer(30);
    std::vector<int64_t> oneShotTimes;
    auto c2 = oneShot->TimerExpired.connect([&] {
        oneShotTimes.push_back(nowMs());
        if (oneShotTimes.size() < 3) oneShot->StartTimer();
    });
    repeating->StartTimer();
    oneShot->StartTimer();
    loop.advance(1000);
    EXPECT_EQ(repeats, 2);
    EXPECT_EQ(repeating->State(), TimerStopped);
    EXPECT_EQ(oneShotTimes, (std::vector<int64_t>{30, 60, 90}));
    EXPECT_EQ(oneShot->State(), TimerStopped);
}

// The second start at 60 ms replaces the first arming: nothing comes at 100, and the full delay
// runs again to 160.
TEST_F(IntervalTimerTest, StartTimerOnARunningTimerStartsOver) {
    auto timer = createIntervalTimer(100);
    std::vector<int64_t> times;
    auto c = record(timer, times);
    timer->StartTimer();
    loop.advance(60);
    timer->StartTimer();
    loop.advance(500);
    EXPECT_EQ(times, std::vector<int64_t>{160});
}

// Numbers rise in turn until the highest equals the table's size; only then is the table searched
// from the start for a free entry, and it grows by ten if none is found. So entries 3 and 7, freed
// after number 11, wait until 20 has been handed out, and 21 brings the size to 30.
TEST_F(IntervalTimerTest, EntriesAreHandedOutInTurnThenReusedLowestFirst) {
    std::vector<std::shared_ptr<IntervalTimer>> timers;
    auto startOne = [&] {
        timers.push_back(createIntervalTimer(0, ExpiryTimeUnitMilliseconds, 1000));
        timers.back()->StartTimer();
        return timers.back()->timerNumber(platform::libraryKey);
    };
    auto table = chronel::TimerTable::current();
    for (int32_t n = 1; n <= 10; ++n)
        EXPECT_EQ(startOne(), n);
    EXPECT_EQ(table->size(), 10);
    EXPECT_EQ(startOne(), 11);
    EXPECT_EQ(table->size(), 20);
    timers[2]->StopTimer(); // entry 3 is free, but numbers are still handed out in turn
    timers[6]->StopTimer(); // entry 7
    for (int32_t n = 12; n <= 20; ++n)
        EXPECT_EQ(startOne(), n);
    EXPECT_EQ(startOne(), 3);
    EXPECT_EQ(startOne(), 7);
    EXPECT_EQ(table->size(), 20);
    EXPECT_EQ(startOne(), 21);
    EXPECT_EQ(table->size(), 30);
}

TEST_F(IntervalTimerTest, AStaleExpiryDoesNotFireTheEntrysNextOwner) {
    std::vector<std::shared_ptr<IntervalTimer>> fillers;
    // Ten armed timers fill the table's first block, so the next timer takes the entry freed
    // below. With fewer, the next unused number would be handed out and no entry would be reused.
    for (int i = 0; i < 10; ++i) {
        fillers.push_back(createIntervalTimer(0, ExpiryTimeUnitMilliseconds, 100000));
        fillers.back()->StartTimer();
    }
    auto table = chronel::TimerTable::current();
    const int32_t n = fillers[4]->timerNumber(platform::libraryKey);
    // Read before StopTimer, since freeing the entry resets its generation to 0.
    const uint64_t oldGeneration = table->generationOf(n);
    fillers[4]->StopTimer();

    auto next = createIntervalTimer(500);
    int fired = 0;
    auto c = next->TimerExpired.connect([&] { ++fired; });
    next->StartTimer();
    ASSERT_EQ(next->timerNumber(platform::libraryKey), n);

    table->WindowProc(n, oldGeneration); // an expiry posted for the entry's previous arming
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(next->State(), TimerRunning);
    loop.advance(500);
    EXPECT_EQ(fired, 1);
}

TEST_F(IntervalTimerTest, AnArmedTimerLivesOnWithoutClients) {
    auto timer = createIntervalTimer(0, ExpiryTimeUnitMilliseconds, 100);
    int fired = 0;
    auto c = timer->TimerExpired.connect([&] { ++fired; });
    timer->StartTimer();
    // The table's entry now holds the timer. Dropping references therefore does not end a running
    // timer; StopTimer or a reset of the table does.
    std::weak_ptr<IntervalTimer> weak = timer;
    timer.reset();
    c.disconnect();
    loop.advance(1000);
    EXPECT_FALSE(weak.expired());
    EXPECT_EQ(fired, 0);
    chronel::TimerTable::reset();
    EXPECT_TRUE(weak.expired());
}

TEST_F(IntervalTimerTest, ListenerErrorsAreSwallowedAndLogged) {
    testsupport::LogCapture log;
    auto timer = createIntervalTimer(0, ExpiryTimeUnitMilliseconds, 100);
    int fired = 0;
    // The throw must not cost a later expiry: the periodic system timer stays set on the loop, and
    // WindowProc calls fire() last, when its own bookkeeping is done.
    auto c = timer->TimerExpired.connect([&] {
        ++fired;
        throw platform::Error(5, "Listener", "listener failed");
    });
    timer->StartTimer();
    loop.advance(300);
    EXPECT_EQ(fired, 3);
    EXPECT_EQ(timer->State(), TimerRunning);
    EXPECT_TRUE(log.contains("listener failed"));
}

// A loop whose timer service may refuse to kill a timer, and that tells which identifier it handed out last.
class KillRefusingLoop : public platform::ManualLoop {
public:
    TimerId setEvent(uint32_t delayMs, bool periodic, std::function<void()> callback) override {
        lastId = ManualLoop::setEvent(delayMs, periodic, std::move(callback));
        return lastId;
    }
    bool killEvent(TimerId id) override {
        // The timer is really removed and only the answer is falsified, so no stray expiry follows
        // the reported failure.
        const bool killed = ManualLoop::killEvent(id);
        return refuse ? false : killed;
    }
    TimerId lastId = 0;
    bool refuse = false;
};

TEST(IntervalTimerKill, AFailedKillIsLoggedWithTheIdentifierAndTheEntryIsFreed) {
    chronel::TimerTable::reset();
    {
        KillRefusingLoop loop;
        auto timer = createIntervalTimer(0, ExpiryTimeUnitMilliseconds, 100);
        timer->StartTimer();
        const auto id = loop.lastId;
        testsupport::LogCapture log;
        loop.refuse = true;
        timer->StopTimer();
        EXPECT_EQ(timer->State(), TimerStopped);
        EXPECT_EQ(timer->timerNumber(platform::libraryKey), 0);
        ASSERT_EQ(log.entries().size(), 1u);
        EXPECT_EQ(log.entries()[0].level, platform::LogLevel::Error);
        EXPECT_EQ(log.entries()[0].message, "Failed to kill timer: id=" + std::to_string(id));
        timer->StartTimer(); // the entry was freed all the same
        // Number 2 does not mean that entry 1 is still taken: freed entries are reused only once
        // the highest number has reached the table's size, here 10.
        EXPECT_EQ(timer->timerNumber(platform::libraryKey), 2);
        loop.refuse = false;
        chronel::TimerTable::reset();
    }
}

// A loop whose system timers go off only when the test says so, leaving their expiry posted and not yet
// handled, as a real loop does when another timer's expiry runs first.
class HeldExpiryLoop : public platform::ManualLoop {
public:
    TimerId setEvent(uint32_t delayMs, bool periodic, std::function<void()> callback) override {
        callbacks.push_back(callback);
        // ManualLoop receives an empty callback, so a real identifier exists and can be killed,
        // while advancing the clock would deliver nothing. The real callback is kept under the
        // same index, in order of arming, for goOff to run.
        ids.push_back(ManualLoop::setEvent(delayMs, periodic, [] {}));
        return ids.back();
    }
    // The system timer goes off: a one-shot is gone from the loop, and its expiry is posted.
    void goOff(size_t which, bool oneShot) {
        if (oneShot) ManualLoop::killEvent(ids.at(which));
        callbacks.at(which)();
    }
    std::vector<std::function<void()>> callbacks;
    std::vector<TimerId> ids;
};

TEST(IntervalTimerKill, StoppingAOneShotWhoseExpiryIsOnItsWayLogsNothingAndDropsTheExpiry) {
    chronel::TimerTable::reset();
    {
        HeldExpiryLoop loop;
        auto oneShot = createIntervalTimer(1);
        auto periodic = createIntervalTimer(0, ExpiryTimeUnitMilliseconds, 100);
        int expiries = 0;
        auto c1 = oneShot->TimerExpired.connect([&] { ++expiries; });
        auto c2 = periodic->TimerExpired.connect([&] { ++expiries; });
        oneShot->StartTimer();
        periodic->StartTimer();
        testsupport::LogCapture log;
        loop.goOff(0, true);
        // EndTimer tries the kill, because the entry is not yet marked as fired, and it fails; as
        // the system timer was not periodic, that goes unlogged.
        oneShot->StopTimer(); // nothing left to kill: no failure
        EXPECT_TRUE(log.entries().empty());
        loop.doEvents(); // the posted expiry finds the entry free
        EXPECT_EQ(expiries, 0);
        // A periodic system timer stays the loop's: a kill that fails then is still one.
        loop.ManualLoop::killEvent(loop.ids.at(1));
        // This entry's system timer was armed as periodic, so here the failed kill is logged. The
        // capture was empty until now, which ties the single log entry to this stop.
        periodic->StopTimer();
        ASSERT_EQ(log.entries().size(), 1u);
        EXPECT_EQ(log.entries()[0].message, "Failed to kill timer: id=" + std::to_string(loop.ids.at(1)));
        chronel::TimerTable::reset();
    }
}

TEST_F(IntervalTimerTest, NowIsTheLoopsWallClock) {
    const platform::Date start = gNow();
    EXPECT_DOUBLE_EQ(start, loop.now());
    loop.advance(1500);
    // The factor 86400 turns days into seconds; the tolerance of a microsecond allows for rounding
    // in the day count.
    EXPECT_NEAR((gNow() - start) * 86400.0, 1.5, 1e-6);
}

} // namespace
