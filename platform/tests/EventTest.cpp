/*
 * Exercises an event that calls its connected handlers in order, and the Connection objects that
 * decide how long each handler stays. The harder cases change the list while a raise is running:
 * handlers connect, disconnect themselves or others, raise again, throw, or destroy the event
 * itself. Most tests record the calls in a vector, so the order shows as well as the number. The
 * handlers capture locals by reference, so those locals must outlive the raises that use them.
 */
#include "platform/Event.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using platform::Connection;
using platform::Event;

// Owns its event as a member, so that destroying the object during a raise takes the event with
// it.
struct Raiser {
    Event<int> Changed;
};

TEST(EventTest, HandlersRunInConnectionOrderWithTheArguments) {
    Event<int, const std::string&> e;
    std::vector<std::string> calls;
    Connection a = e.connect([&](int n, const std::string& s) { calls.push_back("a" + std::to_string(n) + s); });
    Connection b = e.connect([&](int n, const std::string& s) { calls.push_back("b" + std::to_string(n) + s); });
    Connection c = e.connect([&](int n, const std::string& s) { calls.push_back("c" + std::to_string(n) + s); });
    e(7, "x");
    EXPECT_EQ(calls, (std::vector<std::string>{"a7x", "b7x", "c7x"}));
    EXPECT_EQ(e.connectionCount(), 3u);
}

TEST(EventTest, RaisingWithoutHandlersDoesNothing) {
    Event<> e;
    e();
    EXPECT_FALSE(e.hasConnections());
}

TEST(EventTest, ReferenceArgumentsReachEveryHandlerAsTheSameObject) {
    Event<int&, std::string&> e;
    std::vector<const void*> seen;
    Connection a = e.connect([&](int& n, std::string& s) {
        seen.push_back(&n);
        n += 1;
        s += "a";
    });
    Connection b = e.connect([&](int& n, std::string& s) {
        seen.push_back(&n);
        n *= 10;
        s += "b";
    });
    int value = 4;
    std::string text;
    e(value, text);
    // The order shows in the result: (4 + 1) * 10 is 50, while the reverse order would give 41.
    EXPECT_EQ(value, 50);
    EXPECT_EQ(text, "ab");
    EXPECT_EQ(seen, (std::vector<const void*>{&value, &value}));
}

TEST(EventTest, ConnectionDisconnectsWhenDestroyedMovedOrAsked) {
    Event<> e;
    int calls = 0;
    {
        Connection c = e.connect([&] { ++calls; });
        e();
    }
    e();
    EXPECT_EQ(calls, 1);

    Connection moved;
    {
        Connection c = e.connect([&] { ++calls; });
        // The handler now belongs to the new owner, so the end of c's scope must not disconnect
        // it.
        moved = std::move(c);
        EXPECT_FALSE(c.connected());
    }
    EXPECT_TRUE(moved.connected());
    e();
    EXPECT_EQ(calls, 2);
    moved = e.connect([&] { calls += 100; }); // assigning drops the handler held before
    e();
    EXPECT_EQ(calls, 102);
    moved.disconnect();
    EXPECT_FALSE(moved.connected());
    e();
    EXPECT_EQ(calls, 102);
    EXPECT_EQ(e.connectionCount(), 0u);
}

TEST(EventTest, ReleasedConnectionKeepsTheHandlerUntilTheEventGoes) {
    Event<> e;
    int calls = 0;
    {
        Connection c = e.connect([&] { ++calls; });
        // After release the destructor no longer disconnects, and only the event can drop the
        // handler.
        c.release();
    }
    e();
    EXPECT_EQ(calls, 1);
    e.disconnectAll();
    e();
    EXPECT_EQ(calls, 1);
}

TEST(EventTest, ConnectionMayOutliveItsEvent) {
    Connection c;
    {
        Event<> e;
        c = e.connect([] {});
        EXPECT_TRUE(c.connected());
    }
    EXPECT_FALSE(c.connected());
    // Disconnecting after the event has gone must do nothing, so a Connection has to notice the
    // event's end and not keep a bare pointer to it.
    c.disconnect();
}

