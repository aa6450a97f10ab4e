#include "runtime/TaskContext.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Log.h"
#include "platform/ScopeGuard.h"
#include "runtime/TaskCompletion.h"
#include "runtime/TaskManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace tasks {

TaskContext::TaskContext(platform::Passkey<TaskContext>, std::weak_ptr<TaskManager> manager)
    : manager_(std::move(manager)) {}

void TaskContext::initialise(std::shared_ptr<Task> target, int32_t taskId, std::string name,
                             std::shared_ptr<TaskCompletion> completion) {
    selfReference_ = shared_from_this();
    completion_ = std::move(completion);
    target_ = std::move(target);
    // Everything the task may ask of its context is in place before the task has it.
    taskId_ = taskId;
    name_ = std::move(name);
    handingOver_ = true;
    platform::ScopeGuard handedOver([this] { handingOver_ = false; });
    target_->TaskContext(shared_from_this());
}

void TaskContext::abandon() {
    selfReference_.reset();
    target_.reset();
    completion_.reset();
    ended_ = true;
}

int32_t TaskContext::usedMicrosecs() const {
    // Time charged only for the task's own step: a finish from elsewhere costs the current run nothing.
    if (!inStep_) return 0;
    const double used = std::nearbyint(static_cast<double>(sliceTimer_.ElapsedTimeMicroseconds()));
    return static_cast<int32_t>(std::clamp<double>(used, 0, std::numeric_limits<int32_t>::max()));
}

void TaskContext::reportFinished(int32_t usedMicrosecs) {
    ended_ = true;
    if (auto manager = manager_.lock()) manager->taskFinished(*this, usedMicrosecs);
}

bool TaskContext::run(int32_t sliceMicrosecs) {
    if (ended_) return false;
    auto self = shared_from_this();
    if (finishPending_) {
        finishPending_ = false;
        completeFinish(pendingMessage_);
        return false;
    }
    auto target = target_; // the step may end the task and release it
    sleepRequestMillisecs_ = 0;
    sliceTimer_.StartTiming();
    inStep_ = true;
    platform::ScopeGuard stepDone([this] { inStep_ = false; });
    try {
        for (;;) {
            target->run();
            if (ended_ && !finished_) return false; // the scheduler was reset during the step
            if (sliceTimer_.ElapsedTimeMicroseconds() > static_cast<float>(sliceMicrosecs)) break;
            if (finished_) {
                selfReference_.reset();
                return false;
            }
            if (sleepRequestMillisecs_ != 0) break;
        }
    } catch (const platform::Error& e) {
        return endWithError(e.number(), e.description());
    } catch (const std::exception& e) {
        return endWithError(platform::errors::Unexpected, e.what());
    } catch (...) {
        return endWithError(platform::errors::Unexpected, "Unknown error");
    }
    if (finished_) {
        selfReference_.reset();
        return false;
    }
    const bool usedUp = sleepRequestMillisecs_ == 0;
    yieldSlice(sleepRequestMillisecs_);
    return usedUp;
}

bool TaskContext::endWithError(int32_t number, const std::string& description) {
    if (ended_) {
        // The task raised after it had finished: it is off the scheduler's lists already.
        platform::log(platform::LogLevel::Error, "Tasks.TaskContext::run",
                      "Task " + name_ + " raised after finishing: " + description);
        selfReference_.reset();
        return false;
    }
    int line = 100;
    try {
        if (completion_) completion_->notifyCompletion(number, description);
        target_.reset();
        completion_.reset();
        line = 200;
        reportFinished(usedMicrosecs());
    } catch (const platform::Error& e) {
        selfReference_.reset();
        // The documented source: the member, a point and the step reached.
        throw platform::Error(e.number(),
                              platform::chainSource("Tasks.TaskContext::run." + std::to_string(line) +
                                                        "\r\nTask name: " + name_ +
                                                        "\r\nTask id: " + std::to_string(taskId_),
                                                    e.source()),
                              e.description());
    }
    selfReference_.reset();
    return false;
}

void TaskContext::yieldSlice(int32_t sleepMillisecs) {
    ++yieldCount_;
    const int32_t used = usedMicrosecs();
    if (auto manager = manager_.lock()) manager->taskYielded(*this, used, sleepMillisecs < 0 ? 1 : sleepMillisecs);
}

void TaskContext::finish(const std::string& message) {
    // A second finish, or one after the task failed, would take the slot off the lists twice.
    if (finished_ || ended_) return;
    finished_ = true;
    if (handingOver_) {
        finishPending_ = true;
        pendingMessage_ = message;
        return;
    }
    completeFinish(message);
}

void TaskContext::completeFinish(const std::string& message) {
    auto self = shared_from_this();
    int line = 100;
    try {
        if (completion_) completion_->notifyCompletion(0, message);
        target_.reset();
        completion_.reset();
        line = 200;
        reportFinished(usedMicrosecs());
    } catch (const platform::Error& e) {
        // The documented source: the member, a point and the step reached.
        throw platform::Error(e.number(),
                              platform::chainSource("Tasks.TaskContext::finish." + std::to_string(line), e.source()),
                              e.description());
    }
    if (!inStep_) selfReference_.reset(); // inside a step, run() lets go once the step has returned
}

void TaskContext::sleep(int32_t intervalMillisecs) {
    if (!inStep_ || ended_) return;
    sleepRequestMillisecs_ = intervalMillisecs;
}

} // namespace tasks
