// The event loop of unit tests: a virtual clock that only the test moves, timers that fire in expiry
// order as the clock passes them, and sockets whose peers the test scripts. Nothing sleeps and nothing
// depends on the machine's speed.
//
//     platform::ManualLoop loop;           // current for this thread until destroyed
//     loop.advance(250);                   // fires every timer due in the next 250 ms, in order
//
// A periodic timer fires once per period even when the clock jumps far ahead. Posted calls run at
// doEvents(), and after each timer callback during advance().
#pragma once
#include "platform/EventLoop.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class ScriptedPeer;

class ManualLoop : public EventLoop {
public:
    // The wall clock starts at `start` (an automation date in local time).
    explicit ManualLoop(Date start = 46023.0 /* 2026-01-01 00:00 */);
    ~ManualLoop() override;

    void post(std::function<void()> fn) override;
    void doEvents() override;

    uint32_t minimumPeriod() const override { return minPeriod_; }
    uint32_t maximumPeriod() const override { return maxPeriod_; }
    void setPeriods(uint32_t minimumMs, uint32_t maximumMs);
    TimerId setEvent(uint32_t delayMs, bool periodic, std::function<void()> callback) override;
    bool killEvent(TimerId id) override;

    Date now() const override;
    int64_t monotonicMicros() const override { return micros_; }

    // Moves the virtual clock forward, firing due timers in expiry order (ties in order of arming),
    // running posted calls after each one and at the end.
    void advance(int64_t milliseconds);
    void advanceMicros(int64_t microseconds);
    // Sets the wall clock without moving the monotonic one and without firing timers.
    void setNow(Date wallTime);
    // Runs posted calls until none are left (those posted meanwhile included).
    void runPending();
    size_t pendingTimers() const;

    std::unique_ptr<SocketBackend> createSocketBackend(SocketBackendEvents& events) override;

    // Scripted peers: a connect to host:port reaches the peer listening there; with no listener the
    // connect fails with 10061 (or 11001 for a host registered as unknown with failHost).
    std::shared_ptr<ScriptedPeer> listen(const std::string& host, uint16_t port);
    void failHost(const std::string& host, int32_t error);

private:
    friend class ScriptedPeer;
    friend class ManualSocketBackend;
    struct Timer {
        TimerId id;
        int64_t dueMicros;
        uint32_t periodMs;
        bool periodic;
        uint64_t sequence;
        std::function<void()> callback;
    };
    bool fireNextDue(int64_t untilMicros);

    uint32_t minPeriod_ = 1;
    uint32_t maxPeriod_ = 1000000;
    int64_t micros_ = 0;
    Date wallBase_;
    int64_t wallBaseMicros_ = 0;
    TimerId nextTimerId_ = 1;
    uint64_t nextSequence_ = 0;
    std::vector<Timer> timers_;
    std::deque<std::function<void()>> posted_;
    std::map<std::string, std::shared_ptr<ScriptedPeer>> peers_;
    std::map<std::string, int32_t> failedHosts_;
};

// The far end of scripted connections to one host and port. The test accepts or refuses the next
// connection, sends bytes to the client, reads what the client sent and drops the connection.
class ScriptedPeer {
public:
    // Whether connects are accepted (the default) or refused with an error number.
    void acceptConnections(bool accept, int32_t refuseError = 10061);
    bool connected() const;
    size_t connections() const { return connections_; }
    // Bytes that the client sent and the peer has not taken yet.
    std::string takeReceived();
    // Delivers bytes to the client: posted, so they arrive at the loop's next doEvents/advance.
    void send(std::string_view bytes);
    // Closes the connection from the peer's side: the client sees Closed.
    void drop();
    // Fails the connection with an error number: the client sees Error.
    void fail(int32_t error);

private:
    friend class ManualLoop;
    friend class ManualSocketBackend;
    explicit ScriptedPeer(ManualLoop& loop) : loop_(loop) {}
    ManualLoop& loop_;
    bool accept_ = true;
    int32_t refuseError_ = 10061;
    size_t connections_ = 0;
    std::string received_;
    class ManualSocketBackend* client_ = nullptr;
};

} // namespace platform
