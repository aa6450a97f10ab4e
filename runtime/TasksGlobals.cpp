/*
 * Checks the arguments of the public calls and hands them to the calling thread's TaskManager,
 * which is made on demand. Errors of scheduling runs go to a hook kept in one static variable, so
 * all threads share it, while each has its own scheduler.
 */
#include "runtime/TasksGlobals.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Log.h"
#include "runtime/TaskManager.h"
#include "runtime/TasksGlobalsInternal.h"

#include <limits>

namespace tasks {

namespace {

ErrorReportHook& hook() {
    static ErrorReportHook h;
    return h;
}

} // namespace

std::shared_ptr<TaskCompletion> startTask(std::shared_ptr<Task> target, TaskPriorities priority,
                                          const std::string& name, const platform::Variant& data) {
    if (priority != PriorityNormal && priority != PriorityLow && priority != PriorityHigh)
        throw platform::Error(platform::errors::InvalidArgument, "Tasks::startTask", "Priority invalid");
    if (!target) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, "Tasks::startTask");
    return TaskManager::current()->startTask(std::move(target), priority, name, data);
}

void taskQuantumMillisecs(int32_t value) {
    // The scheduler counts the quantum in microseconds in 32 bits, so the largest value accepted
    // is 2147483 ms; 2147484 would overflow when multiplied by 1000.
    if (value <= 0 || value > std::numeric_limits<int32_t>::max() / 1000)
        throw platform::Error(platform::errors::InvalidArgument, "Tasks::taskQuantumMillisecs", "Quantum invalid");
    TaskManager::current()->taskQuantumMillisecs(value);
}

void runTasksAtLowerThreadPriority(bool value) {
    TaskManager::current()->runTasksAtLowerThreadPriority(value);
}

ErrorReportHook setErrorReportHook(ErrorReportHook h) {
    ErrorReportHook previous = std::move(hook());
    hook() = std::move(h);
    return previous;
}

void reportTaskError(const std::string& title, const std::string& text) {
    // An empty hook counts as none, and the report goes to the log.
    if (hook()) {
        hook()(title, text);
        return;
    }
    platform::log(platform::LogLevel::Error, title, text);
}

void resetTaskManager() {
    TaskManager::reset();
}

} // namespace tasks
