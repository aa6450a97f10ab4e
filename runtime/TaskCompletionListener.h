// Told once, when a task has ended, how it ended: result 0 and the message given to finish(), or the
// number and description of the error that ended it.
#pragma once
#include "platform/Object.h"
#include "platform/Variant.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tasks {

struct TaskCompletionEvent {
    std::shared_ptr<platform::Object> source; // the task given to startTask
    int32_t resultCode = 0;
    std::string message;
    platform::Variant data; // the data given to startTask
    std::string TaskName;
};

class TaskCompletionListener {
public:
    virtual ~TaskCompletionListener() = default;
    virtual void taskCompleted(TaskCompletionEvent& ev) = 0;
};

} // namespace tasks
