// What a job implements to run under the task scheduler. The scheduler hands the task its context once,
// before the first step, and then calls run() once per step. A step does one short piece of work and
// returns; the task calls finish() on its context when done, sleep() to pause, and reports failure by
// throwing from run(). Everything runs on the event loop's thread.
#pragma once
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tasks {

enum TaskPriorities : int32_t { PriorityNormal = 0, PriorityLow = 1, PriorityHigh = 2 };

class TaskContext;

class Task : public platform::Object {
public:
    // The task's own name; the scheduler does not ask for it.
    virtual std::string TaskName() const = 0;
    virtual void TaskContext(std::shared_ptr<tasks::TaskContext> value) = 0;
    virtual void run() = 0;
};

} // namespace tasks
