/*
 * Checks an event loop whose clock moves only when told to, and the scripted sockets that run on
 * it. Timers, posted calls and socket events wait until the test turns the loop with advance,
 * doEvents or runPending, so the order and time of each callback are exact. The first fixture logs
 * callbacks as "name@ms". The second connects a TcpSocket to a ScriptedPeer and logs the socket's
 * signals as text. Both then compare the whole log with the expected sequence.
 */
#include "platform/ManualLoop.h"

#include "platform/Error.h"
#include "platform/Log.h"
#include "platform/TcpSocket.h"
#include "testing/LogCapture.h"
#include "testing/WaitUntil.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::ManualLoop;

class ManualLoopTest : public ::testing::Test {
protected:
    // Arms a timer that records "name@ms" each time it fires.
    platform::EventLoop::TimerId arm(const std::string& name, uint32_t delayMs, bool periodic = false) {
        // Returns the loop's timer id, which is 0 if the loop refuses the delay. The name is
        // captured by value because the timer fires after this call has returned.
        return loop.setEvent(delayMs, periodic, [this, name] { record(name); });
    }
    void record(const std::string& name) {
        // Whole milliseconds of virtual time: 25000 microseconds are logged as "@25".
        calls.push_back(name + "@" + std::to_string(loop.monotonicMicros() / 1000));
    }

    ManualLoop loop;
    testsupport::LogCapture log;
    std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

TEST_F(ManualLoopTest, CallsPostedFromOtherThreadsRunOnTheLoopsThreadInTheirOrder) {
    const auto here = std::this_thread::get_id();
    // Needs no lock: the posted calls that write to it are meant to run on the loop's thread, and
    // the test reads it from that same thread.
    std::vector<int> seen;
    bool onLoopThread = true;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 250; ++i)
                loop.postFromAnyThread([&, t, i] {
                    onLoopThread = onLoopThread && std::this_thread::get_id() == here;
                    // Packs thread and index into one number: 3007 is call 7 of thread 3. The loop
                    // at the end takes it apart again with / and %.
                    seen.push_back(t * 1000 + i);
                });
        });
    for (auto& th : threads)
        th.join();
    EXPECT_TRUE(seen.empty()) << "nothing runs until the loop runs";
    // 4 threads times 250 calls. ASSERT, since the order check below makes sense only with all of
    // them there.
    ASSERT_TRUE(testsupport::waitUntil(loop, [&] { return seen.size() == 1000; }));
    EXPECT_TRUE(onLoopThread);
    // Each thread's calls keep their order among themselves.
    std::vector<int> last(4, -1);
    for (int v : seen) {
        // Calls of different threads may mix freely, but within one thread the index must rise.
        // Starting from -1 lets index 0 pass.
        EXPECT_GT(v % 1000, last[size_t(v / 1000)]);
        last[size_t(v / 1000)] = v % 1000;
    }
}

TEST_F(ManualLoopTest, WaitUntilGivesUpAfterItsTimeout) {
    // A condition that stays false ends the wait with false instead of hanging the test.
    EXPECT_FALSE(testsupport::waitUntil(
        loop, [] { return false; }, std::chrono::milliseconds(20)));
}

