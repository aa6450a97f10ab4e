// The timer engine: the table of armed interval timers on the event loop's timer service. One table per
// thread, made at the first arming; it holds every armed timer by a counted reference. A system timer's
// callback only posts the entry number (and the arming's generation) to the loop; the posted call serves
// long delays as chains of one-shots and fires the owning timer. Library-only.
//
// Each entry remembers the loop it was armed on, with that loop's liveness token: a timer stopped after
// its loop has gone kills nothing, and a timer armed while another loop is current goes on that loop.
// Entries of a loop that has gone are freed (their timers stopped) at the next arming; a program that
// returns from main with timers armed ends cleanly.
#pragma once
#include "platform/Passkey.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {
class EventLoop;
}

namespace chronel {

class IntervalTimer;

class TimerTable : public std::enable_shared_from_this<TimerTable> {
public:
    // The calling thread's table, made when first asked for.
    static std::shared_ptr<TimerTable> current();
    // Drops the thread's table and every timer it holds, killing their system timers on the loops that
    // are still alive. For tests, between two loops.
    static void reset();
    // What a reset (or the thread's end) does to the table it takes away.
    static void retire(TimerTable& table) { table.clear(); }

    explicit TimerTable(platform::Passkey<TimerTable>) {}
    TimerTable(const TimerTable&) = delete;
    TimerTable& operator=(const TimerTable&) = delete;

    // Takes an entry, arms a system timer for it and returns its number (from 1); raises 0x80040407 when the
    // timer cannot be armed, leaving the entry free.
    int32_t BeginTimer(int32_t delayMillisecs, bool periodic, const std::shared_ptr<IntervalTimer>& timer);
    // Kills the entry's system timer when it may still go off and frees the entry.
    void EndTimer(int32_t entryNumber);

    // For tests: the table's size (0 before the first arming) and the highest number handed out.
    int32_t size() const { return static_cast<int32_t>(entries_.size()); }
    int32_t highestNumber() const { return highest_; }
    uint32_t maxPeriod() const { return maxPeriod_; }
    uint64_t generationOf(int32_t entryNumber) const {
        return entries_.at(static_cast<size_t>(entryNumber - 1)).generation;
    }

    // What a system timer posts: entry n's expiry for the arming of the given generation. An expiry of an
    // arming that has since been freed (and perhaps taken again) is dropped.
    void WindowProc(int32_t entryNumber, uint64_t generation);

private:
    struct Entry {
        uint32_t timerId = 0;                // 0: entry free
        platform::EventLoop* loop = nullptr; // where timerId lives, valid while loopAlive has not expired
        std::weak_ptr<const void> loopAlive;
        std::shared_ptr<IntervalTimer> timer;
        bool periodic = false;
        bool systemPeriodic = false; // the system timer armed last goes off again by itself
        bool fired = false;
        int32_t delayMillisecs = 0;
        int32_t remainingMillisecs = 0;
        uint64_t generation = 0; // tells a stale expiry of an earlier owner from the current one's
    };

    void InitTimers();
    uint32_t setEvent(int32_t entryNumber, uint32_t periodMillisecs, bool periodic);
    void rearmOneShot(int32_t entryNumber, uint32_t periodMillisecs);
    void clear();
    void freeEntriesOfGoneLoops();
    static void release(Entry& e, std::vector<std::shared_ptr<IntervalTimer>>& released);

    std::vector<Entry> entries_; // entry n at entries_[n - 1]
    int32_t highest_ = 0;
    uint32_t resolution_ = 0;
    uint32_t maxPeriod_ = 0;
    uint64_t nextGeneration_ = 1;
    platform::EventLoop* loop_ = nullptr; // the loop the periods were read from
    std::weak_ptr<const void> loopAlive_;
};

} // namespace chronel
