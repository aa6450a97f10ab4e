#include "runtime/TaskManager.h"
#include "runtime/TimerTable.h"

#include "TasksFixture.h"
#include "runtime/TasksGlobalsInternal.h"
#include "runtime/ThreadPriority.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace tasks;
using namespace tasks_testing;
using platform::errors::InvalidArgument;
using testsupport::errorOf;

namespace {

using TaskSchedulerTest = TasksTest;

TEST_F(TaskSchedulerTest, TasksStartedBeforeTheFirstRunGoInTheOrderCAB) {
    std::vector<std::string> order;
    auto named = [&](const std::string& name) {
        return task([&order, name](StepTask& t) {
            order.push_back(name);
            t.context->finish();
        });
    };
    auto a = named("A"), b = named("B"), c = named("C");
    startTask(a, PriorityNormal, "A");
    startTask(b, PriorityNormal, "B");
    startTask(c, PriorityNormal, "C");
    EXPECT_TRUE(order.empty()); // nothing runs inside startTask
    loop.advance(1);
    EXPECT_EQ(order, (std::vector<std::string>{"C", "A", "B"}));
    EXPECT_EQ(loop.pendingTimers(), 0u); // no tasks, no timers
}

TEST_F(TaskSchedulerTest, ARunGivesALoneNormalTaskAQuantumThenLetsTheLoopRun) {
    // Steps take 1 ms each and follow each other without a gap within a run; between runs the loop has
    // its turn for at least 1 ms.
    std::vector<std::vector<int64_t>> runs;
    std::vector<std::vector<int32_t>> yieldsSeen; // per run, the yield count at each step
    int64_t lastStart = -10;
    auto t = task([&](StepTask& self) {
        if (nowMs() - lastStart > 1) {
            runs.emplace_back();
            yieldsSeen.emplace_back();
        }
        lastStart = nowMs();
        runs.back().push_back(lastStart);
        yieldsSeen.back().push_back(self.context->yieldCount());
        loop.advanceMicros(1000);
    });
    startTask(t, PriorityNormal);
    loop.advance(1);
    EXPECT_EQ(loop.pendingTimers(), 1u); // the next run comes after 1 ms
    loop.advance(100);
    ASSERT_GE(runs.size(), 2u);
    // 17 steps overrun the 16 ms allowance; refilled at once, the task gets the 15 ms left of the quantum.
    EXPECT_EQ(runs[0].size(), 33u);
    EXPECT_EQ(runs[1].size(), 33u);
    EXPECT_EQ(runs[1].front() - runs[0].back(), 2);
    // Each run is two slices, 17 and 16 steps: the second slice, cut short by the budget, uses the
    // allowance up to exactly 0, and the task waits on the exhausted list for the next run's cycle.
    for (size_t r = 0; r < 2; ++r) {
        const std::vector<int32_t> expected = [&] {
            std::vector<int32_t> v(17, static_cast<int32_t>(2 * r));
            v.insert(v.end(), 16, static_cast<int32_t>(2 * r + 1));
            return v;
        }();
        EXPECT_EQ(yieldsSeen[r], expected) << "run " << r;
    }
}

TEST_F(TaskSchedulerTest, ASmallerQuantumShortensTheRun) {
    taskQuantumMillisecs(8);
    auto t = task(busy(1000));
    startTask(t, PriorityNormal);
    loop.advance(1);
    EXPECT_EQ(t->steps, 9); // 5 steps on a 4 ms allowance, then 4 on the 3 ms left
}

TEST_F(TaskSchedulerTest, PrioritiesShareCyclesAs32To16To8) {
    auto high = task(busy(500)), normal = task(busy(500)), low = task(busy(500));
    startTask(high, PriorityHigh);
    startTask(normal, PriorityNormal);
    startTask(low, PriorityLow);
    loop.advance(10000);
    const double h = high->steps, n = normal->steps, l = low->steps;
    EXPECT_NEAR(h / n, 2.0, 0.1);
    EXPECT_NEAR(n / l, 2.0, 0.15);
    EXPECT_EQ(TaskManager::current()->sliceForPriority(PriorityHigh), 32000);
    EXPECT_EQ(TaskManager::current()->sliceForPriority(PriorityNormal), 16000);
    EXPECT_EQ(TaskManager::current()->sliceForPriority(PriorityLow), 8000);
}

TEST_F(TaskSchedulerTest, ACycleGivesEachPriorityItsAllowanceInSlicesOfAtMost16ms) {
    // Steps of 1 ms: each slice ends with the step that overruns it. Started High, Normal, Low, the tasks
    // run Low, High, Normal; High takes its 32 ms in two slices, the second in the next scheduling run.
    struct Slice {
        std::string task;
        int steps;
        bool operator==(const Slice&) const = default;
    };
    std::vector<Slice> slices;
    auto step = [&](const std::string& name) {
        return [&slices, this, name](StepTask& t) {
            const std::string key = name + std::to_string(t.context->yieldCount());
            if (slices.empty() || slices.back().task != key) slices.push_back({key, 0});
            ++slices.back().steps;
            loop.advanceMicros(1000);
        };
    };
    auto high = task(step("H")), normal = task(step("N")), low = task(step("L"));
    startTask(high, PriorityHigh);
    startTask(normal, PriorityNormal);
    startTask(low, PriorityLow);
    loop.advance(1);
    EXPECT_EQ(slices, (std::vector<Slice>{{"L0", 9}, {"H0", 17}, {"N0", 7}})); // 32 ms of budget: 33 ms used
    loop.advance(2);
    ASSERT_GE(slices.size(), 5u);
    slices.resize(5);
    // The first cycle: High 17 + 16, Normal 7 + 10, Low 9: each its 32, 16 or 8 ms and the step that overran.
    EXPECT_EQ(slices, (std::vector<Slice>{{"L0", 9}, {"H0", 17}, {"N0", 7}, {"H1", 16}, {"N1", 10}}));
}

TEST_F(TaskSchedulerTest, InvalidSettingsAreRefused) {
    auto t = task(busy(0));
    for (int32_t priority : {3, -1}) {
        const platform::Error e = errorOf([&] { startTask(t, static_cast<TaskPriorities>(priority)); });
        EXPECT_EQ(e.number(), InvalidArgument);
        EXPECT_EQ(e.source(), "Tasks::startTask");
        EXPECT_EQ(e.description(), "Priority invalid");
    }
    for (int32_t quantum : {0, -5, 2147484}) {
        const platform::Error e = errorOf([&] { taskQuantumMillisecs(quantum); });
        EXPECT_EQ(e.number(), InvalidArgument);
        EXPECT_EQ(e.source(), "Tasks::taskQuantumMillisecs");
        EXPECT_EQ(e.description(), "Quantum invalid");
    }
    EXPECT_EQ(TaskManager::current()->taskQuantumMillisecs(), 32);
}

TEST_F(TaskSchedulerTest, TasksGetIdsInTurnAndReleasedSlotsFirst) {
    auto finishAtOnce = [&] { return task([](StepTask& t) { t.context->finish(); }); };
    auto idle = [&] { return task(busy(1000)); };
    auto a = finishAtOnce(), b = idle(), c = idle();
    startTask(a, PriorityNormal);
    auto completion = startTask(b, PriorityNormal);
    startTask(c, PriorityNormal);
    EXPECT_EQ(a->context->taskId(), 0);
    EXPECT_EQ(b->context->taskId(), 1);
    EXPECT_EQ(c->context->taskId(), 2);
    loop.advance(1); // c runs first, then a ends
    auto d = idle();
    startTask(d, PriorityNormal);
    EXPECT_EQ(d->context->taskId(), 0);

    // A task without a name gets a GUID's text.
    EXPECT_TRUE(std::regex_match(b->context->name(),
                                 std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")))
        << b->context->name();
    EXPECT_EQ(completion->TaskName(), b->context->name());
    EXPECT_NE(b->context->name(), c->context->name());
}

TEST_F(TaskSchedulerTest, TheFiftySecondTaskGrowsTheTable) {
    std::vector<std::shared_ptr<StepTask>> all;
    for (int i = 0; i < 51; ++i) {
        all.push_back(task(busy(1000)));
        startTask(all.back(), PriorityNormal);
    }
    EXPECT_EQ(TaskManager::current()->tableSize(), 51);
    all.push_back(task(busy(1000)));
    startTask(all.back(), PriorityNormal);
    EXPECT_EQ(TaskManager::current()->tableSize(), 101);
    EXPECT_EQ(all.back()->context->taskId(), 51);
}

TEST_F(TaskSchedulerTest, SleepersAreWokenByTheHundredMillisecondCheck) {
    struct Case {
        int32_t sleep;
        int64_t nextStepAt;
    } cases[] = {{250, 302}, {-20, 102}, {100, 102}};
    for (const auto& c : cases) {
        tasks::resetTaskManager();
        chronel::TimerTable::reset();
        const int64_t start = nowMs();
        int64_t secondStep = -1;
        auto t = task([&](StepTask& self) {
            if (self.steps == 1) {
                self.context->sleep(c.sleep);
            } else {
                secondStep = nowMs() - start;
                self.context->finish();
            }
        });
        startTask(t, PriorityNormal);
        loop.advance(1000);
        EXPECT_EQ(secondStep, c.nextStepAt) << "sleep " << c.sleep;
        EXPECT_EQ(t->context->yieldCount(), 1);
        EXPECT_EQ(loop.pendingTimers(), 0u);
    }
}

TEST_F(TaskSchedulerTest, SleepersDueAtOneCheckWakeTogether) {
    std::map<std::string, int64_t> woken;
    auto sleeper = [&](const std::string& name, int32_t ms) {
        auto t = task([&woken, this, name, ms](StepTask& self) {
            if (self.steps == 1) {
                self.context->sleep(ms);
            } else {
                woken[name] = nowMs();
                self.context->finish();
            }
        });
        startTask(t, PriorityNormal, name);
        return t;
    };
    auto a = sleeper("a", 150), b = sleeper("b", 180), c = sleeper("c", 500);
    loop.advance(1000);
    EXPECT_EQ(woken, (std::map<std::string, int64_t>{{"a", 202}, {"b", 202}, {"c", 502}}));
    EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST_F(TaskSchedulerTest, ATaskStartedDuringAStepRunsInALaterRun) {
    int64_t childRanAt = -1;
    auto child = task([&](StepTask& t) {
        childRanAt = nowMs();
        t.context->finish();
    });
    auto parent = task([&](StepTask& t) {
        startTask(child, PriorityHigh);
        loop.advanceMicros(40000); // longer than the whole quantum
        t.context->finish();
    });
    startTask(parent, PriorityNormal);
    loop.advance(1);
    EXPECT_EQ(childRanAt, -1);
    loop.advance(100);
    EXPECT_EQ(childRanAt, 42);
}

// A task with nothing to do finishes while it is handed its context: it has its id by then, its completion
// reaches a listener added after startTask returned, and the scheduler goes on with the other tasks.
TEST_F(TaskSchedulerTest, AFinishInsideTheContextSetterEndsTheTaskAtItsFirstRun) {
    auto empty = task([](StepTask&) { ADD_FAILURE() << "no step expected"; });
    int32_t idWhenHanded = -2;
    empty->onContext = [&](StepTask& t) {
        idWhenHanded = t.context->taskId();
        t.context->finish("nothing to do");
    };
    auto completion = startTask(empty, PriorityNormal, "empty");
    EXPECT_EQ(idWhenHanded, 0);
    auto recorder = listen(completion);
    auto other = task([](StepTask& t) { t.context->finish(); });
    auto otherRecorder = listen(startTask(other, PriorityNormal));
    loop.advance(5);
    ASSERT_EQ(recorder->events.size(), 1u);
    EXPECT_EQ(recorder->events[0].resultCode, 0);
    EXPECT_EQ(recorder->events[0].message, "nothing to do");
    EXPECT_EQ(otherRecorder->events.size(), 1u);
    EXPECT_EQ(empty->steps, 0);
    EXPECT_FALSE(TaskManager::current()->scheduling());
}

// Resetting the scheduler from a task's own step ends the run when the step returns; a task started on
// the new scheduler runs as usual.
TEST_F(TaskSchedulerTest, AResetFromInsideAStepEndsTheRun) {
    int otherSteps = 0;
    auto resetting = task([](StepTask&) { tasks::resetTaskManager(); });
    auto other = task([&](StepTask&) {
        ++otherSteps;
        loop.advanceMicros(1000);
    });
    startTask(other, PriorityNormal);
    startTask(resetting, PriorityNormal);
    loop.advance(300);
    EXPECT_EQ(resetting->steps, 1);
    EXPECT_LE(otherSteps, 1);
    auto after = task([](StepTask& t) { t.context->finish(); });
    auto recorder = listen(startTask(after, PriorityNormal));
    loop.advance(5);
    EXPECT_EQ(recorder->events.size(), 1u);
}

class TaskErrorTest : public TasksTest {
protected:
    // A step that makes the loop refuse the scheduler's 1 ms timer, so that re-arming it at the end of the
    // run fails.
    std::shared_ptr<StepTask> refusingTask() {
        return task([this](StepTask& t) {
            if (t.steps == 1) loop.setPeriods(5, 1000000);
            if (t.steps == 3) t.context->finish();
            loop.advanceMicros(20000);
        });
    }
};

TEST_F(TaskErrorTest, TheErrorTextReachesTheHookAndRunnableTasksGoOn) {
    std::vector<std::pair<std::string, std::string>> reports;
    setErrorReportHook([&](const std::string& title, const std::string& text) {
        reports.emplace_back(title, text);
        loop.setPeriods(1, 1000000);
    });
    auto t = refusingTask();
    auto recorder = listen(startTask(t, PriorityNormal, "refuser"));
    loop.advance(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, "Task error");
    EXPECT_EQ(reports[0].second, "Error: -2147220473\r\nDescription:\r\nFailed to create timer\r\nFail path:\r\n"
                                 "Tasks.TaskManager::mTimer_TimerExpired.300\r\n"
                                 "Tasks.TaskManager::schedule.400\r\nChronel.APIModule:BeginTimer");
    EXPECT_FALSE(TaskManager::current()->scheduling());
    loop.advance(100); // re-armed although no new task came and nothing woke
    ASSERT_EQ(recorder->events.size(), 1u);
    EXPECT_EQ(recorder->events[0].resultCode, 0);
    EXPECT_EQ(t->steps, 3);
}

TEST_F(TaskErrorTest, TheDefaultHookWritesToTheLog) {
    testsupport::LogCapture log;
    auto t = refusingTask();
    startTask(t, PriorityNormal);
    loop.advance(1);
    ASSERT_FALSE(log.entries().empty());
    bool found = false;
    for (const auto& e : log.entries())
        found = found || (e.source == "Task error" && e.message.find("Fail path:\r\n") != std::string::npos);
    EXPECT_TRUE(found);
}

int threadNice() {
    errno = 0;
    return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

TEST_F(TaskSchedulerTest, ThreadPriorityIsLoweredOnlyWhenItCanBeRestored) {
    const int before = threadNice();
    int during = before;
    auto t = task([&](StepTask& self) {
        during = threadNice();
        self.context->finish();
    });
    testsupport::LogCapture log;
    startTask(t, PriorityNormal);
    loop.advance(1);
    EXPECT_EQ(threadNice(), before);
    if (ThreadPriority::canRestore()) {
        EXPECT_EQ(during, before + 1);
        EXPECT_TRUE(log.entries().empty());
    } else {
        EXPECT_EQ(during, before);
        auto again = task([](StepTask& self) { self.context->finish(); });
        startTask(again, PriorityNormal);
        loop.advance(1);
        EXPECT_EQ(log.entries().size(), 1u); // said once
    }

    runTasksAtLowerThreadPriority(false);
    auto untouched = task([&](StepTask& self) {
        during = threadNice();
        self.context->finish();
    });
    startTask(untouched, PriorityNormal);
    loop.advance(1);
    EXPECT_EQ(during, before);
}

} // namespace
