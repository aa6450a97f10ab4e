// QtLoop on a real QCoreApplication: timers, posted calls and a socket against a QTcpServer on
// 127.0.0.1. These are the few tests that run on the wall clock.
#include "platform/QtLoop.h"

#include "platform/Error.h"
#include "platform/Log.h"
#include "platform/TcpSocket.h"
#include "testing/LogCapture.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Gives every test its own loop and log capture on top of one QCoreApplication per suite.
// QtSocketTest inherits the static set-up and tear-down, so its suite makes and deletes an
// application of its own.
class QtLoopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Static because QCoreApplication keeps a reference to argc and the argv pointer, which
        // must stay valid for as long as the application lives.
        static int argc = 1;
        static char name[] = "platform_tests";
        static char* argv[] = {name, nullptr};
        app = new QCoreApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app;
        app = nullptr;
    }

    // Runs the loop until done() holds or timeoutMs pass; whether done() holds.
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 3000) {
        // The deadline is in microseconds: 3000 ms becomes 3,000,000. The loop runs in slices of
        // at most 5 ms with done() asked before each, so a condition that already holds runs
        // nothing. The last done() call lets one met during the final slice still count.
        const int64_t end = loop.monotonicMicros() + int64_t(timeoutMs) * 1000;
        while (!done() && loop.monotonicMicros() < end)
            loop.runFor(5);
        return done();
    }

    static QCoreApplication* app;
    platform::QtLoop loop;
    testsupport::LogCapture log;
};

QCoreApplication* QtLoopTest::app = nullptr;

TEST_F(QtLoopTest, OneShotAndPeriodicTimersFireOnTheLoopsThread) {
    const auto thread = std::this_thread::get_id();
    const int64_t start = loop.monotonicMicros();
    std::vector<int64_t> oneShot, periodic;
    bool otherThread = false;
    // Both callbacks only gather times and a sticky thread flag; the checks come after the loop
    // ends, when the periodic timer has ticked three times.
    loop.setEvent(10, false, [&] {
        otherThread |= std::this_thread::get_id() != thread;
        oneShot.push_back(loop.monotonicMicros() - start);
    });
    const auto id = loop.setEvent(20, true, [&] {
        otherThread |= std::this_thread::get_id() != thread;
        periodic.push_back(loop.monotonicMicros() - start);
        // The third tick ends runFor early, which is why it returns true instead of running out
        // its 3000 ms.
        if (periodic.size() == 3) loop.quit();
    });
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(loop.runFor(3000));
    // A periodic timer is still live after three ticks, so the first kill finds it; the second
    // finds nothing under that id and returns false.
    EXPECT_TRUE(loop.killEvent(id));
    EXPECT_FALSE(loop.killEvent(id));
    EXPECT_FALSE(otherThread);
    ASSERT_EQ(oneShot.size(), 1u);
    // Lower bounds only, each a little under the nominal time (9 ms for a 10 ms timer), because a
    // timer may fire slightly early and a busy machine may make it late by any amount.
    EXPECT_GE(oneShot[0], 9000);
    ASSERT_EQ(periodic.size(), 3u);
    EXPECT_GE(periodic[0], 19000);
    // Each tick is due a whole period after the one before it was due; a late tick does not push the later
    // ones back, so only the distance from the start is certain on a loaded machine.
    EXPECT_GE(periodic[2], 57000);
    EXPECT_EQ(oneShot.size(), 1u); // a one-shot is spent
}

TEST_F(QtLoopTest, TimerServiceRefusesDelaysOutsideItsPeriods) {
    EXPECT_EQ(loop.minimumPeriod(), 1u);
    EXPECT_EQ(loop.maximumPeriod(), 1000000u);
    // An id of 0 means refused. The two delays lie just outside the accepted range, 1 to 1000000
    // ms.
    EXPECT_EQ(loop.setEvent(0, false, [] {}), 0u);
    EXPECT_EQ(loop.setEvent(1000001, false, [] {}), 0u);
}

TEST_F(QtLoopTest, KilledTimerDoesNotFire) {
    int fired = 0;
    const auto id = loop.setEvent(5, false, [&] { ++fired; });
    EXPECT_TRUE(loop.killEvent(id));
    // Due well after the killed timer's 5 ms, so that one would have had its chance to fire before
    // the loop quits.
    loop.setEvent(30, false, [&] { loop.quit(); });
    loop.runFor(2000);
    EXPECT_EQ(fired, 0);
}

