#include "runtime/TimerTable.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/EventLoop.h"
#include "platform/Log.h"
#include "platform/PerThread.h"
#include "runtime/IntervalTimer.h"

#include <algorithm>
#include <string>

namespace chronel {

namespace {

constexpr int32_t TableGrowth = 10;
constexpr const char* EventLogSource = "Chronel.APIModule";

const platform::PerThread<TimerTable> tTables(platform::ThreadServiceRank::Timers, &TimerTable::retire);

// A system timer of this entry may still be set on its loop.
bool loopAlive(const std::weak_ptr<const void>& token) {
    return !token.expired();
}

} // namespace

std::shared_ptr<TimerTable> TimerTable::current() {
    return tTables.get([] { return std::make_shared<TimerTable>(platform::Passkey<TimerTable>()); });
}

void TimerTable::reset() {
    tTables.reset();
}

void TimerTable::release(Entry& e, std::vector<std::shared_ptr<IntervalTimer>>& released) {
    if (e.timer) {
        e.timer->timerNumber_ = 0;
        e.timer->state_ = TimerStopped;
        e.timer->firstExpiryPending_ = false;
        released.push_back(std::move(e.timer));
    }
    e = Entry{};
}

void TimerTable::clear() {
    // Kill what the loops still alive hold for us; a loop that has gone took its timers with it.
    std::vector<std::shared_ptr<IntervalTimer>> released;
    for (auto& e : entries_) {
        if (e.timerId != 0 && loopAlive(e.loopAlive)) e.loop->killEvent(e.timerId);
        release(e, released);
    }
    entries_.clear();
    highest_ = 0;
    released.clear(); // timers go last: their destructors find no entry
}

void TimerTable::freeEntriesOfGoneLoops() {
    std::vector<std::shared_ptr<IntervalTimer>> released;
    for (auto& e : entries_) {
        if (e.timer && e.loop && !loopAlive(e.loopAlive)) release(e, released);
    }
    released.clear();
}

void TimerTable::InitTimers() {
    platform::EventLoop& loop = platform::EventLoop::current();
    if (resolution_ != 0 && loop_ == &loop && loopAlive(loopAlive_)) return;
    // The first arming, or the first on a loop made since: read that loop's periods, and let the timers
    // of a loop that has gone say that they will not fire.
    freeEntriesOfGoneLoops();
    const uint32_t shortest = loop.minimumPeriod();
    const uint32_t longest = loop.maximumPeriod();
    resolution_ = std::max<uint32_t>(shortest, 1);
    if (resolution_ > longest) resolution_ = longest;
    maxPeriod_ = longest;
    loop_ = &loop;
    loopAlive_ = loop.liveness();
}

uint32_t TimerTable::setEvent(int32_t entryNumber, uint32_t periodMillisecs, bool periodic) {
    std::weak_ptr<TimerTable> weak = weak_from_this();
    Entry& e = entries_[static_cast<size_t>(entryNumber - 1)];
    const uint64_t generation = e.generation;
    if (!e.loop) {
        e.loop = loop_;
        e.loopAlive = loopAlive_;
    }
    if (!loopAlive(e.loopAlive)) return 0;
    platform::EventLoop* loop = e.loop;
    // The system timer's callback does one post and nothing else; the expiry is handled by the posted call.
    return loop->setEvent(periodMillisecs, periodic, [weak, entryNumber, generation, loop] {
        loop->post([weak, entryNumber, generation] {
            if (auto table = weak.lock()) {
                platform::EventLoop::invokeGuarded([&] { table->WindowProc(entryNumber, generation); },
                                                   "Chronel.APIModule:WindowProc");
            }
        });
    });
}

int32_t TimerTable::BeginTimer(int32_t delayMillisecs, bool periodic, const std::shared_ptr<IntervalTimer>& timer) {
    InitTimers();

    if (entries_.empty()) entries_.resize(TableGrowth);
    int32_t n = 0;
    if (highest_ == size()) {
        for (int32_t i = 1; i <= size(); ++i) {
            if (entries_[static_cast<size_t>(i - 1)].timerId == 0) {
                n = i;
                break;
            }
        }
        if (n == 0) {
            entries_.resize(entries_.size() + TableGrowth);
            n = ++highest_;
        }
    } else {
        n = ++highest_;
    }

    Entry& e = entries_[static_cast<size_t>(n - 1)];
    e.timer = timer;
    e.periodic = periodic;
    e.delayMillisecs = delayMillisecs;
    e.fired = false;
    e.generation = nextGeneration_++;
    uint32_t firstPeriod = 0;
    if (delayMillisecs > 0 && static_cast<uint32_t>(delayMillisecs) > maxPeriod_) {
        e.remainingMillisecs = delayMillisecs - static_cast<int32_t>(maxPeriod_);
        firstPeriod = maxPeriod_;
    } else {
        e.remainingMillisecs = 0;
        firstPeriod = delayMillisecs > 0 ? static_cast<uint32_t>(delayMillisecs) : 0;
    }

    const uint32_t id = setEvent(n, firstPeriod, e.remainingMillisecs == 0 && periodic);
    Entry& armed = entries_[static_cast<size_t>(n - 1)];
    if (id == 0) {
        armed = Entry{};
        throw platform::Error(platform::errors::CreateFailed, "Chronel.APIModule:BeginTimer", "Failed to create timer");
    }
    armed.timerId = id;
    armed.systemPeriodic = armed.remainingMillisecs == 0 && periodic;
    return n;
}

void TimerTable::EndTimer(int32_t entryNumber) {
    if (entryNumber < 1 || entryNumber > size()) return;
    Entry& e = entries_[static_cast<size_t>(entryNumber - 1)];
    if (!e.timer) return;
    if ((e.periodic || !e.fired) && e.timerId != 0 && loopAlive(e.loopAlive)) {
        // A one-shot system timer that has gone off is no longer there to kill, and that is no failure:
        // its expiry, still on its way, finds the entry freed and is dropped. Only a system timer that
        // would go off again is left running by a failed kill.
        if (!e.loop->killEvent(e.timerId) && e.systemPeriodic) {
            platform::log(platform::LogLevel::Error, EventLogSource,
                          "Failed to kill timer: id=" + std::to_string(e.timerId));
        }
    }
    std::shared_ptr<IntervalTimer> released = std::move(e.timer);
    e = Entry{};
    released.reset();
}

void TimerTable::rearmOneShot(int32_t entryNumber, uint32_t periodMillisecs) {
    const uint32_t id = setEvent(entryNumber, periodMillisecs, false);
    if (id != 0) {
        entries_[static_cast<size_t>(entryNumber - 1)].timerId = id;
        entries_[static_cast<size_t>(entryNumber - 1)].systemPeriodic = false;
        return;
    }
    // An entry whose chain is broken would hold its timer for ever while looking free; stop the timer
    // instead, so that it says it will not fire again.
    platform::log(platform::LogLevel::Error, EventLogSource, "Failed to create timer");
    Entry& e = entries_[static_cast<size_t>(entryNumber - 1)];
    e.timerId = 0;
    std::shared_ptr<IntervalTimer> timer = e.timer;
    timer->StopTimer();
}

void TimerTable::WindowProc(int32_t entryNumber, uint64_t generation) {
    if (entryNumber < 1 || entryNumber > size()) return;
    Entry& e = entries_[static_cast<size_t>(entryNumber - 1)];
    if (!e.timer || e.generation != generation) return; // freed, or taken again since this was posted

    if (e.remainingMillisecs > 0) {
        uint32_t piece = 0;
        if (static_cast<uint32_t>(e.remainingMillisecs) > maxPeriod_) {
            e.remainingMillisecs -= static_cast<int32_t>(maxPeriod_);
            piece = maxPeriod_;
        } else {
            piece = static_cast<uint32_t>(e.remainingMillisecs);
            e.remainingMillisecs = 0;
        }
        rearmOneShot(entryNumber, piece);
        return;
    }

    std::shared_ptr<IntervalTimer> timer = e.timer; // survives the listeners
    if (e.periodic && static_cast<uint32_t>(e.delayMillisecs) > maxPeriod_) {
        e.remainingMillisecs = e.delayMillisecs - static_cast<int32_t>(maxPeriod_);
        rearmOneShot(entryNumber, maxPeriod_);
    } else {
        e.fired = true;
        e.remainingMillisecs = 0;
    }
    timer->fire();
}

} // namespace chronel