TEST_F(ManualLoopTest, TimersFireInExpiryOrderAndTiesInArmingOrder) {
    arm("c", 30);
    arm("a", 10);
    arm("b1", 20);
    arm("b2", 20);
    // Stops between two expiries: the timers at 10 and 20 fire, "c" stays armed, and the clock
    // stands at 25, not at the last timer that fired.
    loop.advance(25);
    EXPECT_EQ(calls, (Calls{"a@10", "b1@20", "b2@20"}));
    EXPECT_EQ(loop.monotonicMicros(), 25000);
    loop.advance(5);
    EXPECT_EQ(calls.back(), "c@30");
    EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST_F(ManualLoopTest, PeriodicTimerFiresOncePerPeriodWhenTheClockJumps) {
    struct Case {
        uint32_t period;
        int64_t jump;
        size_t fires;
    } cases[] = {{20, 1000, 50}, {7, 100, 14}, {1000, 999, 0}, {1, 5, 5}, {30, 30, 1}};
    for (const auto& c : cases) {
        ManualLoop local;
        std::vector<int64_t> at;
        const auto id = local.setEvent(c.period, true, [&] { at.push_back(local.monotonicMicros()); });
        local.advance(c.jump);
        ASSERT_EQ(at.size(), c.fires) << "period " << c.period << " jump " << c.jump;
        // Each callback must see its own expiry on the clock, not the end of the jump: with period
        // 7 the times are 7000, 14000 and so on up to 98000 microseconds.
        for (size_t i = 0; i < at.size(); ++i)
            EXPECT_EQ(at[i], int64_t(i + 1) * c.period * 1000);
        // A periodic timer stays armed after firing, so it can still be killed, unlike a spent
        // one-shot.
        EXPECT_TRUE(local.killEvent(id));
    }
}

TEST_F(ManualLoopTest, PeriodicTimersInterleaveAndKeepTheirArmingOrder) {
    arm("p10", 10, true);
    arm("p25", 25, true);
    loop.advance(50);
    // The tie at 50 goes to p10, which was armed first. Ordering by the latest renewal would put
    // p25 ahead, since it was renewed at 25 and p10 at 40.
    EXPECT_EQ(calls, (Calls{"p10@10", "p10@20", "p25@25", "p10@30", "p10@40", "p10@50", "p25@50"}));
}

TEST_F(ManualLoopTest, OneShotIsSpentWhenItFires) {
    const auto id = arm("once", 10);
    EXPECT_NE(id, 0u);
    loop.advance(100);
    EXPECT_EQ(calls, (Calls{"once@10"}));
    EXPECT_FALSE(loop.killEvent(id));
}

TEST_F(ManualLoopTest, KillEventStopsATimerEvenFromACallback) {
    // Declared before the timer is armed, because the callback reads the id through a reference
    // and setEvent returns it only afterwards.
    platform::EventLoop::TimerId self = 0;
    platform::EventLoop::TimerId other = arm("other", 20);
    self = loop.setEvent(10, true, [&] {
        record("self");
        if (loop.monotonicMicros() == 20000) {
            EXPECT_FALSE(loop.killEvent(other)); // due at the same time, armed earlier: already spent
            EXPECT_TRUE(loop.killEvent(self));
        }
    });
    arm("later", 20); // due with self at 20, armed after it
    const auto killed = arm("killed", 15);
    EXPECT_TRUE(loop.killEvent(killed));
    EXPECT_FALSE(loop.killEvent(killed));
    // 0 is what a refused setEvent returns, so it never names a timer.
    EXPECT_FALSE(loop.killEvent(0));
    loop.advance(100);
    EXPECT_EQ(calls, (Calls{"self@10", "other@20", "self@20", "later@20"}));
}

TEST_F(ManualLoopTest, CallbackKillingATimerDueAtTheSameTimeStopsIt) {
    platform::EventLoop::TimerId second = 0;
    // Both timers are due at 10. The kill must still take effect, so the loop cannot work through
    // a batch fixed before the first callback.
    loop.setEvent(10, false, [&] { EXPECT_TRUE(loop.killEvent(second)); });
    second = arm("second", 10);
    loop.advance(10);
    EXPECT_TRUE(calls.empty());
}

TEST_F(ManualLoopTest, TimerArmedByACallbackFiresInTheSameAdvance) {
    loop.setEvent(10, false, [&] {
        record("first");
        // The delay counts from the virtual time of the callback, so 10 + 10 gives 20 and falls
        // within the same advance.
        arm("rearmed", 10);
    });
    loop.advance(100);
    EXPECT_EQ(calls, (Calls{"first@10", "rearmed@20"}));
}

TEST_F(ManualLoopTest, DelaysOutsideThePeriodsAreRefused) {
    EXPECT_EQ(loop.minimumPeriod(), 1u);
    EXPECT_EQ(loop.maximumPeriod(), 1000000u);
    loop.setPeriods(5, 100);
    EXPECT_EQ(loop.minimumPeriod(), 5u);
    EXPECT_EQ(loop.maximumPeriod(), 100u);
    // Both bounds are inclusive: 4 and 101 are refused with id 0, while 5 and 100 are accepted
    // below.
    EXPECT_EQ(arm("x", 4), 0u);
    EXPECT_EQ(arm("x", 101), 0u);
    EXPECT_EQ(loop.setEvent(5, false, nullptr), 0u);
    EXPECT_NE(arm("x", 5), 0u);
    EXPECT_NE(arm("x", 100), 0u);
    // Counts the two accepted timers, so refused ones leave nothing behind.
    EXPECT_EQ(loop.pendingTimers(), 2u);
    EXPECT_THROW(loop.setPeriods(10, 9), platform::Error);
}

TEST_F(ManualLoopTest, ZeroDelayOneShotFiresAtDoEvents) {
    // A minimum of 0 has to be allowed first, since the default minimum of 1 would refuse the
    // delay.
    loop.setPeriods(0, 100);
    EXPECT_EQ(arm("p", 0, true), 0u); // would fire for ever
    arm("now", 0);
    // Fires what is already due without moving the clock, hence "now@0".
    loop.doEvents();
    EXPECT_EQ(calls, (Calls{"now@0"}));
}

TEST_F(ManualLoopTest, ExceptionsFromCallbacksGoToTheLog) {
    loop.setEvent(10, false, [] { throw platform::Error(5, "lib.Class:proc", "Invalid procedure call or argument"); });
    loop.post([] { throw std::runtime_error("posted failure"); });
    loop.post([] { throw 42; });
    arm("after", 20);
    EXPECT_NO_THROW(loop.advance(30));
    EXPECT_EQ(calls, (Calls{"after@20"}));
    // The posted calls ran before the clock moved, so their two entries precede the timer's. A
    // thrown int carries no message and is logged as an unknown exception.
    ASSERT_EQ(log.entries().size(), 3u);
    EXPECT_EQ(log.entries()[0].level, platform::LogLevel::Error);
    EXPECT_EQ(log.entries()[0].source, "platform.ManualLoop:post");
    EXPECT_EQ(log.entries()[0].message, "posted failure");
    EXPECT_EQ(log.entries()[1].message, "unknown exception");
    EXPECT_EQ(log.entries()[2].source, "platform.ManualLoop:timer");
    EXPECT_EQ(log.entries()[2].message, "Error 5 in lib.Class:proc: Invalid procedure call or argument");
}

TEST_F(ManualLoopTest, PostedCallsRunInOrderAfterEachTimerCallback) {
    loop.post([&] { calls.push_back("posted-before"); });
    loop.setEvent(10, false, [&] {
        record("t1");
        loop.post([&] { record("from-t1"); });
    });
    arm("t2", 10);
    loop.advance(10);
    // "from-t1" comes before "t2" although both timers are due at 10: the loop empties the posted
    // calls between two timer callbacks.
    EXPECT_EQ(calls, (Calls{"posted-before", "t1@10", "from-t1@10", "t2@10"}));
}

TEST_F(ManualLoopTest, DoEventsRunsOnlyWhatWasPendingWhileRunPendingDrains) {
    loop.post([&] {
        calls.push_back("a");
        loop.post([&] { calls.push_back("b"); });
    });
    // Takes just the calls queued at its start, so "b", posted while "a" runs, waits for the next
    // turn. A call that keeps posting itself therefore cannot trap doEvents.
    loop.doEvents();
    EXPECT_EQ(calls, (Calls{"a"}));
    loop.doEvents();
    EXPECT_EQ(calls, (Calls{"a", "b"}));
    loop.post([&] {
        calls.push_back("c");
        loop.post([&] { calls.push_back("d"); });
    });
    // Keeps going until the queue is empty, so "d" runs in the same call as "c".
    loop.runPending();
    EXPECT_EQ(calls, (Calls{"a", "b", "c", "d"}));
}

TEST_F(ManualLoopTest, ClocksFollowTheVirtualTime) {
    const platform::Date start = loop.now();
    EXPECT_DOUBLE_EQ(start, 46023.0);
    // Dates count in days, so 1.5 seconds are 1.5 / 86400. The comparison allows for rounding
    // because such fractions are not exact in a double.
    loop.setEvent(1500, false, [&] { EXPECT_NEAR(loop.now(), start + 1.5 / 86400, 1e-9); });
    loop.advance(2000);
    EXPECT_EQ(loop.monotonicMicros(), 2'000'000);
    loop.advanceMicros(250);
    EXPECT_EQ(loop.monotonicMicros(), 2'000'250);
    // Sets the calendar clock alone. The monotonic clock keeps its value, so timers are not
    // disturbed by a change of date.
    loop.setNow(46100.5);
    EXPECT_DOUBLE_EQ(loop.now(), 46100.5);
    EXPECT_EQ(loop.monotonicMicros(), 2'000'250);
    loop.advance(60'000);
    EXPECT_NEAR(loop.now(), 46100.5 + 60.0 / 86400, 1e-9);
    EXPECT_THROW(loop.advance(-1), platform::Error);
}

// Uses no fixture, since a fixture's own loop would already be the current one. With no loop at
// all, currentOrNull answers null while current throws.
TEST(EventLoopTest, TheNewestLoopIsCurrentUntilItGoesInAnyOrder) {
    EXPECT_EQ(platform::EventLoop::currentOrNull(), nullptr);
    try {
        platform::EventLoop::current();
        ADD_FAILURE() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), platform::vberr::ObjectNotSet);
    }
    auto first = std::make_unique<ManualLoop>();
    auto second = std::make_unique<ManualLoop>();
    EXPECT_EQ(&platform::EventLoop::current(), second.get());
    first.reset(); // not the newest: the newest stays current
    EXPECT_EQ(&platform::EventLoop::current(), second.get());
    second.reset();
    EXPECT_EQ(platform::EventLoop::currentOrNull(), nullptr);
}

