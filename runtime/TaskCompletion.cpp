#include "runtime/TaskCompletion.h"

#include "platform/EventLoop.h"

namespace tasks {

void TaskCompletion::initialise(std::shared_ptr<Task> target, const platform::Variant& data, std::string name) {
    target_ = std::move(target);
    data_ = data;
    taskName_ = std::move(name);
}

void TaskCompletion::addTaskCompletionListener(std::shared_ptr<TaskCompletionListener> listener) {
    if (notified_ || !listener) return; // it would never be called: do not keep it alive
    listeners_.add(std::move(listener));
}

void TaskCompletion::removeTaskCompletionListener(const std::shared_ptr<TaskCompletionListener>& listener) {
    listeners_.remove(listener);
}

void TaskCompletion::notifyCompletion(int32_t resultCode, const std::string& message) {
    if (notified_) return;
    notified_ = true;
    listeners_.notify([&](TaskCompletionListener& listener) {
        TaskCompletionEvent ev{target_, resultCode, message, data_, taskName_};
        // A listener's failure concerns neither the task nor the other listeners: it goes to the log.
        platform::EventLoop::invokeGuarded([&] { listener.taskCompleted(ev); }, "Tasks.TaskCompletion:taskCompleted");
    });
    listeners_.clear();
}

} // namespace tasks
