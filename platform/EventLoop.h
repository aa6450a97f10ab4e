// The event loop of the user-interface thread: posted calls, the system timer service, the clocks and
// the factory of socket back ends. One loop per thread, reached as EventLoop::current(); a concrete loop
// (ManualLoop for tests, QtLoop for programs) makes itself current for its thread when it is constructed
// and stops being current when it is destroyed.
//
// Every callback (posted call, timer expiry, socket event) runs on the loop's thread. Whatever a callback
// throws is caught by the loop and written to the log sink; it never leaves the loop.
#pragma once
#include "platform/Date.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class SocketBackend;
class SocketBackendEvents;

class EventLoop {
public:
    using TimerId = uint32_t; // 0 is never a valid id

    virtual ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // The loop of the calling thread; throws platform::Error 91 when there is none.
    static EventLoop& current();
    static EventLoop* currentOrNull() noexcept;

    // Queues fn to run on the loop's thread after the calls queued before it.
    virtual void post(std::function<void()> fn) = 0;
    // Runs what is pending now (posted calls, due timers, socket events) once, without waiting.
    virtual void doEvents() = 0;

    // The system timer service. Periods are in milliseconds; a delay outside
    // [minimumPeriod, maximumPeriod] is refused with 0. A one-shot event is spent when it fires; a
    // periodic one fires every delayMs until killed. killEvent returns false for an unknown or spent id.
    virtual uint32_t minimumPeriod() const = 0;
    virtual uint32_t maximumPeriod() const = 0;
    virtual TimerId setEvent(uint32_t delayMs, bool periodic, std::function<void()> callback) = 0;
    virtual bool killEvent(TimerId id) = 0;

    // The wall clock as an automation date in the machine's zone, with a sub-second part.
    virtual Date now() const = 0;
    // A monotonic counter in microseconds, from an arbitrary origin.
    virtual int64_t monotonicMicros() const = 0;

    // Makes the back end of a client socket; events reaches the socket on the loop's thread.
    virtual std::unique_ptr<SocketBackend> createSocketBackend(SocketBackendEvents& events) = 0;

    // Runs fn, catching and logging whatever it throws; the loops call every callback through this.
    static void invokeGuarded(const std::function<void()>& fn, const char* what) noexcept;

protected:
    EventLoop(); // registers the loop as the thread's current one
};

} // namespace platform
