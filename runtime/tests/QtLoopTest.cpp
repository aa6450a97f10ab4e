// The timer engine and the scheduler on the real event loop.
#include "platform/QtLoop.h"
#include "runtime/IntervalTimer.h"
#include "runtime/TimerTable.h"

#include "TasksFixture.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace chronel;
using namespace tasks;
using tasks_testing::Recorder;
using tasks_testing::StepTask;

namespace {

// The loop is real, so these tests run on the wall clock: they check order, thread and counts, and
// leave wide time limits instead of exact times.
class QtLoopTest : public ::testing::Test {
protected:
    platform::QtLoop loop;
    testsupport::ThreadStateGuard threadState; // after the loop: the services go before it
    // Taken while the fixture is built, on the thread that also runs the test body and the loop;
    // the timer handlers compare their own thread with it.
    const std::thread::id loopThread = std::this_thread::get_id();
};

TEST_F(QtLoopTest, AOneShotFiresOnceOnTheLoopThread) {
    auto timer = createIntervalTimer(20);
    int fired = 0;
    bool onLoopThread = false;
    auto c = timer->TimerExpired.connect([&] {
        ++fired;
        onLoopThread = std::this_thread::get_id() == loopThread;
    });
    const auto start = std::chrono::steady_clock::now();
    timer->StartTimer();
    // The run goes on far past the delay of 20, so a second firing would show up in the count.
    loop.runFor(300);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(onLoopThread);
    EXPECT_EQ(timer->State(), TimerStopped);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

TEST_F(QtLoopTest, APeriodicTimerFiresUntilStopped) {
    auto timer = createIntervalTimer(0, ExpiryTimeUnitMilliseconds, 10);
    int fired = 0;
    // Starts true and is and-ed at each firing, so a single firing on another thread leaves it
    // false for good.
    bool onLoopThread = true;
    auto c = timer->TimerExpired.connect([&] {
        onLoopThread = onLoopThread && std::this_thread::get_id() == loopThread;
        if (++fired == 5) {
            // Stops the timer from inside its own handler; a sixth firing would break the count of
            // 5.
            timer->StopTimer();
            loop.quit();
        }
    });
    timer->StartTimer();
    loop.runFor(5000);
    EXPECT_EQ(fired, 5);
    EXPECT_TRUE(onLoopThread);
    EXPECT_EQ(timer->State(), TimerStopped);
}

TEST_F(QtLoopTest, ATaskRunsToCompletionBetweenOtherEvents) {
    int ticks = 0;
    int ticksWhileRunning = 0;
    auto ticker = createIntervalTimer(0, ExpiryTimeUnitMilliseconds, 5);
    auto tc = ticker->TimerExpired.connect([&] { ++ticks; });
    // Each step takes about 1 ms of real time: 150 steps span several scheduling runs.
    auto t = std::make_shared<StepTask>([&](StepTask& self) {
        // Spins rather than sleeps the thread, so the loop can run no other event until the step
        // returns.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
        while (std::chrono::steady_clock::now() < until) {
        }
        if (self.steps == 150) {
            // Copied before the task ends, so ticks that come after its last step do not count.
            ticksWhileRunning = ticks;
            self.context->finish("done");
            loop.quit();
        }
    });
    ticker->StartTimer();
    auto recorder = std::make_shared<Recorder>();
    startTask(t, PriorityNormal)->addTaskCompletionListener(recorder);
    loop.runFor(10000);
    ticker->StopTimer();
    ASSERT_EQ(recorder->events.size(), 1u);
    EXPECT_EQ(recorder->events[0].message, "done");
    EXPECT_EQ(t->steps, 150);
    // With 32 ms to a run, about 33 steps fit, so 150 steps need about five runs.
    EXPECT_GT(t->context->yieldCount(), 2);
    EXPECT_GT(ticksWhileRunning, 0); // the loop ran other events between the task's runs
}

} // namespace

int main(int argc, char** argv) {
    // Qt's event loop and timers need an application object; this one is made before the first
    // fixture and outlives them all.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