// ---- scripted sockets

class ScriptedSocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The peer has to listen before a connect can succeed. Other hosts and ports have nobody
        // to answer.
        peer = loop.listen("quotes.example", 7000);
        socket = platform::TcpSocket::create();
        watch(*socket);
    }
    void watch(platform::TcpSocket& s) {
        connections.push_back(s.Connected.connect([this] { events.push_back("connected"); }));
        connections.push_back(
            s.DataArrival.connect([this](int32_t n) { events.push_back("data " + std::to_string(n)); }));
        connections.push_back(s.Closed.connect([this] { events.push_back("closed"); }));
        // Number and text go into one string, so a single comparison checks both.
        connections.push_back(s.Error.connect([this](int32_t number, const std::string& text) {
            events.push_back("error " + std::to_string(number) + " " + text);
        }));
    }
    void connectAndRun() {
        socket->connect("quotes.example", 7000);
        // connect merely starts the attempt. The socket is connected, and the peer able to send,
        // after this turn.
        loop.doEvents();
    }

    ManualLoop loop;
    testsupport::LogCapture log;
    std::shared_ptr<platform::ScriptedPeer> peer;
    std::shared_ptr<platform::TcpSocket> socket;
    std::vector<platform::Connection> connections;
    std::vector<std::string> events;
};

