// The event loop of unit tests: a virtual clock that only the test moves, timers that fire in expiry
// order as the clock passes them, and sockets whose peers the test scripts. Nothing sleeps and nothing
// depends on the machine's speed.
//
//     platform::ManualLoop loop;           // current for this thread until destroyed
//     loop.advance(250);                   // fires every timer due in the next 250 ms, in order
//
// A periodic timer fires once per period even when the clock jumps far ahead: the clock stops at each
// expiry, so the callback sees the time it was due. Posted calls run at doEvents() and runPending(), and
// during advance() before the clock moves, after each timer callback and at the end.
#pragma once
#include "platform/EventLoop.h"
#include "platform/TcpSocket.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class ScriptedPeer;
class ManualSocketBackend;

class ManualLoop : public EventLoop {
public:
    // The wall clock starts at `start` (an automation date in local time).
    explicit ManualLoop(Date start = 46023.0 /* 2026-01-01 00:00 */);
    ~ManualLoop() override;

    void post(std::function<void()> fn) override;
    // Calls posted from other threads wait in an inbox of their own and join the posted calls, in the
    // order they came, whenever posted calls run.
    void postFromAnyThread(std::function<void()> fn) override;
    void doEvents() override;

    uint32_t minimumPeriod() const override { return minPeriod_; }
    uint32_t maximumPeriod() const override { return maxPeriod_; }
    void setPeriods(uint32_t minimumMs, uint32_t maximumMs);
    TimerId setEvent(uint32_t delayMs, bool periodic, std::function<void()> callback) override;
    bool killEvent(TimerId id) override;

    Date now() const override;
    int64_t monotonicMicros() const override { return micros_; }

    // Moves the virtual clock forward, firing due timers in expiry order (ties in order of arming: a
    // periodic timer keeps its place from its setEvent), running posted calls after each one and at the
    // end. A negative amount raises 5.
    void advance(int64_t milliseconds);
    void advanceMicros(int64_t microseconds);
    // How often the wall clock (now) has been read, for the tests of paths that must read none.
    int64_t wallClockReads() const { return wallClockReads_; }
    // Sets the wall clock without moving the monotonic one and without firing timers.
    void setNow(Date wallTime);
    // Runs posted calls until none are left (those posted meanwhile included).
    void runPending();
    // Timers armed and not yet spent or killed.
    size_t pendingTimers() const { return timers_.size(); }

    std::unique_ptr<SocketBackend> createSocketBackend(SocketBackendEvents& events) override;

    // Scripted peers: a connect to host:port reaches the peer listening there when the loop next runs
    // (doEvents, advance, runPending); with no listener the connect fails with 10061. A host marked with
    // failHost fails every connect with that error (11001 for a host that is not found; 0 clears the
    // mark). listen() on an address already listened on returns the same peer.
    std::shared_ptr<ScriptedPeer> listen(const std::string& host, uint16_t port);
    void failHost(const std::string& host, int32_t error = sockerr::HostNotFound);

private:
    friend class ScriptedPeer;
    friend class ManualSocketBackend;
    struct Timer {
        TimerId id;
        int64_t dueMicros;
        uint32_t periodMs;
        bool periodic;
        uint64_t sequence;
        std::shared_ptr<std::function<void()>> callback; // shared: a callback may kill its own timer
    };
    bool fireNextDue(int64_t untilMicros);
    void runPosted(bool includeNew);

    uint32_t minPeriod_ = 1;
    uint32_t maxPeriod_ = 1000000;
    int64_t micros_ = 0;
    mutable int64_t wallClockReads_ = 0;
    Date wallBase_;
    int64_t wallBaseMicros_ = 0;
    TimerId nextTimerId_ = 1;
    uint64_t nextSequence_ = 0;
    std::vector<Timer> timers_;
    std::deque<std::function<void()>> posted_;
    std::mutex inboxMutex_;
    std::deque<std::function<void()>> inbox_;
    std::map<std::string, std::shared_ptr<ScriptedPeer>> peers_;
    std::map<std::string, int32_t> failedHosts_;
};

// The far end of scripted connections to one host and port. The test accepts or refuses connections,
// sends bytes to the client, reads what the client sent and drops the connection. The peer serves one
// client at a time: a new connection drops the one before (that client sees Closed). What the peer does
// reaches the client when the loop next runs; what the client sends is here at once.
class ScriptedPeer {
public:
    // Whether connects are accepted (the default) or refused with an error number.
    void acceptConnections(bool accept, int32_t refuseError = sockerr::ConnectionRefused);
    bool connected() const;
    size_t connections() const { return connections_; }
    // Bytes that the client sent and the peer has not taken yet.
    std::string takeReceived();
    // Delivers bytes to the client: posted, so they arrive at the loop's next doEvents/advance.
    // Raises 10057 when no client is connected.
    void send(std::string_view bytes);
    // Closes the connection from the peer's side: the client sees Closed. Nothing when not connected.
    void drop();
    // Fails the connection with an error number (10054 reset, 10053 aborted ...): the client sees Error.
    void fail(int32_t error);

private:
    friend class ManualLoop;
    friend class ManualSocketBackend;
    ScriptedPeer() = default;
    void dropClient(int32_t error); // 0: the client sees Closed
    bool accept_ = true;
    int32_t refuseError_ = sockerr::ConnectionRefused;
    size_t connections_ = 0;
    std::string received_;
    ManualSocketBackend* client_ = nullptr;
};

} // namespace platform
