/*
 * Drives ElapsedTimer first with the fixture's manually advanced loop, where the expected
 * microseconds are exact, then without a loop made by the test. Readings are floats, so one test
 * pins the count up to which they stay exact.
 */
#include "runtime/ElapsedTimer.h"

#include "platform/ErrorNumbers.h"
#include "testing/ErrorAssertions.h"
#include "testing/ThreadState.h"

#include <gtest/gtest.h>

using chronel::ElapsedTimer;
using namespace testsupport;
using namespace platform::errors;

namespace {

using ElapsedTimerTest = ThreadStateTest;

TEST_F(ElapsedTimerTest, MeasuresFromTheLastStartWithoutRestarting) {
    loop.advanceMicros(1234);
    ElapsedTimer timer;
    EXPECT_FLOAT_EQ(timer.ElapsedTimeMicroseconds(), 1234.0f); // never started: from the counter's origin
    timer.StartTiming();
    loop.advanceMicros(1500);
    EXPECT_FLOAT_EQ(timer.ElapsedTimeMicroseconds(), 1500.0f);
    loop.advanceMicros(1);
    EXPECT_FLOAT_EQ(timer.ElapsedTimeMicroseconds(), 1501.0f);
    timer.StartTiming();
    EXPECT_FLOAT_EQ(timer.ElapsedTimeMicroseconds(), 0.0f);
}

// A float holds 24 significant bits, so 16777217 has no value of its own and reads 16777216.
// EXPECT_FLOAT_EQ would let a difference of one step pass, hence EXPECT_EQ.
TEST_F(ElapsedTimerTest, SinglePrecisionIsExactUpTo2To24Microseconds) {
    ElapsedTimer timer;
    timer.StartTiming();
    loop.advanceMicros(16777215);
    EXPECT_EQ(timer.ElapsedTimeMicroseconds(), 16777215.0f);
    loop.advanceMicros(1);
    EXPECT_EQ(timer.ElapsedTimeMicroseconds(), 16777216.0f);
    loop.advanceMicros(1);
    EXPECT_EQ(timer.ElapsedTimeMicroseconds(), 16777216.0f); // steps of 2 from here
    loop.advanceMicros(1);
    EXPECT_EQ(timer.ElapsedTimeMicroseconds(), 16777218.0f);
}

// Two readings may be equal, so the check is for not less.
TEST(ElapsedTimerWithoutLoop, UsesTheSteadyClockAndNeverGoesBack) {
    ElapsedTimer timer;
    timer.StartTiming();
    float last = 0;
    for (int i = 0; i < 1000; ++i) {
        const float now = timer.ElapsedTimeMicroseconds();
        EXPECT_GE(now, last);
        last = now;
    }
}

} // namespace
