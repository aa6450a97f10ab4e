// Timers and the scheduler when their loop goes before them: nothing reaches a loop that has gone, and a
// loop made later (perhaps at the same address) gets the timers armed on it and nothing else.
#include "platform/ManualLoop.h"
#include "runtime/IntervalTimer.h"
#include "runtime/TasksGlobals.h"
#include "runtime/TimerTable.h"
#include "testing/TaskFakes.h"
#include "testing/ThreadState.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using namespace chronel;

class TeardownTest : public ::testing::Test {
protected:
    TeardownTest() { testsupport::resetThreadState(); }
    ~TeardownTest() override { testsupport::resetThreadState(); }
};

TEST_F(TeardownTest, ATimerStoppedAfterItsLoopHasGoneKillsNothing) {
    auto timer = createIntervalTimer(0, ExpiryTimeUnitMilliseconds, 100);
    std::optional<platform::ManualLoop> first;
    first.emplace();
    timer->StartTimer();
    first.reset();
    // A loop made in the same storage must not lose a timer to the stale id.
    first.emplace();
    int fired = 0;
    auto other = createIntervalTimer(50);
    auto c = other->TimerExpired.connect([&] { ++fired; });
    other->StartTimer();
    timer->StopTimer();
    EXPECT_EQ(timer->State(), TimerStopped);
    first->advance(60);
    EXPECT_EQ(fired, 1);
}

TEST_F(TeardownTest, ASecondLoopGetsTheTimersArmedOnItWhileTheFirstKeepsItsOwn) {
    platform::ManualLoop first;
    auto onFirst = createIntervalTimer(0, ExpiryTimeUnitMilliseconds, 100);
    int firstFired = 0;
    auto c1 = onFirst->TimerExpired.connect([&] { ++firstFired; });
    onFirst->StartTimer();
    {
        platform::ManualLoop second;
        auto onSecond = createIntervalTimer(30);
        int secondFired = 0;
        auto c2 = onSecond->TimerExpired.connect([&] { ++secondFired; });
        onSecond->StartTimer();
        second.advance(40);
        EXPECT_EQ(secondFired, 1);
        EXPECT_EQ(firstFired, 0);
        onSecond->StartTimer();
    } // goes with a timer armed on it
    first.advance(250);
    EXPECT_EQ(firstFired, 2);
    onFirst->StopTimer();
    EXPECT_EQ(first.pendingTimers(), 0u);

    // Once a loop has gone, a timer armed on a later one works as on a fresh thread.
    auto third = std::make_unique<platform::ManualLoop>();
    auto again = createIntervalTimer(20);
    int againFired = 0;
    auto c3 = again->TimerExpired.connect([&] { ++againFired; });
    again->StartTimer();
    third->advance(20);
    EXPECT_EQ(againFired, 1);
}

// The scheduler belongs to its loop: tasks left when the loop goes are dropped with it, and a loop made
// afterwards runs new tasks.
TEST_F(TeardownTest, TasksPendingWhenTheLoopGoesAreDroppedAndANewLoopRunsNewOnes) {
    auto sleeper = std::make_shared<testsupport::StepTask>([](testsupport::StepTask& t) { t.context->sleep(1000); });
    {
        platform::ManualLoop loop;
        tasks::startTask(sleeper, tasks::PriorityNormal);
        loop.advance(5);
        EXPECT_EQ(sleeper->steps, 1);
    }
    platform::ManualLoop loop;
    auto next = std::make_shared<testsupport::StepTask>([](testsupport::StepTask& t) { t.context->finish(); });
    auto recorder = std::make_shared<testsupport::CompletionRecorder>();
    tasks::startTask(next, tasks::PriorityNormal)->addTaskCompletionListener(recorder);
    loop.advance(2000);
    EXPECT_EQ(recorder->events.size(), 1u);
    EXPECT_EQ(sleeper->steps, 1);
}

} // namespace
