#include "studies/framework/Studies.h"
#include "platform/LibraryKeyInternal.h"
#include "studies/framework/PassScope.h"
#include "studies/framework/StudyPoint.h"
#include "studies/framework/StudyValueListeners.h"
#include "studies/framework/tests/StudyTestSupport.h"
#include "studies/framework/tests/TestStudyLibrary.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace indicore {
namespace {

using testing::expectError;
using testing::number;
using testing::RecordingListener;
using testing::RecordingStudy;

StudyValueEvent event(const std::string& name, double value) {
    StudyValueEvent ev;
    ev.valueName = name;
    ev.value = platform::Variant(value);
    ev.timestamp = 45000.25;
    ev.barNumber = 3;
    return ev;
}

// Names are compared a word at a time: every length up to two words, differing at every position; a
// known name (the one a reused record is checked against) answers the same.
TEST(StudiesTest, ValueNamesOfEveryLengthCompareByEveryCharacter) {
    for (size_t n = 0; n <= 20; ++n) {
        const std::string a(n, 'x');
        const KnownName known(a);
        EXPECT_TRUE(sameName(a, std::string(n, 'x'))) << n;
        EXPECT_TRUE(known.isIn(std::string(n, 'x'))) << n;
        EXPECT_FALSE(sameName(a, std::string(n + 1, 'x'))) << n;
        EXPECT_FALSE(known.isIn(std::string(n + 1, 'x'))) << n;
        for (size_t i = 0; i < n; ++i) {
            std::string b = a;
            b[i] = 'X';
            EXPECT_FALSE(sameName(a, b)) << n << " at " << i;
            EXPECT_FALSE(known.isIn(b)) << n << " at " << i;
        }
    }
}

// A short name is compared a word at a time from its buffer: what a longer text left past its end, in
// the inline buffer or in a heap block, does not count.
TEST(StudiesTest, WhatLiesPastTheEndOfAShortNameDoesNotCount) {
    for (const std::string& longer : {std::string("abcdefgh"), std::string("abcdefghijklmnopqrstuvwxyz")}) {
        for (size_t n = 0; n <= 8; ++n) {
            std::string shortened = longer;
            shortened.resize(n);
            std::string fresh = std::string("abcdefgh").substr(0, n);
            EXPECT_TRUE(sameName(shortened, fresh)) << longer.size() << " cut to " << n;
            EXPECT_TRUE(sameName(fresh, shortened)) << longer.size() << " cut to " << n;
            EXPECT_TRUE(KnownName(fresh).isIn(shortened)) << longer.size() << " cut to " << n;
            EXPECT_TRUE(KnownName(shortened).isIn(fresh)) << longer.size() << " cut to " << n;
            if (n == 0) continue;
            fresh[n - 1] = '?';
            EXPECT_FALSE(sameName(shortened, fresh)) << longer.size() << " cut to " << n;
            EXPECT_FALSE(KnownName(fresh).isIn(shortened)) << longer.size() << " cut to " << n;
        }
    }
}

// A value that one row takes by position goes straight to that row; a row added for it meanwhile waits
// for the next value, which then reaches both in order.
TEST(StudiesTest, ARowAddedForTheOutputOfTheOnlyRowWaitsForTheNextValue) {
    Studies studies;
    studies.outputs(platform::libraryKey, {"Close"});
    auto first = std::make_shared<RecordingStudy>();
    auto late = std::make_shared<RecordingStudy>();
    first->onNotify = [&](StudyValueEvent&) {
        if (studies.count() == 1) studies.add(late, {"Close"});
    };
    studies.add(first, {"Close"});
    auto ev = event("Close", 1);
    studies.notify(platform::libraryKey, ev, 0);
    EXPECT_EQ(first->received.size(), 1u);
    EXPECT_TRUE(late->received.empty());
    studies.notifyRaw(platform::libraryKey, 0, platform::Variant(2.0), 45000.5);
    ASSERT_EQ(first->received.size(), 2u);
    ASSERT_EQ(late->received.size(), 1u);
    EXPECT_EQ(late->received[0].valueName, "in");
    EXPECT_EQ(number(late->received[0].value), 2.0);
    EXPECT_EQ(late->received[0].barNumber, 0);
}

// Several rows take one output by position and are served from one list. A receiver that changes the
// outputs meanwhile changes what the rest of the pass delivers, as a pass matching row by row would; the
// default value name is taken as the pass starts, and rows added meanwhile wait for the next value.
TEST(StudiesTest, AChangeOfOutputsDuringAPassOfSeveralRowsReachesTheRowsAfterIt) {
    struct Case {
        const char* what;
        std::function<void(Studies&, const std::shared_ptr<RecordingStudy>&)> change;
        // Deliveries per row (first, second, third, late) after the pass, and after a second one.
        std::vector<size_t> afterOne;
        std::vector<size_t> afterTwo;
    };
    const std::vector<Case> cases = {
        {"nothing changes", [](Studies&, const auto&) {}, {1, 1, 1, 0}, {2, 2, 2, 0}},
        {"the output moves",
         [](Studies& s, const auto&) {
             s.outputs(platform::libraryKey, {"Open", "Close"});
         },
         {1, 0, 0, 0},
         {1, 0, 0, 0}},
        {"the output becomes the default",
         [](Studies& s, const auto&) { s.defaultValueName("Close"); },
         {1, 1, 1, 0},
         {2, 2, 3, 0}},
        {"a row is added", [](Studies& s, const auto& late) { s.add(late, {"Close"}); }, {1, 1, 1, 0}, {2, 2, 2, 1}},
    };
    for (const auto& c : cases) {
        Studies studies;
        studies.outputs(platform::libraryKey, {"Close"});
        auto first = std::make_shared<RecordingStudy>();
        auto second = std::make_shared<RecordingStudy>();
        auto third = std::make_shared<RecordingStudy>();
        auto late = std::make_shared<RecordingStudy>();
        bool changed = false;
        first->onNotify = [&](StudyValueEvent& ev) {
            ev.valueName = "renamed"; // the next row still gets its own input name
            if (!changed) c.change(studies, late);
            changed = true;
        };
        studies.add(first, {"Close"});
        studies.add(second, {"Close"});
        studies.add(third, {"$DEFAULT"});
        studies.add(third, {"Close"});
        auto counts = [&] {
            return std::vector<size_t>{first->received.size(), second->received.size(), third->received.size(),
                                       late->received.size()};
        };
        studies.notifyRaw(platform::libraryKey, 0, platform::Variant(4.5), 45000.5);
        EXPECT_EQ(counts(), c.afterOne) << c.what;
        studies.notifyRaw(platform::libraryKey, 0, platform::Variant(4.5), 45000.5);
        EXPECT_EQ(counts(), c.afterTwo) << c.what;
        for (const auto& r : second->received)
            EXPECT_EQ(r.valueName, "in") << c.what;
        for (const auto& r : third->received)
            EXPECT_EQ(number(r.value), 4.5) << c.what;
    }
}

// A row that takes an output both as the default value and by its name (an output named as the default
// value name): a row added during its first call, its default one, leaves it its second call of that
// value, whether the rows are handed records or, all taking numbers, Doubles; the added row waits.
TEST(StudiesTest, ARowAddedDuringADefaultCallLeavesThatRowsNamedCall) {
    for (const bool numbers : {false, true}) {
        Studies studies;
        studies.outputs(platform::libraryKey, {DefaultValueName});
        studies.defaultValueName(DefaultValueName);
        size_t calls = 0;
        std::shared_ptr<Study> both;
        std::shared_ptr<RecordingStudy> recording;
        auto late = std::make_shared<RecordingStudy>();
        auto onCall = [&] {
            if (++calls == 1) studies.add(late, {"Close"});
        };
        auto listener = std::make_shared<RecordingListener>();
        if (numbers) {
            auto sum = std::make_shared<testing::MovingSum>();
            sum->initialise("s", testing::periods(3), 0, {"Trade"}, nullptr, nullptr);
            listener->onNotify = [&](StudyValueEvent&) { onCall(); };
            sum->addStudyValueListener(listener, "Sum", 0);
            both = sum;
        } else {
            recording = std::make_shared<RecordingStudy>();
            recording->onNotify = [&](StudyValueEvent&) { onCall(); };
            both = recording;
        }
        studies.add(both, {DefaultValueName});
        {
            PassScope scope; // as an input study delivers
            studies.notifyRaw(platform::libraryKey, 0, platform::Variant(4.5), 45000.5);
        }
        EXPECT_EQ(calls, 2u) << numbers;
        EXPECT_TRUE(late->received.empty()) << numbers;
        std::vector<double> heard;
        for (const auto& r : numbers ? listener->received : recording->received)
            heard.push_back(number(r.value));
        EXPECT_EQ(heard, numbers ? (std::vector<double>{4.5, 9.0}) : (std::vector<double>{4.5, 4.5})) << numbers;
    }
}

TEST(StudiesTest, ValueNamesCompareExactlyAndAreRenamedToTheInputName) {
    Studies studies;
    auto upper = std::make_shared<RecordingStudy>(std::vector<std::string>{"Price"});
    auto lower = std::make_shared<RecordingStudy>(std::vector<std::string>{"Price"});
    studies.add(upper, {"Close"});
    studies.add(lower, {"close"});
    auto ev = event("Close", 101.5);
    studies.notify(ev);
    ASSERT_EQ(upper->received.size(), 1u);
    EXPECT_EQ(upper->received[0].valueName, "Price");
    EXPECT_EQ(number(upper->received[0].value), 101.5);
    EXPECT_EQ(upper->received[0].barNumber, 3);
    EXPECT_TRUE(lower->received.empty());
    EXPECT_EQ(ev.valueName, "Close"); // the caller's record is not the working copy
}

TEST(StudiesTest, DefaultRowsFollowTheDefaultValueName) {
    Studies studies;
    auto s = std::make_shared<RecordingStudy>(std::vector<std::string>{"in"});
    studies.add(s, {"$DEFAULT"});
    auto ma = event("MA", 1);
    studies.notify(ma);
    EXPECT_TRUE(s->received.empty());
    auto unnamed = event("", 2);
    studies.notify(unnamed); // the default name is empty until set
    ASSERT_EQ(s->received.size(), 1u);
    studies.defaultValueName("MA");
    studies.notify(ma);
    ASSERT_EQ(s->received.size(), 2u);
    EXPECT_EQ(s->received[1].valueName, "in");
    // An event named "$DEFAULT" while the default name is "$DEFAULT" matches both tests.
    studies.defaultValueName("$DEFAULT");
    auto dflt = event("$DEFAULT", 3);
    studies.notify(dflt);
    EXPECT_EQ(s->received.size(), 4u);
}

TEST(StudiesTest, EmptyValueNamesKeepTheirInputPosition) {
    Studies studies;
    auto s = std::make_shared<RecordingStudy>(std::vector<std::string>{"A", "B", "C"});
    studies.add(s, {"Close", "", "Volume"});
    EXPECT_EQ(studies.count(), 2);
    auto close = event("Close", 1);
    auto volume = event("Volume", 2);
    studies.notify(close);
    studies.notify(volume);
    ASSERT_EQ(s->received.size(), 2u);
    EXPECT_EQ(s->received[0].valueName, "A");
    EXPECT_EQ(s->received[1].valueName, "C");
}

TEST(StudiesTest, AddFailsAtTheFirstPositionWithoutAnInputAndKeepsEarlierRows) {
    Studies studies;
    auto s = std::make_shared<RecordingStudy>(std::vector<std::string>{"A"});
    expectError([&] { studies.add(s, {"x", "y"}); }, platform::vberr::SubscriptOutOfRange, "", "");
    EXPECT_EQ(studies.count(), 1);
    expectError([&] { studies.addEx(s, {"p", "q"}, {"P"}); }, platform::vberr::SubscriptOutOfRange, "", "");
    EXPECT_EQ(studies.count(), 2);
    auto q = event("p", 1);
    studies.notify(q);
    ASSERT_EQ(s->received.size(), 1u);
    EXPECT_EQ(s->received[0].valueName, "P");
}

TEST(StudiesTest, OneWorkingRecordServesEveryRowInOrder) {
    Studies studies;
    auto first = std::make_shared<RecordingStudy>();
    auto second = std::make_shared<RecordingStudy>();
    auto late = std::make_shared<RecordingStudy>();
    first->onNotify = [&](StudyValueEvent& ev) {
        ev.value = platform::Variant(99.0); // later rows see it
        studies.add(late, {"Close"});       // not visited in this pass
    };
    studies.add(first, {"Close"});
    studies.add(second, {"Close"});
    auto ev = event("Close", 1);
    studies.notify(ev);
    ASSERT_EQ(second->received.size(), 1u);
    EXPECT_EQ(number(second->received[0].value), 99.0);
    EXPECT_TRUE(late->received.empty());
    EXPECT_EQ(number(ev.value), 1.0);
}

TEST(StudiesTest, AValuePublishedBackDuringAPassLeavesThePassAlone) {
    Studies studies;
    auto first = std::make_shared<RecordingStudy>(std::vector<std::string>{"A"});
    auto second = std::make_shared<RecordingStudy>(std::vector<std::string>{"B"});
    auto other = std::make_shared<RecordingStudy>(std::vector<std::string>{"O"});
    first->onNotify = [&](StudyValueEvent& ev) {
        if (ev.valueName != "A") return;
        auto back = event("Other", 2);
        studies.notify(back); // a receiver publishing through the same list
    };
    studies.add(first, {"Close"});
    studies.add(other, {"Other"});
    studies.add(second, {"Close"});
    auto ev = event("Close", 1);
    studies.notify(ev);
    ASSERT_EQ(other->received.size(), 1u);
    EXPECT_EQ(number(other->received[0].value), 2);
    ASSERT_EQ(second->received.size(), 1u);
    EXPECT_EQ(second->received[0].valueName, "B");
    EXPECT_EQ(number(second->received[0].value), 1);
    EXPECT_EQ(second->received[0].barNumber, 3);
}

TEST(StudiesTest, NothingOfAValueIsHeldOnceItHasBeenPassedOn) {
    Studies studies;
    auto s = std::make_shared<RecordingStudy>();
    studies.add(s, {"Close"});
    auto point = CreateStudyPoint(1, 2);
    auto publisher = std::make_shared<RecordingStudy>();
    std::weak_ptr<StudyPoint> weakPoint = point;
    std::weak_ptr<RecordingStudy> weakPublisher = publisher;
    auto ev = event("Close", 1);
    ev.value = platform::Variant(point);
    ev.source = publisher;
    studies.notify(ev);
    s->received.clear();
    ev = StudyValueEvent{};
    point.reset();
    publisher.reset();
    EXPECT_TRUE(weakPoint.expired());
    EXPECT_TRUE(weakPublisher.expired());
}

// A study that hands its input values to an inner study, as a study built around another may.
class WrappingStudy : public RecordingStudy {
public:
    explicit WrappingStudy(std::shared_ptr<RecordingStudy> wrapped)
        : RecordingStudy({"Price"}), inner(std::move(wrapped)) {}
    std::shared_ptr<Study> baseStudy() override { return inner; }
    std::shared_ptr<RecordingStudy> inner;
};

TEST(StudiesTest, ValuesGoToTheBaseStudyInRowOrder) {
    Studies studies;
    studies.defaultValueName("MA");
    std::vector<std::string> order;
    auto a = std::make_shared<RecordingStudy>(std::vector<std::string>{"A"});
    auto inner = std::make_shared<RecordingStudy>(std::vector<std::string>{"Inner"});
    auto wrapper = std::make_shared<WrappingStudy>(inner);
    auto c = std::make_shared<RecordingStudy>(std::vector<std::string>{"C"});
    a->onNotify = [&](StudyValueEvent& ev) { order.push_back("a:" + ev.valueName); };
    inner->onNotify = [&](StudyValueEvent& ev) { order.push_back("inner:" + ev.valueName); };
    c->onNotify = [&](StudyValueEvent& ev) { order.push_back("c:" + ev.valueName); };
    studies.add(a, {"MA"});
    studies.add(wrapper, {"$DEFAULT"});
    studies.add(c, {"MA"});
    auto ev = event("MA", 1);
    studies.notify(ev);
    // The wrapper's row takes the input name of the wrapper's definition; its inner study receives it.
    EXPECT_EQ(order, (std::vector<std::string>{"a:A", "inner:Price", "c:C"}));
    EXPECT_TRUE(wrapper->received.empty());
}

TEST(StudiesTest, AFailingDependantStopsThePassAndReachesTheCaller) {
    Studies studies;
    auto first = std::make_shared<RecordingStudy>();
    auto failing = std::make_shared<RecordingStudy>();
    auto last = std::make_shared<RecordingStudy>();
    failing->onNotify = [](StudyValueEvent&) { throw platform::Error(11, "Failing::notify", "Division by zero"); };
    studies.add(first, {"Close"});
    studies.add(failing, {"Close"});
    studies.add(last, {"Close"});
    auto ev = event("Close", 1);
    expectError([&] { studies.notify(ev); }, 11, "Failing::notify", "Division by zero");
    EXPECT_EQ(first->received.size(), 1u);
    EXPECT_TRUE(last->received.empty());
    failing->onNotify = nullptr;
    studies.notify(ev); // the list is usable again after the failure
    EXPECT_EQ(last->received.size(), 1u);
}

TEST(StudiesTest, BarsRequiredAndTickSizes) {
    Studies studies;
    EXPECT_EQ(studies.numberOfBarsRequired(), 0);
    auto a = std::make_shared<RecordingStudy>(std::vector<std::string>{"X", "Y"});
    auto b = std::make_shared<RecordingStudy>(std::vector<std::string>{"Z"});
    auto c = std::make_shared<RecordingStudy>(std::vector<std::string>{"W"});
    a->barsRequired = 20;
    b->barsRequired = 60;
    c->barsRequired = 5;
    studies.add(a, {"Trade", "Bid"});
    studies.add(b, {"Trade"});
    studies.add(c, {"Ask"});
    EXPECT_EQ(studies.numberOfBarsRequired(), 60); // the largest, not the last
    studies.notifyValueTicksize("Trade", 0.25);
    studies.notifyValueTicksize("trade", 0.5); // exact comparison
    ASSERT_EQ(a->tickSizes.size(), 1u);
    EXPECT_EQ(a->tickSizes[0], (std::pair<std::string, double>{"X", 0.25}));
    ASSERT_EQ(b->tickSizes.size(), 1u);
    EXPECT_EQ(b->tickSizes[0].first, "Z");
}

TEST(StudyValueListenersTest, ListenersCompareWithoutRegardToCase) {
    StudyValueListeners listeners;
    auto lower = std::make_shared<RecordingListener>();
    auto other = std::make_shared<RecordingListener>();
    listeners.add(lower, "close");
    listeners.add(other, "Open");
    auto ev = event("Close", 5);
    listeners.notify(ev);
    ASSERT_EQ(lower->received.size(), 1u);
    EXPECT_EQ(lower->received[0].valueName, "Close"); // the caller's own record, not renamed
    EXPECT_TRUE(other->received.empty());
}

TEST(StudyValueListenersTest, RemoveEmptiesEveryRowAndAddingAgainAppends) {
    StudyValueListeners listeners;
    auto twice = std::make_shared<RecordingListener>();
    auto other = std::make_shared<RecordingListener>();
    listeners.add(twice, "X");
    listeners.add(other, "X");
    listeners.add(twice, "X");
    auto ev = event("X", 1);
    listeners.notify(ev);
    EXPECT_EQ(twice->received.size(), 2u);
    listeners.remove(twice);
    EXPECT_EQ(listeners.count(), 3);
    listeners.notify(ev);
    EXPECT_EQ(twice->received.size(), 2u);
    EXPECT_EQ(other->received.size(), 2u);
    std::vector<std::string> order;
    other->onNotify = [&](StudyValueEvent&) { order.push_back("other"); };
    twice->onNotify = [&](StudyValueEvent&) { order.push_back("twice"); };
    listeners.add(twice, "x");
    listeners.notify(ev);
    EXPECT_EQ(order, (std::vector<std::string>{"other", "twice"}));
    EXPECT_EQ(listeners.count(), 4);
}

TEST(StudyValueListenersTest, AFailingListenerStopsThePassAndReachesTheCaller) {
    StudyValueListeners listeners;
    auto failing = std::make_shared<RecordingListener>();
    auto last = std::make_shared<RecordingListener>();
    auto late = std::make_shared<RecordingListener>();
    failing->onNotify = [&](StudyValueEvent&) {
        listeners.add(late, "X"); // waits for the next value
        throw platform::Error(13, "Failing::notify", "Type mismatch");
    };
    listeners.add(failing, "X");
    listeners.add(last, "x");
    auto ev = event("X", 1);
    expectError([&] { listeners.notify(ev); }, 13, "Failing::notify", "Type mismatch");
    EXPECT_TRUE(last->received.empty());
    EXPECT_TRUE(late->received.empty());
}

// By name, and by position, where the only listener of a value is called without a search.
TEST(StudyValueListenersTest, AListenerAddedDuringAPassWaitsForTheNextValue) {
    for (bool byPosition : {false, true}) {
        StudyValueListeners listeners;
        listeners.outputs(platform::libraryKey, {"X"});
        auto adder = std::make_shared<RecordingListener>();
        auto late = std::make_shared<RecordingListener>();
        adder->onNotify = [&](StudyValueEvent&) {
            if (listeners.count() == 1) listeners.add(late, "X");
        };
        listeners.add(adder, "X");
        auto ev = event("X", 1);
        const auto notify = [&] {
            if (byPosition)
                listeners.notify(platform::libraryKey, ev, 0);
            else
                listeners.notify(ev);
        };
        notify();
        EXPECT_TRUE(late->received.empty()) << byPosition;
        notify();
        EXPECT_EQ(adder->received.size(), 2u) << byPosition;
        EXPECT_EQ(late->received.size(), 1u) << byPosition;
    }
}

TEST(StudyValueListenersTest, AListenerMayRemoveItselfWhileNotified) {
    for (bool byPosition : {false, true}) {
        StudyValueListeners listeners;
        listeners.outputs(platform::libraryKey, {"X"});
        auto self = std::make_shared<RecordingListener>();
        std::weak_ptr<RecordingListener> weak = self;
        self->onNotify = [&](StudyValueEvent&) { listeners.remove(weak.lock()); };
        listeners.add(self, "X");
        self.reset(); // only the list holds it now
        auto ev = event("X", 1);
        if (byPosition)
            listeners.notify(platform::libraryKey, ev, 0);
        else
            listeners.notify(ev);
        EXPECT_TRUE(weak.expired()) << byPosition;
        EXPECT_FALSE(listeners.takes(platform::libraryKey, 0)) << byPosition;
        listeners.notify(platform::libraryKey, ev, 0);
        listeners.notify(ev);
    }
}

// A listener removed during a notification made inside another of the same list is let go when the
// outermost one ends, not the inner one; and so again on a later value.
TEST(StudyValueListenersTest, AListenerRemovedInAnInnerNotificationIsLetGoWhenTheOutermostEnds) {
    for (bool byPosition : {false, true}) {
        StudyValueListeners listeners;
        listeners.outputs(platform::libraryKey, {"X"});
        auto ev = event("X", 1);
        auto notify = [&](StudyValueEvent& e) {
            if (byPosition)
                listeners.notify(platform::libraryKey, e, 0);
            else
                listeners.notify(e);
        };
        auto outer = std::make_shared<RecordingListener>();
        std::weak_ptr<RecordingListener> removed;
        bool aliveAfterInner = false;
        outer->onNotify = [&](StudyValueEvent& e) {
            if (outer->received.size() != 1) return;
            StudyValueEvent inner = e;
            notify(inner);
            aliveAfterInner = !removed.expired();
        };
        listeners.add(outer, "X");
        for (int round = 0; round < 2; ++round) {
            auto self = std::make_shared<RecordingListener>();
            removed = self;
            self->onNotify = [&](StudyValueEvent&) { listeners.remove(removed.lock()); };
            listeners.add(self, "X");
            self.reset(); // only the list holds it now
            outer->received.clear();
            aliveAfterInner = false;
            notify(ev);
            EXPECT_TRUE(aliveAfterInner) << byPosition << round;
            EXPECT_TRUE(removed.expired()) << byPosition << round;
        }
    }
}

// Rows matched to the owner's outputs when added answer as matching by name on every value would, for
// either way of publishing, also after the default value name changes.
TEST(StudiesTest, RowsMatchedToOutputsAtAddAnswerAsNamesDo) {
    for (bool byPosition : {false, true}) {
        Studies studies;
        const std::vector<std::string> outputs{"MA", "Close"};
        studies.outputs(platform::libraryKey, outputs);
        auto byDefault = std::make_shared<RecordingStudy>(std::vector<std::string>{"A"});
        auto close = std::make_shared<RecordingStudy>(std::vector<std::string>{"B"});
        auto lower = std::make_shared<RecordingStudy>(std::vector<std::string>{"C"});
        studies.add(byDefault, {DefaultValueName});
        studies.add(close, {"Close"});
        studies.add(lower, {"close"});
        auto publish = [&](int32_t output) {
            auto ev = event(outputs[static_cast<size_t>(output)], output);
            if (byPosition)
                studies.notify(platform::libraryKey, ev, output);
            else
                studies.notify(ev);
        };
        publish(0);
        EXPECT_TRUE(byDefault->received.empty()) << byPosition; // the default name is still empty
        studies.defaultValueName("MA");
        publish(0);
        publish(1);
        ASSERT_EQ(byDefault->received.size(), 1u) << byPosition;
        EXPECT_EQ(byDefault->received[0].valueName, "A");
        ASSERT_EQ(close->received.size(), 1u) << byPosition;
        EXPECT_EQ(close->received[0].valueName, "B");
        EXPECT_TRUE(lower->received.empty()) << byPosition;
    }
}

// A listener may rename the record that the later listeners receive; they are then matched by the new
// name, whichever way the value was published, also when the renamer is the value's only listener.
TEST(StudyValueListenersTest, ARenamedRecordReachesTheListenersOfTheNewName) {
    for (bool byPosition : {false, true})
        for (bool onlyListenerOfSum : {false, true}) {
            StudyValueListeners listeners;
            listeners.outputs(platform::libraryKey, {"Sum", "Count"});
            auto renamer = std::make_shared<RecordingListener>();
            renamer->onNotify = [](StudyValueEvent& ev) { ev.valueName = "count"; };
            auto ofCount = std::make_shared<RecordingListener>();
            auto ofSum = std::make_shared<RecordingListener>();
            auto ofNothing = std::make_shared<RecordingListener>();
            listeners.add(renamer, "SUM");
            listeners.add(ofCount, "Count");
            if (!onlyListenerOfSum) listeners.add(ofSum, "sum");
            listeners.add(ofNothing, "Average");
            auto ev = event("Sum", 1);
            if (byPosition)
                listeners.notify(platform::libraryKey, ev, 0);
            else
                listeners.notify(ev);
            EXPECT_EQ(renamer->received.size(), 1u) << byPosition;
            EXPECT_EQ(ofCount->received.size(), 1u) << byPosition;
            EXPECT_TRUE(ofSum->received.empty()) << byPosition;
            EXPECT_TRUE(ofNothing->received.empty()) << byPosition;
        }
}

// A receiver may keep the source it was given: as a shared_ptr it holds the publisher, as an EventSource
// it names it and answers nothing once the publisher is gone.
TEST(StudiesTest, AKeptSourceHoldsThePublisherOnlyAsASharedPtr) {
    Studies studies;
    studies.outputs(platform::libraryKey, {"Close"});
    auto dependant = std::make_shared<RecordingStudy>();
    EventSource kept;
    std::shared_ptr<platform::Object> held;
    dependant->onNotify = [&](StudyValueEvent& ev) {
        kept = ev.source;
        held = ev.source;
    };
    studies.add(dependant, {"Close"});
    auto publisher = std::make_shared<RecordingStudy>();
    std::weak_ptr<RecordingStudy> watch = publisher;
    auto ev = event("Close", 1);
    ev.source = publisher;
    studies.notify(platform::libraryKey, ev, 0);
    ev.source.reset();
    publisher.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(kept.lock(), held);
    held.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(kept.lock(), nullptr);
}

} // namespace
} // namespace indicore
