/*
 * Shares the processor time of one thread among cooperative tasks. startTask gives a task a slot
 * on the new list, and kick() arms the run timer; when it fires, new tasks get an allowance and
 * join the run ring, from which schedule() runs them slice by slice. taskYielded and taskFinished
 * charge the time used to the run's budget and may move or free the slot while schedule() is still
 * in its loop, so schedule() looks at the slot again after each step. Slots are named by number,
 * since the table can move when it grows.
 */
#include "runtime/TaskManager.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/EventLoop.h"
#include "platform/Log.h"
#include "platform/PerThread.h"
#include "platform/ScopeGuard.h"
#include "runtime/TaskCompletion.h"
#include "runtime/TaskContext.h"
#include "runtime/TasksGlobals.h"
#include "runtime/TasksGlobalsInternal.h"
#include "velmora/UtilityGlobals.h"

#include <algorithm>
#include <cmath>

namespace tasks {

namespace {

constexpr int32_t InitialSlots = 51;
constexpr int32_t SlotGrowth = 50;
constexpr int32_t MaxSliceMicrosecs = 16000;
constexpr const char* CRLF = "\r\n";

const platform::PerThread<TaskManager> tManagers(platform::ThreadServiceRank::Tasks, &TaskManager::retire);

// A run's sources end in a point and the step reached, as documented: written out, not built.
std::string failPath(const std::string& path, int line, const std::string& source) {
    // The step is simply appended, so "Tasks.TaskManager::schedule." at step 300 becomes
    // "Tasks.TaskManager::schedule.300".
    return platform::chainSource(path + std::to_string(line), source);
}

} // namespace

std::shared_ptr<TaskManager> TaskManager::current() {
    // The scheduler belongs to the loop it was made on: once that loop has gone, its tasks have gone too.
    if (const auto& manager = tManagers.peek(); manager && manager->loopGone()) tManagers.reset();
    return tManagers.get([] { return std::make_shared<TaskManager>(platform::Passkey<TaskManager>()); });
}

void TaskManager::reset() {
    tManagers.reset();
}

void TaskManager::retire(TaskManager& manager) {
    // A run under way (reset from inside a task step) stops after the step returns.
    manager.retired_ = true;
    // Unfinished tasks and their contexts refer to each other; break that before letting them go.
    for (auto& s : manager.slots_) {
        if (s.context) s.context->abandon();
    }
}

// An expired weak pointer looks the same as one that was never set, so boundToLoop_ tells them
// apart: a scheduler made while no loop was current never counts as having lost its loop.
bool TaskManager::loopGone() const {
    return boundToLoop_ && loopAlive_.expired();
}

TaskManager::TaskManager(platform::Passkey<TaskManager>)
    : mTimer(chronel::createIntervalTimer(1, chronel::ExpiryTimeUnitMilliseconds, 0, false)),
      mSuspendTimer(chronel::createIntervalTimer(0, chronel::ExpiryTimeUnitMilliseconds, 100, false)) {
    if (platform::EventLoop* loop = platform::EventLoop::currentOrNull()) {
        loopAlive_ = loop->liveness();
        boundToLoop_ = true;
    }
    growTable();
    timerConnection_ = mTimer->TimerExpired.connect([this] { mTimer_TimerExpired(); });
    suspendTimerConnection_ = mSuspendTimer->TimerExpired.connect([this] { mSuspendTimer_TimerExpired(); });
}

TaskManager::~TaskManager() {
    // The handlers capture a bare this, so they are cut off before anything else: a timer object
    // still held elsewhere can then no longer call into a destroyed manager.
    timerConnection_.disconnect();
    suspendTimerConnection_.disconnect();
    mTimer->StopTimer();
    mSuspendTimer->StopTimer();
}

// Call only when the free list is empty, because freeHead_ is overwritten. The first call links
// slots 0 to 50 and the second adds 51 to 100, the last one ending the chain with -1. Resizing may
// move the table, so no TaskSlot reference may be held across a call that can start a task.
void TaskManager::growTable() {
    const int32_t first = static_cast<int32_t>(slots_.size());
    const int32_t count = slots_.empty() ? InitialSlots : SlotGrowth;
    slots_.resize(slots_.size() + static_cast<size_t>(count));
    for (int32_t s = first; s < first + count; ++s)
        slot(s).nextSlot = s + 1 < first + count ? s + 1 : -1;
    freeHead_ = first; // the free list was empty
}

std::string TaskManager::newTaskName() {
    return velmora::generateGUIDString();
}

// With the default quantum of 32 ms the allowance is 32000 microseconds for high priority, 16000
// for normal and 8000 for anything else.
int32_t TaskManager::sliceForPriority(int32_t priority) const {
    const double d = priority == PriorityHigh ? 1.0 : priority == PriorityNormal ? 2.0 : 4.0;
    return static_cast<int32_t>(std::nearbyint(static_cast<double>(taskQuantumMillisecs_) * 1000.0 / d));
}

std::shared_ptr<TaskCompletion> TaskManager::startTask(std::shared_ptr<Task> target, TaskPriorities priority,
                                                       const std::string& name, const platform::Variant& data) {
    const std::string taskName = name.empty() ? newTaskName() : name;
    auto completion = std::make_shared<TaskCompletion>(TaskCompletion::key());
    completion->initialise(target, data, taskName);
    auto context = std::make_shared<TaskContext>(TaskContext::key(), weak_from_this());

    if (freeHead_ == -1) growTable();
    // The slot is taken and linked before the task sees its context, so a task that starts another
    // one from there gets a different slot. The slot number also serves as the task id and is used
    // again after the task has ended.
    const int32_t s = freeHead_;
    freeHead_ = slot(s).nextSlot;
    slot(s).priority = priority;
    slot(s).context = context;
    addToNewList(s);
    // Should the task refuse its context, it never starts, and its slot goes back.
    platform::ScopeGuard refused([&] {
        context->abandon();
        // Other tasks may have been started in the meantime and sit in front of this one, so the
        // slot is searched for instead of being taken off the head.
        unlinkSingly(newHead_, s);
        releaseSlot(s);
    });
    context->initialise(target, s, taskName, completion);
    refused.dismiss();
    kick();
    return completion;
}

// During a run this does nothing, because schedule() decides about the next run itself once its
// loop is over.
void TaskManager::kick() {
    if (!scheduling_ && mTimer->State() != chronel::TimerRunning && (runHead_ != -1 || newHead_ != -1))
        mTimer->StartTimer();
}

// The run list is a ring linked both ways, and a slot goes in right behind the head: with 3 as the
// head, adding 5 and then 7 gives 3, 7, 5 and back to 3.
void TaskManager::addToRunList(int32_t s) {
    TaskSlot& x = slot(s);
    x.list = ListId::Run;
    if (runHead_ == -1) {
        runHead_ = s;
        x.nextSlot = s;
        x.prevSlot = s;
        return;
    }
    TaskSlot& head = slot(runHead_);
    // With a single slot on the ring this is the head itself, and the assignments below then make
    // both of its links point to the new slot.
    const int32_t after = head.nextSlot;
    x.prevSlot = runHead_;
    x.nextSlot = after;
    slot(after).prevSlot = s;
    head.nextSlot = s;
}

// The slot must be on the ring; one that is its own successor is the last. Its list field still
// says Run until the caller pushes it onto another list.
void TaskManager::removeFromRunList(int32_t s) {
    TaskSlot& x = slot(s);
    if (x.nextSlot == s) {
        runHead_ = -1;
    } else {
        if (runHead_ == s) runHead_ = x.nextSlot;
        slot(x.prevSlot).nextSlot = x.nextSlot;
        slot(x.nextSlot).prevSlot = x.prevSlot;
    }
    x.nextSlot = -1;
    x.prevSlot = -1;
}

void TaskManager::pushFront(int32_t& head, int32_t s, ListId list) {
    TaskSlot& x = slot(s);
    x.list = list;
    x.prevSlot = -1;
    x.nextSlot = head;
    head = s;
}

// These lists have no links back, so the predecessor is found by walking from the head. The slot
// must be on the list given, since its own link is cleared in any case.
void TaskManager::unlinkSingly(int32_t& head, int32_t s) {
    if (head == s) {
        head = slot(s).nextSlot;
    } else {
        for (int32_t p = head; p != -1; p = slot(p).nextSlot) {
            if (slot(p).nextSlot == s) {
                slot(p).nextSlot = slot(s).nextSlot;
                break;
            }
        }
    }
    slot(s).nextSlot = -1;
}

void TaskManager::addToSuspendedList(int32_t s, int32_t sleepMillisecs) {
    TaskSlot& x = slot(s);
    x.remainingMicrosecs = 0;
    x.sleepMillisecs = sleepMillisecs;
    x.sleepTimer.emplace();
    x.sleepTimer->StartTiming();
    pushFront(suspendedHead_, s, ListId::Suspended);
}

// The predecessor is -1 when the slot is the head. Passing it in spares the wake-up sweep a new
// search for each sleeper.
void TaskManager::removeFromSuspendedList(int32_t s, int32_t predecessor) {
    TaskSlot& x = slot(s);
    x.sleepMillisecs = 0;
    x.sleepTimer.reset();
    if (predecessor == -1)
        suspendedHead_ = x.nextSlot;
    else
        slot(predecessor).nextSlot = x.nextSlot;
    x.nextSlot = -1;
}

void TaskManager::removeFromItsList(int32_t s) {
    // A task normally ends on the run list; one finished from outside its own step may be on any list.
    switch (slot(s).list) {
    case ListId::Run:
        removeFromRunList(s);
        break;
    case ListId::New:
        unlinkSingly(newHead_, s);
        break;
    case ListId::Exhausted:
        unlinkSingly(exhaustedHead_, s);
        break;
    case ListId::Suspended: {
        int32_t predecessor = -1;
        for (int32_t p = suspendedHead_; p != -1 && p != s; p = slot(p).nextSlot)
            predecessor = p;
        removeFromSuspendedList(s, predecessor);
        break;
    }
    case ListId::Free:
        break;
    }
}

void TaskManager::releaseSlot(int32_t s) {
    TaskSlot& x = slot(s);
    // Holding the context here delays its release until the slot is on the free list. Letting it
    // go may destroy the task, whose destructor could call back into the scheduler and must find
    // the lists in order.
    std::shared_ptr<TaskContext> context = std::move(x.context);
    x.context.reset();
    x.sleepTimer.reset();
    x.remainingMicrosecs = 0;
    x.sleepMillisecs = 0;
    pushFront(freeHead_, s, ListId::Free);
}

void TaskManager::taskYielded(TaskContext& context, int32_t usedMicrosecs, int32_t sleepMillisecs) {
    budgetMicrosecs_ -= usedMicrosecs;
    const int32_t s = context.taskId();
    // Slot numbers are reused, so the slot must still hold this very context, and be on the run
    // list, before it is touched. The budget has been charged either way.
    if (s < 0 || s >= tableSize() || slot(s).context.get() != &context || slot(s).list != ListId::Run) return;
    if (sleepMillisecs != 0) {
        removeFromRunList(s);
        addToSuspendedList(s, sleepMillisecs);
        if (mSuspendTimer->State() == chronel::TimerStopped) mSuspendTimer->StartTimer();
    } else {
        slot(s).remainingMicrosecs -= usedMicrosecs;
    }
}

void TaskManager::releaseEndedTask(int32_t s) {
    removeFromItsList(s);
    releaseSlot(s);
}

void TaskManager::taskFinished(TaskContext& context, int32_t usedMicrosecs) {
    budgetMicrosecs_ -= usedMicrosecs;
    const int32_t s = context.taskId();
    if (s < 0 || s >= tableSize() || slot(s).context.get() != &context) return;
    // Unlinking comes first because it picks the list by the slot's list field, which releaseSlot
    // sets to Free.
    removeFromItsList(s);
    releaseSlot(s);
}

void TaskManager::mTimer_TimerExpired() {
    // Not a source line but the step reached, which goes into the fail path of an error report.
    int line = 0;
    bool lowered = false;
    try {
        line = 100;
        if (runTasksAtLowerThreadPriority_) {
            lowered = threadPriority_.lower();
            if (!lowered && !priorityNoticeLogged_) {
                priorityNoticeLogged_ = true;
                platform::log(platform::LogLevel::Warning, "Tasks.TaskManager",
                              "Thread priority not lowered during scheduling runs: it could not be restored");
            }
        }
        line = 200;
        // Tasks started during the run stay on the new list until the next run comes through here.
        moveAllToRunList(newHead_);
        line = 300;
        schedule();
        line = 400;
        if (lowered) threadPriority_.restore();
        lowered = false;
        return;
    } catch (const platform::Error& e) {
        reportRunError(e.number(), e.description(), line, e.source());
    } catch (const std::exception& e) {
        reportRunError(platform::errors::Unexpected, e.what(), line, {});
    }
    if (lowered) threadPriority_.restore();
    // An error leaves schedule() before it clears this flag; left set, it would stop kick() from
    // ever arming the timer again.
    scheduling_ = false;
    // Runnable tasks must not wait for a new task or a waking sleeper to be run again.
    if (workLeft()) {
        platform::EventLoop::invokeGuarded([this] { mTimer->StartTimer(); }, "Tasks.TaskManager::mTimer_TimerExpired");
    }
}

void TaskManager::reportRunError(int32_t number, const std::string& description, int line, const std::string& source) {
    reportError("Error: " + std::to_string(number) + CRLF + "Description:" + CRLF + description + CRLF +
                "Fail path:" + CRLF + "Tasks.TaskManager::mTimer_TimerExpired." + std::to_string(line) + CRLF + source);
}

// Gives every task of the list a fresh allowance and moves it to the run list, in the list's order.
void TaskManager::moveAllToRunList(int32_t& head) {
    while (head != -1) {
        const int32_t s = head;
        // The head moves on first, since addToRunList overwrites the slot's link.
        head = slot(s).nextSlot;
        slot(s).remainingMicrosecs = sliceForPriority(slot(s).priority);
        addToRunList(s);
    }
}

void TaskManager::reportError(const std::string& text) {
    platform::EventLoop::invokeGuarded([&] { reportTaskError("Task error", text); }, "Task error");
}

void TaskManager::schedule() {
    // A step may reset the thread's scheduler, so this reference keeps the object alive until the
    // loop has ended.
    auto self = shared_from_this();
    scheduling_ = true;
    budgetMicrosecs_ = taskQuantumMillisecs_ * 1000;
    int line = 0;
    try {
        while (budgetMicrosecs_ > 0 && !retired_) {
            if (runHead_ == -1 && exhaustedHead_ == -1) break;
            if (runHead_ == -1) {
                line = 100; // a new cycle: every exhausted task gets a fresh allowance
                // Refilling waits until the ring is empty, so low priorities get their share
                // before others go again. If a normal and a low task use exactly what they get of
                // a 32 ms quantum, they take 16 and 8 ms, and the last 8 ms open a new cycle.
                moveAllToRunList(exhaustedHead_);
            }
            line = 200;
            const int32_t current = runHead_;
            // Read before the step, which may take the current slot off the ring and clear its
            // links.
            const int32_t next = slot(current).nextSlot;
            // A high-priority task alone has an allowance of 32000 but gets 16000 at a time; after
            // the first slice 16000 are left, so it stays on the ring for a second.
            const int32_t slice = std::min({MaxSliceMicrosecs, slot(current).remainingMicrosecs, budgetMicrosecs_});
            line = 300;
            std::shared_ptr<TaskContext> context = slot(current).context;
            const bool usedUp = context->run(slice);
            line = 310;
            // The step may have freed the slot, and another task may already have it, so the
            // context is compared as well as the list.
            const bool stillRunnable = slot(current).context == context && slot(current).list == ListId::Run;
            if (stillRunnable && context->ended()) {
                // A task that ended without the scheduler hearing of it charges nothing: running it again
                // would spin for ever.
                releaseEndedTask(current);
            } else if (usedUp && stillRunnable && slot(current).remainingMicrosecs <= 0) {
                line = 325;
                removeFromRunList(current);
                line = 350;
                addToExhaustedList(current);
            }
            // The task remembered as next may have left the run list during the step.
            if (runHead_ != -1 && slot(next).list == ListId::Run) runHead_ = next;
        }
        line = 400;
        // The timer is started directly because scheduling_ is still set and kick() would do
        // nothing.
        if (workLeft() && !retired_) mTimer->StartTimer();
    } catch (const platform::Error& e) {
        throw platform::Error(e.number(), failPath("Tasks.TaskManager::schedule.", line, e.source()), e.description());
    }
    scheduling_ = false;
}

void TaskManager::mSuspendTimer_TimerExpired() {
    auto self = shared_from_this();
    int line = 100;
    try {
        int32_t predecessor = -1;
        for (int32_t s = suspendedHead_; s != -1;) {
            const int32_t following = slot(s).nextSlot;
            // Sleepers are looked at only when the 100 ms timer fires, so a sleep of 30 ms can
            // last until a tick some 100 ms later.
            if (slot(s).sleepTimer->ElapsedTimeMicroseconds() / 1000.0f >= static_cast<float>(slot(s).sleepMillisecs)) {
                removeFromSuspendedList(s, predecessor);
                addToRunList(s);
            } else {
                // Only a slot that stays becomes the predecessor; after a removal the earlier one
                // still precedes the next.
                predecessor = s;
            }
            s = following;
        }
        // taskYielded starts the timer again with the next sleeper.
        if (suspendedHead_ == -1) mSuspendTimer->StopTimer();
        line = 200;
        kick();
    } catch (const platform::Error& e) {
        throw platform::Error(e.number(), failPath("Tasks.TaskManager::mSuspendTimer_TimerExpired.", line, e.source()),
                              e.description());
    }
}

} // namespace tasks