TEST_F(ScriptedSocketTest, ConnectSucceedsOnTheNextTurnOfTheLoop) {
    socket->connect("quotes.example", 7000);
    // The attempt is pending and no handler has run, so a caller may still attach handlers after
    // connect.
    EXPECT_EQ(socket->state(), platform::SocketStateConnecting);
    EXPECT_TRUE(events.empty());
    loop.doEvents();
    EXPECT_EQ(events, (Calls{"connected"}));
    EXPECT_EQ(socket->state(), platform::SocketStateConnected);
    EXPECT_EQ(socket->remoteHost(), "quotes.example");
    EXPECT_EQ(socket->remotePort(), 7000);
    EXPECT_TRUE(peer->connected());
    EXPECT_EQ(peer->connections(), 1u);
    // Listening again on the same host and port returns the existing peer, not a second one.
    EXPECT_EQ(loop.listen("quotes.example", 7000), peer);
}

TEST_F(ScriptedSocketTest, BytesGoBothWays) {
    connectAndRun();
    socket->sendData("LOGIN\n");
    socket->sendData("");
    // The explicit length keeps the zero byte, where a plain literal would end at "a". The peer
    // should hold 6 + 3 = 9 bytes.
    socket->sendData(std::string("a\0b", 3));
    EXPECT_EQ(peer->takeReceived(), std::string("LOGIN\na\0b", 9));
    EXPECT_EQ(peer->takeReceived(), "");

    peer->send("hello");
    peer->send("!!");
    EXPECT_EQ(socket->bytesReceived(), 0u); // not before the loop runs
    loop.advance(1);
    // Nobody reads between the two arrivals, so the second event reports 5 + 2 = 7 bytes.
    EXPECT_EQ(events, (Calls{"connected", "data 5", "data 7"}));
    // A partial read takes from the front and leaves the other four bytes for the next call.
    EXPECT_EQ(socket->getData(3), "hel");
    EXPECT_EQ(socket->getData(), "lo!!");
    EXPECT_EQ(socket->getData(), "");
}

