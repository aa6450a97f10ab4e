#include "platform/EventLoop.h"

#include "platform/Error.h"
#include "platform/Log.h"

#include <chrono>
#include <exception>
#include <vector>

namespace platform {

namespace {
// The loops alive on this thread, oldest first; the newest is current. A test may make a second loop
// while one exists, and the loops need not go in the reverse order of their making.
thread_local std::vector<EventLoop*> loops;
} // namespace

EventLoop::EventLoop() {
    loops.push_back(this);
}

EventLoop::~EventLoop() {
    retire();
}

void EventLoop::retire() noexcept {
    std::erase(loops, this);
    alive_.reset();
}

Date currentTime() {
    if (EventLoop* loop = EventLoop::currentOrNull()) return loop->now();
    return Now();
}

int64_t monotonicMicros() {
    if (EventLoop* loop = EventLoop::currentOrNull()) return loop->monotonicMicros();
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

EventLoop& EventLoop::current() {
    if (loops.empty()) throw Error(vberr::ObjectNotSet, "platform.EventLoop:current", "No event loop on this thread");
    return *loops.back();
}

EventLoop* EventLoop::currentOrNull() noexcept {
    return loops.empty() ? nullptr : loops.back();
}

void EventLoop::invokeGuarded(const std::function<void()>& fn, const char* what) noexcept {
    // Writing the entry may itself fail (a test's sink, memory); nothing may escape the loop either way.
    auto report = [what](const char* message) noexcept {
        try {
            log(LogLevel::Error, what, message);
        } catch (...) {
        }
    };
    try {
        fn();
    } catch (const std::exception& e) {
        report(e.what());
    } catch (...) {
        report("unknown exception");
    }
}

} // namespace platform
