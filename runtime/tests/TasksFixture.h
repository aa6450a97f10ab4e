// Tasks on the virtual clock: a fresh loop, timer table and scheduler for each test, and a task whose
// steps the test writes as lambdas.
#pragma once
#include "ChronelFixture.h"
#include "runtime/TaskCompletion.h"
#include "runtime/TaskContext.h"
#include "runtime/TasksGlobals.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tasks_testing {

class StepTask : public tasks::Task {
public:
    explicit StepTask(std::function<void(StepTask&)> step) : step_(std::move(step)) {}
    std::string TaskName() const override { return "StepTask"; }
    void TaskContext(std::shared_ptr<tasks::TaskContext> value) override { context = std::move(value); }
    void run() override {
        ++steps;
        step_(*this);
    }

    std::shared_ptr<tasks::TaskContext> context;
    int steps = 0;

private:
    std::function<void(StepTask&)> step_;
};

struct Recorder : tasks::TaskCompletionListener {
    void taskCompleted(tasks::TaskCompletionEvent& ev) override { events.push_back(ev); }
    std::vector<tasks::TaskCompletionEvent> events;
};

class TasksTest : public chronel_testing::ChronelTest {
protected:
    TasksTest() { tasks::resetTaskManager(); }
    ~TasksTest() override {
        tasks::resetTaskManager();
        tasks::setErrorReportHook(nullptr);
    }

    std::shared_ptr<StepTask> task(std::function<void(StepTask&)> step) {
        return std::make_shared<StepTask>(std::move(step));
    }
    // Each step takes `micros` of virtual time.
    std::function<void(StepTask&)> busy(int64_t micros) {
        return [this, micros](StepTask&) { loop.advanceMicros(micros); };
    }
    std::shared_ptr<Recorder> listen(const std::shared_ptr<tasks::TaskCompletion>& completion) {
        auto recorder = std::make_shared<Recorder>();
        completion->addTaskCompletionListener(recorder);
        return recorder;
    }
};

} // namespace tasks_testing