TEST_F(ScriptedSocketTest, PeerDropRaisesClosed) {
    connectAndRun();
    peer->send("last");
    peer->drop();
    // The peer's side ends at once, while the socket learns of it when the loop turns, after the
    // bytes sent earlier.
    EXPECT_FALSE(peer->connected());
    loop.doEvents();
    EXPECT_EQ(events, (Calls{"connected", "data 4", "closed"}));
    EXPECT_EQ(socket->state(), platform::SocketStateClosed);
    EXPECT_EQ(socket->getData(), "last"); // what arrived before the close stays readable
    try {
        socket->sendData("x");
        ADD_FAILURE() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), platform::sockerr::NotConnected);
        EXPECT_EQ(e.description(), "Socket is not connected");
    }
    // The peer cannot send either while no client is connected to it.
    EXPECT_THROW(peer->send("x"), platform::Error);

    connectAndRun(); // reconnecting to the same peer
    EXPECT_EQ(events.back(), "connected");
    EXPECT_EQ(peer->connections(), 2u);
}

TEST_F(ScriptedSocketTest, FailedConnectsReportTheWindowsErrorNumbers) {
    struct Case {
        std::string host;
        uint16_t port;
        std::string expected;
    } cases[] = {
        {"quotes.example", 7001, "error 10061 Connection is forcefully rejected"},
        {"nowhere.example", 7000, "error 11001 Authoritative answer: Host not found"},
        {"slow.example", 7000, "error 10060 Connection timed out"},
    };
    // Without a number the host fails as not found. The next line passes its own number instead. A
    // known host on a port without a listener is rejected with 10061.
    loop.failHost("nowhere.example");
    loop.failHost("slow.example", platform::sockerr::TimedOut);
    for (const auto& c : cases) {
        events.clear();
        socket->connect(c.host, c.port);
        loop.doEvents();
        EXPECT_EQ(events, (Calls{c.expected})) << c.host;
        EXPECT_EQ(socket->state(), platform::SocketStateError);
    }
    // Now the peer itself turns clients away with the given number, and its count of connections
    // must stay at 0.
    peer->acceptConnections(false, platform::sockerr::ConnectionAborted);
    events.clear();
    connectAndRun();
    EXPECT_EQ(events, (Calls{"error 10053 Connection is aborted due to timeout or other failure"}));
    EXPECT_EQ(peer->connections(), 0u);
}

TEST_F(ScriptedSocketTest, PeerFailureRaisesError) {
    connectAndRun();
    peer->fail(platform::sockerr::ConnectionReset);
    loop.doEvents();
    EXPECT_EQ(events, (Calls{"connected", "error 10054 The connection is reset by remote side"}));
}

TEST_F(ScriptedSocketTest, CloseRaisesNothingAndDropsWhatIsStillOnItsWay) {
    connectAndRun();
    peer->send("late");
    // A close from this side raises no Closed event; that event reports the peer's doing. Bytes
    // still in the queue must not surface later.
    socket->close();
    EXPECT_FALSE(peer->connected());
    loop.doEvents();
    EXPECT_EQ(events, (Calls{"connected"}));
    EXPECT_EQ(socket->state(), platform::SocketStateClosed);
    EXPECT_EQ(socket->bytesReceived(), 0u);
    // Closing an already closed socket is allowed.
    socket->close();
}

TEST_F(ScriptedSocketTest, ConnectingAgainDiscardsUnreadBytes) {
    connectAndRun();
    peer->send("old");
    loop.doEvents();
    ASSERT_EQ(socket->bytesReceived(), 3u);
    socket->connect("quotes.example", 7000);
    // The old bytes go as soon as connect is called, before the loop turns, so they cannot mix
    // with data of the new connection.
    EXPECT_EQ(socket->bytesReceived(), 0u);
    loop.doEvents();
    EXPECT_EQ(socket->getData(), "");
}

TEST_F(ScriptedSocketTest, ReconnectingDiscardsTheOldAttempt) {
    socket->connect("nowhere", 1); // would fail with 10061
    // Replaces the attempt that is still pending. Its error must not arrive later and be taken for
    // a failure of the new one.
    connectAndRun();
    EXPECT_EQ(events, (Calls{"connected"}));
}

