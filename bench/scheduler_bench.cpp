// A scheduling run with 100 runnable tasks: what the scheduler costs per task step, on top of the step.
#include "platform/ManualLoop.h"
#include "platform/PerThread.h"
#include "runtime/TaskContext.h"
#include "runtime/TasksGlobals.h"
#include "runtime/TimerTable.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int64_t StepMicros = 100; // virtual time each step takes, so that slices come to an end

class BusyTask : public tasks::Task {
public:
    BusyTask(platform::ManualLoop& loop, int64_t& steps) : loop_(loop), steps_(steps) {}
    std::string TaskName() const override { return "busy"; }
    void TaskContext(std::shared_ptr<tasks::TaskContext> value) override { context_ = std::move(value); }
    void run() override {
        ++steps_;
        loop_.advanceMicros(StepMicros);
    }

private:
    platform::ManualLoop& loop_;
    int64_t& steps_;
    std::shared_ptr<tasks::TaskContext> context_;
};

void BM_SchedulingRun100Tasks(benchmark::State& state) {
    platform::ManualLoop loop;
    platform::resetThreadServices();
    tasks::runTasksAtLowerThreadPriority(false);
    int64_t steps = 0;
    std::vector<std::shared_ptr<BusyTask>> all;
    for (int i = 0; i < 100; ++i) {
        all.push_back(std::make_shared<BusyTask>(loop, steps));
        tasks::startTask(all.back(), static_cast<tasks::TaskPriorities>(i % 3));
    }
    for (auto _ : state) {
        // The scheduler's 1 ms timer starts each run; a run takes about a quantum of virtual time.
        loop.advance(40);
    }
    state.SetItemsProcessed(steps);
    state.counters["steps/iteration"] =
        benchmark::Counter(static_cast<double>(steps) / static_cast<double>(state.iterations()));
    platform::resetThreadServices();
}
BENCHMARK(BM_SchedulingRun100Tasks);

// The step alone: subtract its time per item from the run's to get the scheduler's overhead per step.
void BM_StepBodyOnly(benchmark::State& state) {
    platform::ManualLoop loop;
    int64_t steps = 0;
    BusyTask task(loop, steps);
    loop.setEvent(1000000, false, [] {}); // a pending timer, as in the runs
    for (auto _ : state)
        task.run();
    state.SetItemsProcessed(steps);
}
BENCHMARK(BM_StepBodyOnly);

} // namespace