TEST_F(QtLoopTest, PostedCallsRunInOrderOnTheLoopsThreadAndErrorsAreLogged) {
    const auto thread = std::this_thread::get_id();
    std::vector<std::string> calls;
    loop.post([&] { calls.push_back("first"); });
    // An exception from a posted call is logged by the loop and must not stop the calls queued
    // behind it.
    loop.post([] { throw platform::Error(13, "lib.X:y", "Type mismatch"); });
    std::thread other(
        [&] { loop.post([&] { calls.push_back(std::this_thread::get_id() == thread ? "here" : "away"); }); });
    // Joining before posting the quit fixes the order of the queue: first, the throwing call, the
    // other thread's call, quit. Otherwise the quit could overtake the third one.
    other.join();
    loop.post([&] { loop.quit(); });
    EXPECT_TRUE(loop.runFor(2000));
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "here"}));
    EXPECT_TRUE(log.contains("Error 13 in lib.X:y: Type mismatch"));
}

// The calls touch seen and onLoopThread without a lock, which works only because they all run on
// the loop's thread, after the posting thread has been joined.
TEST_F(QtLoopTest, CallsPostedFromAnotherThreadRunOnTheLoopsThreadInOrder) {
    const auto thread = std::this_thread::get_id();
    std::vector<int> seen;
    bool onLoopThread = true;
    std::thread other([&] {
        // The index is captured by value: the calls run after this loop has ended, when a
        // reference to i would dangle.
        for (int i = 0; i < 100; ++i)
            loop.postFromAnyThread([&, i] {
                onLoopThread = onLoopThread && std::this_thread::get_id() == thread;
                seen.push_back(i);
            });
    });
    other.join();
    ASSERT_TRUE(runUntil([&] { return seen.size() == 100; }));
    EXPECT_TRUE(onLoopThread);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(seen[size_t(i)], i);
}

TEST_F(QtLoopTest, QuitBeforeRunForEndsItAtOnceAndDoEventsRunsPendingCalls) {
    bool ran = false;
    loop.post([&] { ran = true; });
    loop.doEvents();
    EXPECT_TRUE(ran);
    // A quit given while the loop is idle is remembered, so the 10 second run returns true at
    // once. That run uses it up: the next one has to time out.
    loop.quit();
    EXPECT_TRUE(loop.runFor(10000));
    EXPECT_FALSE(loop.runFor(1)); // times out
}

TEST_F(QtLoopTest, ClocksAreCloseToTheSystemClock) {
    // Dates count in days, so 1.0 / 86400 allows a difference of one second.
    EXPECT_NEAR(loop.now(), platform::Now(), 1.0 / 86400);
    const int64_t a = loop.monotonicMicros();
    loop.runFor(2);
    EXPECT_GT(loop.monotonicMicros(), a);
}

// Adds a fresh client socket whose handlers record what happens: connects, closes and errors go
// into events in order of arrival, and incoming bytes are appended to received. Tests run the loop
// until these fields show the expected outcome.
class QtSocketTest : public QtLoopTest {
protected:
    void SetUp() override {
        socket = platform::TcpSocket::create();
        connections.push_back(socket->Connected.connect([this] { events.push_back("connected"); }));
        connections.push_back(socket->DataArrival.connect([this](int32_t) { received += socket->getData(); }));
        connections.push_back(socket->Closed.connect([this] { events.push_back("closed"); }));
        connections.push_back(socket->Error.connect([this](int32_t number, const std::string& text) {
            events.push_back("error " + std::to_string(number) + " " + text);
        }));
    }
    // A port on 127.0.0.1 where nothing listens.
    static uint16_t freePort() {
        // Port 0 lets the system pick a free port. The probe stops listening when it is destroyed
        // on return, so a connection to that number is then refused.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    std::shared_ptr<platform::TcpSocket> socket;
    std::vector<platform::Connection> connections;
    std::vector<std::string> events;
    std::string received;
};

TEST_F(QtSocketTest, ExchangesBytesWithAServerAndSeesClosedWhenItDrops) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    socket->connect("127.0.0.1", server.serverPort());
    EXPECT_EQ(socket->state(), platform::SocketStateConnecting);
    // The client's event and the server's pending connection arrive independently, so both are
    // awaited; nextPendingConnection returns null when none is waiting.
    ASSERT_TRUE(runUntil([&] { return !events.empty() && server.hasPendingConnections(); }));
    EXPECT_EQ(events, (std::vector<std::string>{"connected"}));
    EXPECT_EQ(socket->state(), platform::SocketStateConnected);
    QTcpSocket* peer = server.nextPendingConnection();

