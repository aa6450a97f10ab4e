// Fakes for tests of code that runs tasks: a task whose steps the test writes as a lambda, and a
// completion listener that records what it hears. The test executable links the task library.
#pragma once
#include "runtime/Task.h"
#include "runtime/TaskCompletionListener.h"
#include "runtime/TaskContext.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class StepTask : public tasks::Task {
public:
    explicit StepTask(std::function<void(StepTask&)> step) : step_(std::move(step)) {}
    std::string TaskName() const override { return "StepTask"; }
    void TaskContext(std::shared_ptr<tasks::TaskContext> value) override {
        context = std::move(value);
        if (onContext) onContext(*this);
    }
    void run() override {
        ++steps;
        step_(*this);
    }

    std::shared_ptr<tasks::TaskContext> context;
    int steps = 0;
    // Runs when the task is handed its context.
    std::function<void(StepTask&)> onContext;

private:
    std::function<void(StepTask&)> step_;
};

struct CompletionRecorder : tasks::TaskCompletionListener {
    void taskCompleted(tasks::TaskCompletionEvent& ev) override { events.push_back(ev); }
    std::vector<tasks::TaskCompletionEvent> events;
};

} // namespace testsupport
