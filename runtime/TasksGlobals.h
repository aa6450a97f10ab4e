// The task library's entry points: start a task and tune the scheduler of the calling thread.
// Errors of a scheduling run that no task can be told of go to the error-report hook, which by default
// writes them to the log sink; a UI host may install one that shows them in a dialog. The hook must not
// block the event loop for long: scheduling resumes only after it returns.
#pragma once
#include "platform/Variant.h"
#include "runtime/Task.h"
#include "runtime/TaskCompletion.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tasks {

// Starts `target` at `priority`; an empty name gets a generated one. The task's first step comes in a
// later scheduling run. Raises 0x80040402 "Priority invalid" for a priority other than 0, 1 and 2.
std::shared_ptr<TaskCompletion> startTask(std::shared_ptr<Task> target, TaskPriorities priority,
                                          const std::string& name = "",
                                          const platform::Variant& data = platform::Variant());

// Task time per scheduling run, from the next run on; 32 ms by default. Raises 0x80040402 for a value of 0
// or less (no task would ever run) or one too large to count in microseconds.
void taskQuantumMillisecs(int32_t value);
// Whether scheduling runs lower the thread's priority (the default). Where the priority could not be
// restored afterwards it is left alone, and that is logged once.
void runTasksAtLowerThreadPriority(bool value);

using ErrorReportHook = std::function<void(const std::string& title, const std::string& text)>;
// Installs the hook and returns the previous one; an empty hook restores the default.
ErrorReportHook setErrorReportHook(ErrorReportHook hook);

} // namespace tasks
