// The event loop of programs: the Qt event loop of the thread's QCoreApplication or QApplication,
// with precise QTimers for the timer service and QTcpSocket behind client sockets. Construct it after
// the application object (it raises 91 otherwise), on the application's thread; run the application's
// exec() as usual. Timers are precise QTimers with periods from 1 ms to 1,000,000 ms.
// This header includes no Qt header; only the back end's sources do.
#pragma once
#include "platform/EventLoop.h"

#include <memory>

namespace platform {

class QtLoop : public EventLoop {
public:
    QtLoop();
    ~QtLoop() override;

    void post(std::function<void()> fn) override;
    // A queued call to an object of the loop's thread, which Qt delivers safely from any thread.
    void postFromAnyThread(std::function<void()> fn) override;
    void doEvents() override;

    uint32_t minimumPeriod() const override;
    uint32_t maximumPeriod() const override;
    TimerId setEvent(uint32_t delayMs, bool periodic, std::function<void()> callback) override;
    bool killEvent(TimerId id) override;

    Date now() const override;
    int64_t monotonicMicros() const override;

    std::unique_ptr<SocketBackend> createSocketBackend(SocketBackendEvents& events) override;

    // Runs the Qt loop until quit() or until timeoutMs have passed (for tests and short examples);
    // true when quit() ended it. A quit() made while no loop runs ends the next runFor at once.
    bool runFor(int timeoutMs);
    // Ends the innermost runFor, or else the application's exec().
    void quit();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
