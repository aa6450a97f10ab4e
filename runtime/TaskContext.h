// A task's link to the scheduler: made for each started task, it runs the task's steps within one slice,
// measures them, and offers the task finish(), sleep(), its name, id and yield count. It keeps itself
// alive until its task ends. Used on the event loop's thread.
#pragma once
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "runtime/ElapsedTimer.h"
#include "runtime/Task.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tasks {

class TaskCompletion;
class TaskManager;

class TaskContext : public platform::Object, public std::enable_shared_from_this<TaskContext> {
public:
    std::string name() const { return name_; }
    int32_t taskId() const { return taskId_; }
    int32_t yieldCount() const { return yieldCount_; }
    // Ends the task successfully; its listeners hear of it before this returns. The current step still
    // returns normally and no further step follows. Once the task has ended this does nothing. Called
    // while the task is being handed its context (a task with nothing to do), the task ends at its first
    // scheduling run instead, so that startTask has returned and the caller could listen.
    void finish(const std::string& message = "");
    // The task leaves the processor when the current step returns and comes back once the interval has
    // elapsed. 0 means no sleep, a negative interval sleeps 1 ms. Outside the task's own step it is ignored.
    void sleep(int32_t intervalMillisecs);

    // library-only
    TaskContext(platform::Passkey<TaskContext>, std::weak_ptr<TaskManager> manager);

private:
    // The scheduler's side.
    void initialise(std::shared_ptr<Task> target, int32_t taskId, std::string name,
                    std::shared_ptr<TaskCompletion> completion);
    // Runs steps until the slice is over, the task sleeps or ends; true when the slice was used up.
    bool run(int32_t sliceMicrosecs);
    void yieldSlice(int32_t sleepMillisecs);
    // Breaks the references that keep an unfinished task alive, when its scheduler goes away.
    void abandon();
    // Whether the task has ended (finished, failed or abandoned).
    bool ended() const { return ended_; }

    friend class TaskManager;
    static platform::Passkey<TaskContext> key() { return {}; }
    bool endWithError(int32_t number, const std::string& description);
    int32_t usedMicrosecs() const;
    void reportFinished(int32_t usedMicrosecs);
    void completeFinish(const std::string& message);

    std::weak_ptr<TaskManager> manager_;
    std::shared_ptr<TaskCompletion> completion_;
    std::shared_ptr<Task> target_;
    chronel::ElapsedTimer sliceTimer_;
    bool finished_ = false;
    bool ended_ = false;         // the scheduler has been told that the task ended
    bool inStep_ = false;        // run() is under way
    bool handingOver_ = false;   // the task is being given its context
    bool finishPending_ = false; // finished while being given its context
    std::string pendingMessage_;
    int32_t sleepRequestMillisecs_ = 0;
    int32_t yieldCount_ = 0;
    std::string name_;
    int32_t taskId_ = -1;
    std::shared_ptr<TaskContext> selfReference_;
};

} // namespace tasks
