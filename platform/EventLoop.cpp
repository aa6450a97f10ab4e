#include "platform/EventLoop.h"

#include "platform/Error.h"
#include "platform/Log.h"

#include <exception>

namespace platform {

namespace {
thread_local EventLoop* currentLoop = nullptr;
thread_local EventLoop* previousLoops[8] = {};
thread_local int depth = 0;
} // namespace

EventLoop::EventLoop() {
    // A test may construct a loop while another exists; the newest is current until it goes.
    if (depth < 8) previousLoops[depth] = currentLoop;
    ++depth;
    currentLoop = this;
}

EventLoop::~EventLoop() {
    if (currentLoop == this) {
        --depth;
        currentLoop = depth >= 0 && depth < 8 ? previousLoops[depth] : nullptr;
    }
}

EventLoop& EventLoop::current() {
    if (!currentLoop) throw Error(vberr::ObjectNotSet, "platform.EventLoop:current", "No event loop on this thread");
    return *currentLoop;
}

EventLoop* EventLoop::currentOrNull() noexcept { return currentLoop; }

void EventLoop::invokeGuarded(const std::function<void()>& fn, const char* what) noexcept {
    try {
        fn();
    } catch (const Error& e) {
        log(LogLevel::Error, what, e.what());
    } catch (const std::exception& e) {
        log(LogLevel::Error, what, e.what());
    } catch (...) {
        log(LogLevel::Error, what, "unknown exception");
    }
}

} // namespace platform