TEST_F(ScriptedSocketTest, ASecondClientTakesThePeerAndTheFirstSeesClosed) {
    connectAndRun();
    auto second = platform::TcpSocket::create();
    bool secondConnected = false;
    auto c = second->Connected.connect([&] { secondConnected = true; });
    // The peer serves one client at a time, so accepting this one ends the first connection.
    second->connect("quotes.example", 7000);
    loop.doEvents();
    // doEvents runs what was pending at its start, so a second turn picks up events that the first
    // one queued.
    loop.doEvents();
    EXPECT_TRUE(secondConnected);
    EXPECT_EQ(events, (Calls{"connected", "closed"}));
    second->sendData("2");
    EXPECT_EQ(peer->takeReceived(), "2");
}

TEST_F(ScriptedSocketTest, HandlerMayReleaseTheSocketDuringAnEvent) {
    connectAndRun();
    std::weak_ptr<platform::TcpSocket> weak = socket;
    auto c = socket->DataArrival.connect([this](int32_t) {
        socket->getData();
        // Drops the last owner while the socket is still raising its event. The fixture's handler
        // was attached earlier and has already logged "data 3".
        socket.reset();
    });
    peer->send("one");
    peer->send("two"); // queued before the release: dropped with the socket
    loop.doEvents();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(events, (Calls{"connected", "data 3"}));
    // Releasing the socket ends the connection from the peer's point of view too.
    EXPECT_FALSE(peer->connected());
}

TEST_F(ScriptedSocketTest, HandlerMayCloseOrReconnectDuringAnEvent) {
    // Connects again from inside the error event. The first turn delivers the error and starts the
    // new attempt, the second completes it.
    auto c = socket->Error.connect([this](int32_t, const std::string&) { socket->connect("quotes.example", 7000); });
    socket->connect("quotes.example", 1);
    loop.doEvents();
    loop.doEvents();
    EXPECT_EQ(events, (Calls{"error 10061 Connection is forcefully rejected", "connected"}));
}

TEST_F(ScriptedSocketTest, HandlerExceptionIsLogged) {
    auto c = socket->Connected.connect([] { throw std::runtime_error("handler failed"); });
    connectAndRun();
    // The exception stays within event delivery and does not undo the connection.
    EXPECT_EQ(socket->state(), platform::SocketStateConnected);
    EXPECT_TRUE(log.contains("handler failed"));
}

TEST_F(ScriptedSocketTest, SocketMayOutliveTheLoop) {
    // The newest loop is the current one, so the socket created below runs on this loop and not on
    // the fixture's.
    auto local = std::make_unique<ManualLoop>();
    auto localPeer = local->listen("h", 1);
    auto s = platform::TcpSocket::create();
    s->connect("h", 1);
    local->doEvents();
    localPeer->send("x");
    // Destroys the loop while "x" is still undelivered and the socket connected.
    local.reset();
    s->close();
    s->connect("h", 1); // nothing left to reach: no event, no crash
    // With its loop gone, nothing can complete or fail the attempt, so the state stays at
    // connecting until close.
    EXPECT_EQ(s->state(), platform::SocketStateConnecting);
    s->close();
}

TEST(SocketErrorTextTest, StandardTexts) {
    struct Case {
        int32_t number;
        const char* text;
    } cases[] = {
        {platform::sockerr::AddressNotAvailable, "Address not available from the local machine"},
        {platform::sockerr::NetworkDown, "Network subsystem failed"},
        {platform::sockerr::NetworkUnreachable, "The network cannot be reached from this host at this time"},
        {platform::sockerr::NetworkReset, "Connection has timed out when SO_KEEPALIVE is set"},
        {platform::sockerr::ConnectionAborted, "Connection is aborted due to timeout or other failure"},
        {platform::sockerr::ConnectionReset, "The connection is reset by remote side"},
        {platform::sockerr::NotConnected, "Socket is not connected"},
        {platform::sockerr::TimedOut, "Connection timed out"},
        {platform::sockerr::ConnectionRefused, "Connection is forcefully rejected"},
        {platform::sockerr::HostNotFound, "Authoritative answer: Host not found"},
        {platform::sockerr::TryAgain, "Non-Authoritative answer: Host not found"},
        {platform::sockerr::NoData, "Valid name, no data record of requested type"},
        {12345, "Socket error 12345"},
    };
    // The last row has no text of its own and falls back to a generic one that contains the
    // number.
    for (const auto& c : cases)
        EXPECT_EQ(platform::socketErrorText(c.number), c.text) << c.number;
}

} // namespace
