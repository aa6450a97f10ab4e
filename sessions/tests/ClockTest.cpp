/*
 * Checks a clock that reads either the loop's real time or a simulated time, with a hand-advanced
 * loop in place of waiting. In most tests the clock is switched to simulation, given a base with
 * setTime and perhaps a rate, and then read after the loop advances. The expected reading is the
 * base plus the elapsed time multiplied by the rate.
 */
#include "sessions/Clock.h"

#include "platform/Error.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/ManualLoop.h"

#include <gtest/gtest.h>

using periodix::Clock;

namespace {

// Dates count in days, so one second is 1/86400, while loop.advance takes milliseconds.
constexpr double kSecond = 1.0 / 86400;
constexpr double kTol = 1e-9; // well under a millisecond

class ClockTest : public ::testing::Test {
protected:
    platform::ManualLoop loop{46023.5}; // 2026-01-01 12:00
    const platform::Date T = 40000.25;  // a simulated time far from the real one
};

} // namespace

TEST_F(ClockTest, ReadsRealTimeUntilSimulatedThenZeroUntilSet) {
    Clock clock;
    EXPECT_DOUBLE_EQ(clock.timestamp(), loop.now());
    loop.advance(2000);
    EXPECT_DOUBLE_EQ(clock.timestamp(), loop.now());
    clock.simulateTime(platform::libraryKey, true);
    EXPECT_EQ(clock.timestamp(), 0.0);
    clock.setTime(platform::libraryKey, T);
    EXPECT_EQ(clock.timestamp(), T);
    clock.simulateTime(platform::libraryKey, false);
    EXPECT_DOUBLE_EQ(clock.timestamp(), loop.now());
}

TEST_F(ClockTest, RateZeroStandsAtTheLastTimeSet) {
    Clock clock;
    clock.simulateTime(platform::libraryKey, true);
    clock.setTime(platform::libraryKey, T);
    // No rate has been set here, so the minute that passes adds nothing to T.
    loop.advance(60000);
    EXPECT_EQ(clock.timestamp(), T);
}

TEST_F(ClockTest, RateTwoRunsTwiceAsFast) {
    Clock clock;
    clock.simulateTime(platform::libraryKey, true);
    clock.Rate(2);
    clock.setTime(platform::libraryKey, T);
    loop.advance(30000);
    EXPECT_NEAR(clock.timestamp(), T + 60 * kSecond, kTol);
}

TEST_F(ClockTest, PauseReadsTheLastBaseAndResumeRunsOnFromIt) {
    Clock clock;
    clock.simulateTime(platform::libraryKey, true);
    clock.Rate(1);
    clock.setTime(platform::libraryKey, T);
    loop.advance(10000);
    EXPECT_NEAR(clock.timestamp(), T + 10 * kSecond, kTol);
    clock.pauseTime(platform::libraryKey);
    // Pausing drops the 10 seconds already run and reads the base itself; after the resume only
    // the last 5 seconds count, giving T + 5.
    EXPECT_EQ(clock.timestamp(), T);
    loop.advance(10000);
    clock.resumeTime(platform::libraryKey);
    loop.advance(5000);
    EXPECT_NEAR(clock.timestamp(), T + 5 * kSecond, kTol);
}

TEST_F(ClockTest, ChangingTheRateRescalesTimeAlreadyElapsed) {
    Clock clock;
    clock.simulateTime(platform::libraryKey, true);
    clock.Rate(1);
    clock.setTime(platform::libraryKey, T);
    loop.advance(10000);
    // The new rate applies to the whole time since setTime: 10 seconds at rate 3 read as 30, not
    // 10.
    clock.Rate(3);
    EXPECT_NEAR(clock.timestamp(), T + 30 * kSecond, kTol);
}

TEST_F(ClockTest, TimeRunningPastTheValidDatesOverflows) {
    Clock clock;
    clock.simulateTime(platform::libraryKey, true);
    clock.Rate(1e6f);
    clock.setTime(platform::libraryKey, 2958465.0); // 31 December 9999
    // 10 seconds at a rate of a million is about 115 days past the last valid date; the error
    // comes from the read.
    loop.advance(10000);
    try {
        clock.timestamp();
        FAIL() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), platform::vberr::Overflow);
    }
}

TEST_F(ClockTest, AtRateZeroSettingTheTimeReadsNoRealClockAndARateLaterRunsOnFromTheTimeSet) {
    Clock clock;
    clock.simulateTime(platform::libraryKey, true);
    clock.setTime(platform::libraryKey, T);
    // Counted after simulation is on and a first time is set, so the loop below must add no reads.
    const int64_t reads = loop.wallClockReads();
    for (int i = 1; i <= 1000; ++i)
        clock.setTime(platform::libraryKey, T + i * kSecond);
    EXPECT_EQ(loop.wallClockReads(), reads);
    EXPECT_EQ(clock.timestamp(), T + 1000 * kSecond);
    loop.advance(10000); // standing still: no time elapses on the line at rate 0
    clock.Rate(2);
    EXPECT_NEAR(clock.timestamp(), T + 1000 * kSecond, kTol);
    // 5 seconds at rate 2 add 10 to the 1000 already set.
    loop.advance(5000);
    EXPECT_NEAR(clock.timestamp(), T + 1010 * kSecond, kTol);
    // Once running, a time set takes the real time again.
    clock.setTime(platform::libraryKey, T);
    loop.advance(1000);
    EXPECT_NEAR(clock.timestamp(), T + 2 * kSecond, kTol);
}
