/*
 * Checks what a task can do through its context: finish, sleep, fail in a step, or be finished
 * from outside. The clock is virtual: a step takes no time unless it calls loop.advanceMicros
 * itself, and the test body moves the loop on with loop.advance. The exact step and yield counts
 * therefore follow from the scheduler's settings, a 32 ms quantum for each run and a 16 ms
 * allowance at normal priority. startTask runs no step, so a listener added right after it still
 * hears the completion. Several tests end by starting two tasks and comparing their ids, which
 * shows that a finished task gave back its slot once.
 */
#include "runtime/TaskContext.h"

#include "TasksFixture.h"
#include "runtime/TaskManager.h"
#include "runtime/TimerList.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <type_traits>

using namespace tasks;
using namespace tasks_testing;

namespace {

// Only the library makes its objects, so none exists that shared_from_this would fail on.
static_assert(!std::is_constructible_v<TaskContext, std::weak_ptr<TaskManager>>);
// These are checked at compile time, so making one of the default constructors public breaks the
// build, not a test run.
static_assert(!std::is_default_constructible_v<TaskCompletion>);
static_assert(!std::is_default_constructible_v<chronel::IntervalTimer>);
static_assert(!std::is_default_constructible_v<chronel::TimerList>);
static_assert(!std::is_default_constructible_v<chronel::TimerListItem>);

using TaskContextTest = TasksTest;

TEST_F(TaskContextTest, FinishTellsTheListenersDuringTheStep) {
    // Declared before the task because the step captures it by reference; it is filled in after
    // startTask returns and before the first step runs.
    std::shared_ptr<Recorder> recorder;
    size_t heardDuringStep = 0;
    auto t = task([&](StepTask& self) {
        self.context->finish("all done");
        // Read straight after finish returns: a count of 1 here means the listener was called
        // inside finish, not later from the loop.
        heardDuringStep = recorder->events.size();
    });
    auto completion = startTask(t, PriorityLow, "named", 42);
    recorder = listen(completion);
    loop.advance(100);
    EXPECT_EQ(heardDuringStep, 1u);
    ASSERT_EQ(recorder->events.size(), 1u);
    const TaskCompletionEvent& ev = recorder->events[0];
    EXPECT_EQ(ev.source, t);
    EXPECT_EQ(ev.resultCode, 0);
    EXPECT_EQ(ev.message, "all done");
    // The value handed to startTask comes back unchanged in the completion event.
    EXPECT_EQ(platform::CLng(ev.data), 42);
    EXPECT_EQ(ev.TaskName, "named");
    EXPECT_EQ(t->context->yieldCount(), 0);
    EXPECT_EQ(t->steps, 1);
}

// An error that leaves a step becomes the task's completion. A platform::Error passes on its
// number and description, while another standard exception gets the code Unexpected and its what()
// text. The other tasks keep running.
TEST_F(TaskContextTest, AStepErrorEndsOnlyThatTask) {
    auto failing = task([](StepTask&) { throw platform::Error(5, "Step", "step went wrong"); });
    auto throwing = task([](StepTask&) { throw std::runtime_error("not ours"); });
    auto healthy = task([](StepTask& self) {
        if (self.steps == 3) self.context->finish("fine");
    });
    auto r1 = listen(startTask(failing, PriorityNormal, "failing", "payload"));
    auto r2 = listen(startTask(throwing, PriorityNormal));
    auto r3 = listen(startTask(healthy, PriorityNormal));
    loop.advance(100);
    ASSERT_EQ(r1->events.size(), 1u);
    EXPECT_EQ(r1->events[0].resultCode, 5);
    EXPECT_EQ(r1->events[0].message, "step went wrong");
    EXPECT_EQ(platform::CStr(r1->events[0].data), "payload");
    EXPECT_EQ(r1->events[0].TaskName, "failing");
    ASSERT_EQ(r2->events.size(), 1u);
    EXPECT_EQ(r2->events[0].resultCode, platform::errors::Unexpected);
    EXPECT_EQ(r2->events[0].message, "not ours");
    ASSERT_EQ(r3->events.size(), 1u);
    EXPECT_EQ(r3->events[0].message, "fine");
    EXPECT_EQ(failing->steps, 1);
    EXPECT_EQ(throwing->steps, 1);
    // With all three tasks ended, the scheduler must leave no timer armed.
    EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST_F(TaskContextTest, AStepLongerThanItsSliceYieldsAfterIt) {
    std::vector<int32_t> yieldsSeen;
    auto t = task([&](StepTask& self) {
        yieldsSeen.push_back(self.context->yieldCount());
        // The slice is checked between steps, so a 20 ms step overruns its 16 ms and still
        // completes. It leaves 32 - 20 = 12 ms of the quantum, enough to begin a second step.
        loop.advanceMicros(20000);
    });
    startTask(t, PriorityNormal);
    loop.advance(1);
    EXPECT_EQ(yieldsSeen, (std::vector<int32_t>{0, 1})); // 16 ms, then the 12 ms left of the quantum
    // A yield is counted once the slice is over, so the second step saw 1 and the count reaches 2
    // after it returns.
    EXPECT_EQ(t->context->yieldCount(), 2);
}

TEST_F(TaskContextTest, SleepRequests) {
    // sleep(0) changes nothing: the step is followed by the next within the slice.
    auto noSleep = task([this](StepTask& self) {
        self.context->sleep(0);
        loop.advanceMicros(1000);
        // Five steps of 1 ms stay within the 16 ms slice, which is why no yield is counted.
        if (self.steps == 5) self.context->finish();
    });
    startTask(noSleep, PriorityNormal);
    loop.advance(1);
    EXPECT_EQ(noSleep->steps, 5);
    EXPECT_EQ(noSleep->context->yieldCount(), 0);

    // sleep(500) followed by more work in the same step still ends the slice when the step returns.
    int64_t wokeAt = -1;
    auto sleeper = task([&](StepTask& self) {
        if (self.steps == 1) {
            self.context->sleep(500);
            // Only 0.1 ms of the slice is used, so it is the sleep request, not the time spent,
            // that keeps a second step from following.
            loop.advanceMicros(100);
        } else {
            wokeAt = nowMs();
            self.context->finish();
        }
    });
    const int64_t start = nowMs();
    startTask(sleeper, PriorityNormal);
    loop.advance(1);
    EXPECT_EQ(sleeper->steps, 1);
    loop.advance(1000);
    EXPECT_EQ(sleeper->steps, 2);
    // 1 ms until the first run, 500 ms asleep until a check finds the sleep over, and 1 ms more
    // until the next run: 502.
    EXPECT_EQ(wokeAt - start, 502);
}

TEST_F(TaskContextTest, AWokenTaskGetsOneStepAndThenWaitsForTheNextCycle) {
    std::vector<int32_t> yieldsSeen;
    auto t = task([&](StepTask& self) {
        yieldsSeen.push_back(self.context->yieldCount());
        if (self.steps == 1) self.context->sleep(100);
        loop.advanceMicros(1000);
        if (self.steps == 4) self.context->finish();
    });
    startTask(t, PriorityNormal);
    loop.advance(200);
    // Back with an allowance of 0: a slice of 0 (one step), then a fresh allowance.
    EXPECT_EQ(yieldsSeen, (std::vector<int32_t>{0, 1, 2, 2}));
}

// Finishing wins over a sleep asked for earlier in the same step: the task is not parked and later
// woken.
TEST_F(TaskContextTest, FinishAndSleepInOneStepEndTheTask) {
    auto t = task([](StepTask& self) {
        self.context->sleep(200);
        self.context->finish("over");
    });
    auto recorder = listen(startTask(t, PriorityNormal));
    // Runs well past the 200 ms sleep, so a wake-up would show as a second step.
    loop.advance(1000);
    EXPECT_EQ(t->steps, 1);
    EXPECT_EQ(recorder->events.size(), 1u);
    EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST_F(TaskContextTest, ListenerBookkeeping) {
    auto t = task([](StepTask& self) { self.context->finish(); });
    auto completion = startTask(t, PriorityNormal);
    auto twice = std::make_shared<Recorder>();
    auto removed = std::make_shared<Recorder>();
    struct Raising : TaskCompletionListener {
        void taskCompleted(TaskCompletionEvent&) override { throw platform::Error(5, "Listener", "listener failed"); }
    };
    // Added first, so that the listeners after it show whether its error stops the round of calls.
    completion->addTaskCompletionListener(std::make_shared<Raising>());
    completion->addTaskCompletionListener(twice);
    completion->addTaskCompletionListener(removed);
    // Adding the same listener again is not merged: it is called once for each time it was added.
    completion->addTaskCompletionListener(twice);
    completion->addTaskCompletionListener(removed);
    completion->removeTaskCompletionListener(removed);                      // every occurrence
    completion->removeTaskCompletionListener(std::make_shared<Recorder>()); // absent: nothing
    // Must exist before the loop moves on, since the error is logged while the completion is being
    // delivered.
    testsupport::LogCapture log;
    loop.advance(1);
    EXPECT_EQ(twice->events.size(), 2u); // called twice, after a listener that raised
    EXPECT_TRUE(removed->events.empty());
    EXPECT_TRUE(log.contains("listener failed")); // not dropped silently

    // The completion is not replayed: a listener added after it was delivered hears nothing.
    auto late = std::make_shared<Recorder>();
    completion->addTaskCompletionListener(late);
    loop.advance(100);
    EXPECT_TRUE(late->events.empty());
}

// The first finish settles the result; a second must not notify again, charge the step's time
// again or release the slot again.
TEST_F(TaskContextTest, ASecondFinishDoesNothing) {
    auto t = task([this](StepTask& self) {
        loop.advanceMicros(10000);
        self.context->finish("first");
        self.context->finish("second");
    });
    auto recorder = listen(startTask(t, PriorityNormal));
    auto other = task(busy(1000));
    startTask(other, PriorityNormal); // runs first: 17 steps, then t's 10 ms, then 6 steps on the 5 ms left
    loop.advance(1);
    ASSERT_EQ(recorder->events.size(), 1u);
    EXPECT_EQ(recorder->events[0].message, "first");
    // 17 ms and 10 ms leave 5 of the 32 ms; five steps use them up exactly and the sixth overruns,
    // so 17 + 6 = 23. Charged twice, the 10 ms would leave nothing and the count would stop at 17.
    EXPECT_EQ(other->steps, 23); // the step's time was charged once
    // The slot went back to the free list once: two new tasks get two different slots (other holds 1).
    auto a = task([](StepTask&) {});
    auto b = task([](StepTask&) {});
    startTask(a, PriorityNormal);
    startTask(b, PriorityNormal);
    EXPECT_EQ(a->context->taskId(), 0);
    EXPECT_EQ(b->context->taskId(), 2);
}

// An error raised after finish goes to the log and does not replace the result already delivered,
// so the code stays 0.
TEST_F(TaskContextTest, RaisingAfterFinishingEndsTheTaskOnce) {
    testsupport::LogCapture log;
    auto t = task([](StepTask& self) {
        self.context->finish("done");
        throw platform::Error(5, "Step", "raised after finish");
    });
    auto recorder = listen(startTask(t, PriorityNormal));
    loop.advance(1);
    ASSERT_EQ(recorder->events.size(), 1u);
    EXPECT_EQ(recorder->events[0].resultCode, 0);
    EXPECT_TRUE(log.contains("raised after finish"));
    auto a = task([](StepTask&) {});
    auto b = task([](StepTask&) {});
    startTask(a, PriorityNormal);
    startTask(b, PriorityNormal);
    // Had the slot been released twice, both new tasks would be given the same id.
    EXPECT_NE(a->context->taskId(), b->context->taskId());
}

// finish may also be called between runs, from outside any step. It must then take the task off
// the list it waits on, or a later run would step a task that has ended.
TEST_F(TaskContextTest, FinishFromOutsideTheStepTakesTheTaskOffWhicheverList) {
    auto waiting = task(busy(1000)); // still on the new list
    auto exhausted = task(busy(1000));
    auto other = task([](StepTask& self) {
        if (self.steps == 40) self.context->finish();
    });
    auto r1 = listen(startTask(exhausted, PriorityNormal));
    auto r3 = listen(startTask(other, PriorityNormal));
    loop.advance(1); // exhausted uses up its allowance; other runs in steps that take no time
    ASSERT_EQ(r3->events.size(), 1u);
    // Kept to show after the long advance below that the task took no further step.
    const int exhaustedSteps = exhausted->steps;
    EXPECT_GT(exhaustedSteps, 0);
    exhausted->context->finish("cancelled");
    // The listener has been told by the time finish returns, without the loop having to run.
    EXPECT_EQ(r1->events.size(), 1u);

    auto r2 = listen(startTask(waiting, PriorityNormal));
    // Called before the scheduler has run this task at all; its completion is delivered all the
    // same, and its step count stays 0.
    waiting->context->finish("never ran");
    EXPECT_EQ(r2->events.size(), 1u);
    EXPECT_EQ(r2->events[0].message, "never ran");
    waiting->context->sleep(100); // ignored outside the task's own step

    loop.advance(1000);
    EXPECT_EQ(exhausted->steps, exhaustedSteps);
    EXPECT_EQ(waiting->steps, 0);
    // Neither the finished tasks nor the ignored sleep may keep a scheduler timer alive.
    EXPECT_EQ(loop.pendingTimers(), 0u);
    auto a = task([](StepTask&) {});
    auto b = task([](StepTask&) {});
    startTask(a, PriorityNormal);
    startTask(b, PriorityNormal);
    EXPECT_NE(a->context->taskId(), b->context->taskId());
}

} // namespace