TEST(EventTest, HandlerConnectedDuringARaiseWaitsForTheNextRaise) {
    Event<> e;
    std::vector<std::string> calls;
    std::vector<Connection> added;
    Connection a = e.connect([&] {
        calls.push_back("a");
        // Each raise adds one more handler. The second raise calls the one from the first, but not
        // the one it has just added.
        added.push_back(e.connect([&] { calls.push_back("new"); }));
    });
    e();
    EXPECT_EQ(calls, (std::vector<std::string>{"a"}));
    calls.clear();
    e();
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "new"}));
}

TEST(EventTest, HandlerDisconnectedDuringARaiseIsNotCalledAfter) {
    Event<> e;
    std::vector<std::string> calls;
    // Declared before the handlers that capture them by reference and assigned later; both are
    // filled in before the first raise.
    Connection b;
    Connection self;
    Connection a = e.connect([&] {
        calls.push_back("a");
        b.disconnect();
    });
    b = e.connect([&] { calls.push_back("b"); });
    self = e.connect([&] {
        calls.push_back("self");
        self.disconnect(); // the running handler stays valid until it returns
        calls.push_back("self-after");
    });
    e();
    e();
    // In the second raise only a is left, and its repeated b.disconnect() has no effect.
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "self", "self-after", "a"}));
    EXPECT_EQ(e.connectionCount(), 1u);
}

TEST(EventTest, RaiserDestroyedByAHandlerStopsTheRaise) {
    auto raiser = std::make_unique<Raiser>();
    std::vector<int> calls;
    Connection a = raiser->Changed.connect([&](int n) {
        calls.push_back(n);
        // Destroys the event while one of its handlers is running. The raise must notice this on
        // return and touch neither the event nor b's handler, which would have added 30.
        raiser.reset();
    });
    Connection b = raiser->Changed.connect([&](int n) { calls.push_back(n * 10); });
    raiser->Changed(3);
    EXPECT_EQ(raiser, nullptr);
    EXPECT_EQ(calls, (std::vector<int>{3}));
    EXPECT_FALSE(a.connected());
    EXPECT_FALSE(b.connected());
}

TEST(EventTest, NestedRaiseCallsEachHandlerAgain) {
    Event<int> e;
    std::vector<int> calls;
    Connection a = e.connect([&](int depth) {
        calls.push_back(depth);
        // Only depth 0 raises again, which ends the recursion. The inner raise finishes first,
        // giving 1 and 11, and then the outer one goes on to b with 10.
        if (depth == 0) e(1);
    });
    Connection b = e.connect([&](int depth) { calls.push_back(10 + depth); });
    e(0);
    EXPECT_EQ(calls, (std::vector<int>{0, 1, 11, 10}));
}

// Handlers that own connections to the same event: the one disconnected during a raise is destroyed when
// the raise ends, and its Connections disconnect two more handlers while the event tidies up its list.
TEST(EventTest, DestroyingAHandlerMayDisconnectOtherHandlers) {
    Event<> e;
    std::vector<std::string> calls;
    auto before = std::make_shared<Connection>(e.connect([&] { calls.push_back("before"); }));
    Connection owner;
    Connection dropper = e.connect([&] { owner.disconnect(); });
    auto after = std::make_shared<Connection>(e.connect([&] { calls.push_back("after"); }));
    // The closure holds shared ownership of both connections. Once the local pointers are reset
    // below, destroying this handler is what disconnects the other two, on either side of it in
    // the list.
    owner = e.connect([before, after] {});
    Connection kept = e.connect([&] { calls.push_back("kept"); });
    before.reset();
    after.reset();
    e();
    dropper.disconnect();
    calls.clear();
    e();
    EXPECT_EQ(calls, (std::vector<std::string>{"kept"}));
    EXPECT_EQ(e.connectionCount(), 1u);
}

TEST(EventTest, ExceptionFromAHandlerLeavesTheEventUsable) {
    Event<> e;
    int calls = 0;
    Connection a = e.connect([] { throw std::runtime_error("boom"); });
    Connection b = e.connect([&] { ++calls; });
    EXPECT_THROW(e(), std::runtime_error);
    a.disconnect();
    e();
    // The count is 1 after two raises, so the exception ended the first before b ran, and the
    // second went through normally.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(e.connectionCount(), 1u);
}

} // namespace
