// Tasks on the virtual clock: the thread-state fixture with helpers that make step tasks and listen to
// their completions.
#pragma once
#include "platform/ErrorNumbers.h"
#include "runtime/TaskCompletion.h"
#include "runtime/TaskContext.h"
#include "runtime/TasksGlobals.h"
#include "testing/ErrorAssertions.h"
#include "testing/TaskFakes.h"
#include "testing/ThreadState.h"

#include <functional>
#include <memory>

namespace tasks_testing {

using Recorder = testsupport::CompletionRecorder;
using testsupport::StepTask;

class TasksTest : public testsupport::ThreadStateTest {
protected:
    ~TasksTest() override { tasks::setErrorReportHook(nullptr); }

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