    std::string atServer;
    QObject::connect(peer, &QIODevice::readyRead, [&] { atServer += peer->readAll().toStdString(); });
    // The explicit length of 6 keeps the zero byte and the 0xff after it; built from the bare
    // literal, the string would end after "ping".
    socket->sendData(std::string("ping\0\xff", 6));
    ASSERT_TRUE(runUntil([&] { return atServer.size() >= 6; }));
    EXPECT_EQ(atServer, std::string("ping\0\xff", 6));

    peer->write("pong");
    peer->write(QByteArray(64 * 1024, 'z')); // more than one read's worth
    // The 65540 bytes may arrive in several pieces, each adding to received, so the wait is for
    // the total and not for one arrival.
    ASSERT_TRUE(runUntil([&] { return received.size() >= 4 + 64 * 1024; }));
    EXPECT_EQ(received.substr(0, 4), "pong");
    EXPECT_EQ(received.size(), 4u + 64 * 1024);

    // A close by the other side raises Closed, unlike the socket's own close, and leaves the
    // socket refusing to send.
    peer->disconnectFromHost();
    ASSERT_TRUE(runUntil([&] { return events.size() >= 2; }));
    EXPECT_EQ(events, (std::vector<std::string>{"connected", "closed"}));
    EXPECT_EQ(socket->state(), platform::SocketStateClosed);
    EXPECT_THROW(socket->sendData("x"), platform::Error);
}

// The refusal comes through the Error event once the loop runs, not as an exception from connect,
// and leaves the state at error rather than closed.
TEST_F(QtSocketTest, ConnectWhereNothingListensRaisesError10061) {
    socket->connect("127.0.0.1", freePort());
    ASSERT_TRUE(runUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events, (std::vector<std::string>{"error 10061 Connection is forcefully rejected"}));
    EXPECT_EQ(socket->state(), platform::SocketStateError);
}

TEST_F(QtSocketTest, BytesSentJustBeforeCloseStillArrive) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    socket->connect("127.0.0.1", server.serverPort());
    ASSERT_TRUE(runUntil([&] { return !events.empty() && server.hasPendingConnections(); }));
    QTcpSocket* peer = server.nextPendingConnection();
    std::string atServer;
    bool peerSawClose = false;
    QObject::connect(peer, &QIODevice::readyRead, [&] { atServer += peer->readAll().toStdString(); });
    QObject::connect(peer, &QAbstractSocket::disconnected, [&] { peerSawClose = true; });
    socket->sendData("bye");
    socket->close();
    // Waits for the server's side to see the disconnect, by which time any bytes sent ahead of it
    // have been read into atServer.
    ASSERT_TRUE(runUntil([&] { return peerSawClose; }));
    EXPECT_EQ(atServer, "bye");
    EXPECT_EQ(events, (std::vector<std::string>{"connected"})); // close raises nothing
}

TEST_F(QtSocketTest, HandlerMayReleaseOrReconnectTheSocket) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const uint16_t port = server.serverPort();
    // Reconnects from inside the socket's own Error event. The first attempt goes to a port that
    // refuses, so the events must be one error followed by one connect.
    auto retry = socket->Error.connect([&](int32_t, const std::string&) { socket->connect("127.0.0.1", port); });
    socket->connect("127.0.0.1", freePort());
    ASSERT_TRUE(runUntil([&] { return events.size() >= 2; }));
    EXPECT_EQ(events[0], "error 10061 Connection is forcefully rejected");
    EXPECT_EQ(events[1], "connected");

    // Expires only when no shared_ptr to the socket is left, which shows that dropping the
    // fixture's pointer really destroys it.
    std::weak_ptr<platform::TcpSocket> weak = socket;
    auto release = socket->Connected.connect([&] {});
    // The retry handler goes through socket, which is about to become null, so it is detached
    // first.
    retry.disconnect();
    // Releases the socket while its own event is being raised. The fixture's DataArrival handler
    // also uses socket, so it has to run before this one empties the pointer.
    auto drop = socket->DataArrival.connect([&](int32_t) { socket.reset(); });
    ASSERT_TRUE(runUntil([&] { return server.hasPendingConnections(); }));
    QTcpSocket* peer = server.nextPendingConnection();
    peer->write("a");
    ASSERT_TRUE(runUntil([&] { return weak.expired(); }));
    // Sends to the destroyed socket's connection and lets the loop run on, so that a callback
    // still aimed at the old object would have its chance to run.
    peer->write("b");
    loop.runFor(20);
}

} // namespace
