// The event loop of the user-interface thread: posted calls, the system timer service, the clocks and
// the factory of socket back ends. One loop per thread, reached as EventLoop::current(); a concrete loop
// (ManualLoop for tests, QtLoop for programs) makes itself current for its thread when it is constructed
// and stops being current when it is destroyed.
//
// Every callback (posted call, timer expiry, socket event) runs on the loop's thread. Whatever a callback
// throws is caught by the loop and written to the log sink; it never leaves the loop.
//
// Whatever keeps a loop for later (a socket, the timer table, the scheduler) keeps its liveness() token
// with it and checks the token before each use: a loop may be destroyed first, and another made at the
// same address.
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
    // Queues fn as post() does, from any thread: the one member of a loop that another thread may call.
    // The caller stops posting before the loop is destroyed (a worker thread is joined first).
    virtual void postFromAnyThread(std::function<void()> fn) = 0;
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

    // Expires when the loop begins to be destroyed.
    std::weak_ptr<const void> liveness() const noexcept { return alive_; }

    // Runs fn, catching and logging whatever it throws; the loops call every callback through this.
    static void invokeGuarded(const std::function<void()>& fn, const char* what) noexcept;

protected:
    EventLoop(); // registers the loop as the thread's current one
    // Called first by a concrete loop's destructor: from here on the loop is neither current nor alive,
    // so that what its members' destruction runs no longer reaches it.
    void retire() noexcept;

private:
    std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
};

// The wall clock of the thread's loop as an automation date, or the system clock on a thread without a
// loop: the one "now" of every library, so that code on a test's virtual clock sees that clock.
Date currentTime();
// The loop's monotonic microsecond counter, or the system's steady clock on a thread without a loop.
int64_t monotonicMicros();

} // namespace platform
