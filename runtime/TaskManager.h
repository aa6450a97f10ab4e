// The cooperative scheduler: one per thread, made at its first use. A scheduling run spends at most one
// quantum of task time, shared among the runnable tasks by priority in slices of at most 16 ms, and then
// lets the event loop run by re-arming a 1 ms one-shot timer for the next run; a 100 ms periodic timer puts
// sleepers whose interval has elapsed back among the runnable tasks. Tasks sit in slots of a table that
// grows by 50; every slot is on exactly one of five lists (free, new, run, exhausted, suspended), linked by
// slot number. Library-only: clients use the functions of TasksGlobals.h.
#pragma once
#include "platform/Event.h"
#include "platform/Passkey.h"
#include "platform/Variant.h"
#include "runtime/ElapsedTimer.h"
#include "runtime/IntervalTimer.h"
#include "runtime/Task.h"
#include "runtime/ThreadPriority.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tasks {

class TaskCompletion;
class TaskContext;

class TaskManager : public std::enable_shared_from_this<TaskManager> {
public:
    // The thread's scheduler; a new one once the loop the last one was made on has gone.
    static std::shared_ptr<TaskManager> current();
    // Drops the thread's scheduler, abandoning its unfinished tasks. For tests, between two loops. Safe
    // from inside a task step: the run under way ends when the step returns.
    static void reset();
    // What a reset (or the thread's end) does to the scheduler it takes away.
    static void retire(TaskManager& manager);

    explicit TaskManager(platform::Passkey<TaskManager>);
    ~TaskManager();
    TaskManager(const TaskManager&) = delete;
    TaskManager& operator=(const TaskManager&) = delete;

    std::shared_ptr<TaskCompletion> startTask(std::shared_ptr<Task> target, TaskPriorities priority,
                                              const std::string& name, const platform::Variant& data);
    void kick();
    void taskFinished(TaskContext& context, int32_t usedMicrosecs);
    void taskYielded(TaskContext& context, int32_t usedMicrosecs, int32_t sleepMillisecs);

    void taskQuantumMillisecs(int32_t value) { taskQuantumMillisecs_ = value; }
    int32_t taskQuantumMillisecs() const { return taskQuantumMillisecs_; }
    void runTasksAtLowerThreadPriority(bool value) { runTasksAtLowerThreadPriority_ = value; }

    int32_t sliceForPriority(int32_t priority) const;
    static std::string newTaskName();

    // For tests and benchmarks.
    int32_t tableSize() const { return static_cast<int32_t>(slots_.size()); }
    bool scheduling() const { return scheduling_; }

private:
    enum class ListId { Free, New, Run, Exhausted, Suspended };
    struct TaskSlot {
        int32_t nextSlot = -1;
        int32_t prevSlot = -1;
        std::shared_ptr<TaskContext> context;
        int32_t priority = PriorityNormal;
        int32_t remainingMicrosecs = 0;
        int32_t sleepMillisecs = 0;
        std::optional<chronel::ElapsedTimer> sleepTimer;
        ListId list = ListId::Free;
    };

    void growTable();
    void addToRunList(int32_t s);
    void moveAllToRunList(int32_t& head);
    void removeFromRunList(int32_t s);
    void pushFront(int32_t& head, int32_t s, ListId list);
    void unlinkSingly(int32_t& head, int32_t s);
    void addToNewList(int32_t s) { pushFront(newHead_, s, ListId::New); }
    void addToExhaustedList(int32_t s) { pushFront(exhaustedHead_, s, ListId::Exhausted); }
    void addToSuspendedList(int32_t s, int32_t sleepMillisecs);
    void removeFromSuspendedList(int32_t s, int32_t predecessor);
    void removeFromItsList(int32_t s);
    void releaseSlot(int32_t s);
    bool workLeft() const { return runHead_ != -1 || newHead_ != -1 || exhaustedHead_ != -1; }
    TaskSlot& slot(int32_t s) { return slots_[static_cast<size_t>(s)]; }

    void mTimer_TimerExpired();
    void mSuspendTimer_TimerExpired();
    void schedule();
    void reportError(const std::string& text);
    bool loopGone() const;
    void releaseEndedTask(int32_t s);
    void reportRunError(int32_t number, const std::string& description, int line, const std::string& source);

    int32_t taskQuantumMillisecs_ = 32;
    bool runTasksAtLowerThreadPriority_ = true;
    int32_t budgetMicrosecs_ = 0;
    bool scheduling_ = false;
    std::vector<TaskSlot> slots_;
    int32_t runHead_ = -1;
    int32_t freeHead_ = -1;
    int32_t newHead_ = -1;
    int32_t exhaustedHead_ = -1;
    int32_t suspendedHead_ = -1;
    std::shared_ptr<chronel::IntervalTimer> mTimer;
    std::shared_ptr<chronel::IntervalTimer> mSuspendTimer;
    platform::Connection timerConnection_;
    platform::Connection suspendTimerConnection_;
    ThreadPriority threadPriority_;
    bool priorityNoticeLogged_ = false;
    bool retired_ = false;
    bool boundToLoop_ = false;
    std::weak_ptr<const void> loopAlive_;
};

} // namespace tasks
