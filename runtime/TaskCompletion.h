// The client's handle on a started task: listeners registered here are told once that the task has ended.
// Made by startTask(); holds the task, its data and its name for as long as it lives.
#pragma once
#include "platform/ListenerList.h"
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "platform/Variant.h"
#include "runtime/Task.h"
#include "runtime/TaskCompletionListener.h"

#include <memory>
#include <string>

namespace tasks {

class TaskCompletion : public platform::Object {
public:
    std::string TaskName() const { return taskName_; }
    // A listener added twice is called twice; one added after the task has ended is never called.
    void addTaskCompletionListener(std::shared_ptr<TaskCompletionListener> listener);
    // Removes every occurrence of the listener.
    void removeTaskCompletionListener(const std::shared_ptr<TaskCompletionListener>& listener);

    // library-only
    explicit TaskCompletion(platform::Passkey<TaskCompletion>) {}

private:
    // The scheduler's side.
    void initialise(std::shared_ptr<Task> target, const platform::Variant& data, std::string name);
    // Notifies the listeners present now, in order, and then drops them; what a listener raises is
    // written to the log and the others are still told.
    void notifyCompletion(int32_t resultCode, const std::string& message);

    friend class TaskManager;
    friend class TaskContext;
    static platform::Passkey<TaskCompletion> key() { return {}; }
    std::shared_ptr<Task> target_;
    platform::Variant data_;
    std::string taskName_;
    platform::ListenerList<TaskCompletionListener> listeners_;
    bool notified_ = false;
};

} // namespace tasks
