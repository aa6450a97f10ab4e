/*
 * Checks a list that calls its shared listeners in the order they were added, above all when the
 * list changes while a notification is running. Each listener writes its name to a log shared by
 * the test and then runs an optional hook. Through that hook a listener removes others or itself,
 * adds a new one, drops its last owner or destroys the whole list. The log then shows who was
 * still called.
 */
#include "platform/ListenerList.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::ListenerList;

// The log is held by reference and must outlive the listener. The destructor is virtual because a
// test below derives from this type.
struct Listener {
    explicit Listener(std::string n, std::vector<std::string>& log) : name(std::move(n)), calls(log) {}
    virtual ~Listener() = default;
    void notified() {
        // Recorded before the hook runs, so the call is logged even if the hook destroys the list.
        calls.push_back(name);
        if (onNotify) onNotify();
    }
    std::string name;
    std::vector<std::string>& calls;
    std::function<void()> onNotify;
};

class ListenerListTest : public ::testing::Test {
protected:
    std::shared_ptr<Listener> make(const std::string& name) { return std::make_shared<Listener>(name, calls); }
    void notify() {
        list.notify([](Listener& l) { l.notified(); });
    }
    std::vector<std::string> calls;
    ListenerList<Listener> list;
};

TEST_F(ListenerListTest, DuplicatesAreCalledOncePerAddInOrder) {
    auto a = make("a");
    auto b = make("b");
    list.add(a);
    list.add(b);
    list.add(a);
    notify();
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "a"}));
    EXPECT_EQ(list.count(), 3u);
}

TEST_F(ListenerListTest, RemoveTakesEveryOccurrence) {
    auto a = make("a");
    auto b = make("b");
    list.add(a);
    list.add(b);
    list.add(a);
    // One removal takes out both entries of "a", so the second attempt finds nothing and answers
    // false.
    EXPECT_TRUE(list.remove(a));
    EXPECT_FALSE(list.contains(a.get()));
    EXPECT_FALSE(list.remove(a));
    notify();
    EXPECT_EQ(calls, (std::vector<std::string>{"b"}));
    list.clear();
    EXPECT_TRUE(list.empty());
}

TEST_F(ListenerListTest, RemovedDuringNotifyIsNotCalledAfterAndAddedIsNotCalledInIt) {
    auto a = make("a");
    auto b = make("b");
    auto c = make("c");
    auto late = make("late");
    // "a" runs first, so its changes take place while "b" and "c" are still waiting: "c" must be
    // skipped, and "late" has to wait for the next notification.
    a->onNotify = [&] {
        list.remove(c);
        list.add(late);
    };
    b->onNotify = [&] { list.remove(b.get()); }; // itself
    list.add(a);
    list.add(b);
    list.add(c);
    notify();
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));
    calls.clear();
    // Without this the second round would add "late" once more.
    a->onNotify = nullptr;
    notify();
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "late"}));
}

TEST_F(ListenerListTest, ListenerReleasedByItsOwnerDuringNotifyStaysAliveForTheCall) {
    auto a = make("a");
    std::weak_ptr<Listener> watch = a;
    // The hook is stored inside the listener it releases. If the listener died here, the function
    // would be destroyed while it is still running.
    a->onNotify = [&] {
        list.remove(a);
        a.reset();
        EXPECT_FALSE(watch.expired()); // the running notification still holds it
    };
    list.add(a);
    notify();
    EXPECT_TRUE(watch.expired());
}

TEST(ListenerListLifetimeTest, ListDestroyedByAListenerStopsTheNotify) {
    std::vector<std::string> calls;
    auto list = std::make_unique<ListenerList<Listener>>();
    auto a = std::make_shared<Listener>("a", calls);
    auto b = std::make_shared<Listener>("b", calls);
    a->onNotify = [&] { list.reset(); };
    list->add(a);
    list->add(b);
    list->notify([](Listener& l) { l.notified(); });
    EXPECT_EQ(calls, (std::vector<std::string>{"a"}));
    // Just the test's own pointer is left, so neither the destroyed list nor the aborted
    // notification kept a reference.
    EXPECT_EQ(a.use_count(), 1);
}

// A listener that unregisters itself, and a partner, from its destructor, as listeners commonly do.
struct SelfRemovingListener : Listener {
    SelfRemovingListener(std::vector<std::string>& log, ListenerList<Listener>& l, Listener* p)
        : Listener("s", log), list(l), partner(p) {}
    ~SelfRemovingListener() override {
        // By now no shared pointer to this object can be had, so removal has to work with a plain
        // address, even one the list has already dropped.
        list.remove(this);
        list.remove(partner);
    }
    ListenerList<Listener>& list;
    Listener* partner;
};

TEST_F(ListenerListTest, ListenerDestroyedByItsRemovalMayChangeTheList) {
    auto a = make("a");
    auto b = make("b");
    auto s = std::make_shared<SelfRemovingListener>(calls, list, b.get());
    // Taken before the reset, since afterwards the test has no other way to name the listener.
    Listener* raw = s.get();
    list.add(a);
    list.add(s);
    list.add(b);
    s.reset(); // the list holds the last reference: removing runs the destructor inside the removal
    EXPECT_TRUE(list.remove(raw));
    notify();
    // "b" is missing because the destructor of "s" removed its partner in the course of the outer
    // removal.
    EXPECT_EQ(calls, (std::vector<std::string>{"a"}));
}

} // namespace

namespace {

// A list that never had a listener holds no state: every operation on it answers as on an emptied one,
// and the first add makes it work as any other.
TEST_F(ListenerListTest, AListThatNeverHadAListenerAnswersAsAnEmptyOne) {
    auto a = make("a");
    EXPECT_EQ(list.count(), 0u);
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(list.contains(a.get()));
    EXPECT_FALSE(list.remove(a));
    EXPECT_TRUE(list.snapshot().empty());
    list.clear();
    notify();
    EXPECT_TRUE(calls.empty());
    // The earlier calls, clear and notify among them, must not have kept the list from starting up
    // normally.
    list.add(a);
    notify();
    EXPECT_EQ(calls, std::vector<std::string>{"a"});
}

} // namespace
