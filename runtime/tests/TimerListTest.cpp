/*
 * Drives timer lists through both of their clocks: a list fed by SetTime, where the test decides
 * what the present is, and a list on its own interval timer, which the fixture's virtual loop
 * moves along. The expiry tests add items, move time and compare the names gathered in `events`,
 * in the order they were raised. The helpers subscribe to a list and to its items and keep the
 * connections in the fixture. An item's own event is expected just before the list's event for the
 * same item.
 */
#include "runtime/TimerList.h"

#include "platform/ErrorNumbers.h"
#include "platform/Log.h"
#include "testing/ErrorAssertions.h"
#include "testing/LogCapture.h"
#include "testing/ThreadState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace chronel;
using namespace testsupport;
using namespace platform::errors;

namespace {

// Dates count days as doubles, so one second is 1/86400 and `46000.0 + 4 * Second` is four seconds
// past midnight.
constexpr double Second = 1.0 / 86400;

class TimerListTest : public ThreadStateTest {
protected:
    // Records "name" for each Expired and "list:name" for each ItemExpired of `list`.
    void watch(const std::shared_ptr<TimerList>& list) {
        connections.push_back(list->ItemExpired.connect([this](const std::shared_ptr<TimerListItem>& item) {
            events.push_back("list:" + platform::CStr(item->data()));
        }));
    }
    std::shared_ptr<TimerListItem> add(const std::shared_ptr<TimerList>& list, const std::string& name,
                                       platform::Variant expiry, ExpiryTimeUnits units = ExpiryTimeUnitSeconds) {
        auto item = list->Add(name, expiry, units);
        connections.push_back(item->Expired.connect([this, name] { events.push_back(name); }));
        return item;
    }
    // Timing has to start before SetTime, which raises in the Stopped state. The start date then
    // becomes the present from which the relative expiries of later items are counted.
    std::shared_ptr<TimerList> callerTimeList(platform::Date start = 46000.0) {
        auto list = createTimerList(500, true);
        list->StartTiming();
        list->SetTime(start);
        watch(list);
        return list;
    }

    std::vector<std::string> events;
    std::vector<platform::Connection> connections;
};

// At +4 s only the 3 s item is due. The step to +10 s takes the four 5 s items and the 8 s one in
// a single pass, so the order seen is that of the chain and not of separate calls.
TEST_F(TimerListTest, ItemsExpireEarliestFirstAndAmongEqualsLastAddedFirst) {
    auto list = callerTimeList();
    add(list, "a", 5);
    add(list, "b", 5);
    add(list, "c", 5);
    add(list, "late", 8);
    add(list, "early", 3);
    add(list, "d", 5); // found by walking the chain, it still goes before its equals
    list->SetTime(46000.0 + 4 * Second);
    EXPECT_EQ(events, (std::vector<std::string>{"early", "list:early"}));
    list->SetTime(46000.0 + 10 * Second);
    EXPECT_EQ(events, (std::vector<std::string>{"early", "list:early", "d", "list:d", "c", "list:c", "b", "list:b", "a",
                                                "list:a", "late", "list:late"}));
}

// An expiry must lie strictly after the present: 0 seconds, and a date equal to the list's current
// time, are refused just like -2. The units are held as int32_t so that 3, which is no valid unit,
// can be passed through the cast.
TEST_F(TimerListTest, AddErrorsLeaveTheListUnchanged) {
    auto list = callerTimeList();
    struct Case {
        platform::Variant expiry;
        int32_t units;
        const char* description;
    } cases[] = {
        {"tomorrow", ExpiryTimeUnitDateTime, "expiryTime is not a valid date"},
        {"five", ExpiryTimeUnitSeconds, "expiryTime is not a valid number"},
        {"five", ExpiryTimeUnitMilliseconds, "expiryTime is not a valid number"},
        {1e12, ExpiryTimeUnitSeconds, "expiryTime is not a valid number"},
        {5, 3, "units argument invalid"},
        {0, ExpiryTimeUnitSeconds, "Expiry time is before present"},
        {-2, ExpiryTimeUnitMilliseconds, "Expiry time is before present"},
        {platform::Variant(platform::Date(46000.0)), ExpiryTimeUnitDateTime, "Expiry time is before present"},
    };
    for (const auto& c : cases) {
        const platform::Error e = errorOf([&] { list->Add("x", c.expiry, static_cast<ExpiryTimeUnits>(c.units)); });
        EXPECT_EQ(e.number(), InvalidArgument);
        EXPECT_EQ(e.source(), "Chronel.TimerList:AddTimerListItem");
        EXPECT_EQ(e.description(), c.description);
    }
    // A thousand days on, an item left behind by a failed Add would be due, and `watch` would
    // record it as "list:x".
    list->SetTime(47000.0);
    EXPECT_TRUE(events.empty());
}

TEST_F(TimerListTest, SetTimeErrors) {
    auto own = createTimerList(500);
    platform::Error e = errorOf([&] { own->SetTime(46000.0); }); // own time is told first, stopped or not
    EXPECT_EQ(e.description(), "Caller can't set time when UseCallerSuppliedTime is false");
    own->StartTiming();
    e = errorOf([&] { own->SetTime(46000.0); });
    EXPECT_EQ(e.number(), InvalidState);
    EXPECT_EQ(e.source(), "Chronel.TimerList:SetTime");
    EXPECT_EQ(e.description(), "Caller can't set time when UseCallerSuppliedTime is false");

    // With caller time the mode is right, so the state is what gets reported: the list was never
    // started.
    auto caller = createTimerList(500, true);
    e = errorOf([&] { caller->SetTime(46000.0); });
    EXPECT_EQ(e.number(), InvalidState);
    EXPECT_EQ(e.source(), "Chronel.TimerList:SetTime");
    EXPECT_EQ(e.description(), "Can't set time in the Stopped state");
}

// With a 500 ms interval the ticks at 500 and 1000 find the item not yet due at 1200, and the tick
// at 1500 expires it. An own-time item can therefore be late by up to nearly one interval.
TEST_F(TimerListTest, OwnTimeItemExpiresAtTheFirstTickAtOrAfterItsTime) {
    auto list = createTimerList(500);
    watch(list);
    list->StartTiming();
    EXPECT_EQ(loop.pendingTimers(), 0u); // nothing to look at yet
    add(list, "x", 1200, ExpiryTimeUnitMilliseconds);
    std::vector<int64_t> when;
    auto c = list->ItemExpired.connect([&](const std::shared_ptr<TimerListItem>&) { when.push_back(nowMs()); });
    loop.advance(1000);
    EXPECT_TRUE(when.empty());
    loop.advance(1000);
    EXPECT_EQ(when, std::vector<int64_t>{1500});
    EXPECT_EQ(loop.pendingTimers(), 0u); // the list's timer stopped with the list empty
}

TEST_F(TimerListTest, RemovingTheLastItemStopsTheListsTimer) {
    auto list = createTimerList(500);
    list->StartTiming();
    auto a = add(list, "a", 2);
    auto b = add(list, "b", 3);
    // With b still in the list its timer has to stay armed; taking out b leaves nothing to wait
    // for.
    list->Remove(a);
    EXPECT_EQ(loop.pendingTimers(), 1u);
    list->Remove(b);
    EXPECT_EQ(loop.pendingTimers(), 0u);
    loop.advance(5000);
    EXPECT_TRUE(events.empty());
}

// If each item's destructor freed the next one, 300001 items would nest as many calls. Since
// equals go in at the head, the first item ends up at the tail, and its expiry shows that the
// chain was freed right to the far end.
TEST_F(TimerListTest, AListOfManyItemsIsFreedWithoutExhaustingTheStack) {
    auto list = callerTimeList();
    std::weak_ptr<TimerListItem> first = list->Add(0, 5);
    for (int i = 0; i < 300000; ++i)
        list->Add(i, 5); // equal expiries go in at the head
    list.reset();
    EXPECT_TRUE(first.expired());
}

TEST_F(TimerListTest, CallerTimeCountsFromZeroBeforeTheFirstSetTime) {
    auto list = createTimerList(500, true);
    watch(list);
    list->StartTiming();
    add(list, "x", 5);
    add(list, "y", 1500, ExpiryTimeUnitMilliseconds);
    list->SetTime(1.0 * Second); // 1 s after the zero date: y (1.5 s) waits, x (5 s) too
    EXPECT_TRUE(events.empty());
    // Both items are long overdue here, yet y goes first although it was added second: 1.5 s comes
    // before 5 s.
    list->SetTime(46000.0);
    EXPECT_EQ(events, (std::vector<std::string>{"y", "list:y", "x", "list:x"}));
}

// Fractions of a unit are rounded half to even, so 1.5 s and 2.5 s both become 2 s, and 2.5 ms
// becomes 2 ms. The 1500 ms case stays at 1.5 s because the rounding is done in the item's own
// unit. Near 46000 neighbouring doubles lie about 6.3e-7 s apart, which is why the tolerance is no
// tighter than 1e-6.
TEST_F(TimerListTest, ExpiriesCountWholeUnitsFromTheCurrentTime) {
    auto list = callerTimeList();
    struct Case {
        double expiry;
        ExpiryTimeUnits units;
        double expectedSeconds;
    } cases[] = {
        {1.5, ExpiryTimeUnitSeconds, 2},
        {2.5, ExpiryTimeUnitSeconds, 2},
        {1500, ExpiryTimeUnitMilliseconds, 1.5},
        {2.5, ExpiryTimeUnitMilliseconds, 0.002},
    };
    for (const auto& c : cases)
        EXPECT_NEAR((list->Add("x", c.expiry, c.units)->expiryTime() - 46000.0) * 86400.0, c.expectedSeconds, 1e-6)
            << c.expiry;
}

// The due moment is fixed when the item is added. Setting the clock back a thousand days neither
// expires nor postpones it, and reaching that moment exactly is enough.
TEST_F(TimerListTest, EarlierTimeExpiresNothing) {
    auto list = callerTimeList();
    add(list, "x", 5);
    list->SetTime(45000.0);
    EXPECT_TRUE(events.empty());
    list->SetTime(46000.0 + 5 * Second);
    EXPECT_EQ(events, (std::vector<std::string>{"x", "list:x"}));
}

// All three items are due at +10 s, but a's listener takes out b before the pass gets to it, so b
// is never reported. The new d is due at +11 s and not at +2 s, which keeps it out of the running
// pass.
TEST_F(TimerListTest, ListenersMayRemoveAndAddDuringAPass) {
    auto list = callerTimeList();
    auto a = add(list, "a", 1);
    auto b = add(list, "b", 2);
    add(list, "c", 3);
    connections.push_back(a->Expired.connect([&] {
        list->Remove(a); // already unlinked: nothing happens
        list->Remove(b);
        add(list, "d", 1); // counted from the time being processed
    }));
    list->SetTime(46000.0 + 10 * Second);
    EXPECT_EQ(events, (std::vector<std::string>{"a", "list:a", "c", "list:c"}));
    list->SetTime(46000.0 + 11 * Second);
    EXPECT_EQ(events, (std::vector<std::string>{"a", "list:a", "c", "list:c", "d", "list:d"}));
}

TEST_F(TimerListTest, RemovingAnItemNotInTheListChangesNothing) {
    auto first = callerTimeList();
    auto other = callerTimeList();
    auto a = add(first, "a", 1);
    add(first, "b", 2);
    auto gone = add(other, "gone", 1);
    add(other, "stays", 9);
    other->SetTime(46000.0 + 1 * Second);
    // Drops the expiry of "gone", so that the comparison below sees what `first` raises and
    // nothing earlier.
    events.clear();

    first->Remove(gone); // already expired elsewhere
    other->Remove(a);    // an item of another list keeps its place in its own
    first->SetTime(46000.0 + 5 * Second);
    EXPECT_EQ(events, (std::vector<std::string>{"a", "list:a", "b", "list:b"}));
}

// The recording listener was connected first, so "bad" is noted before the second listener throws.
// The list's event must still follow, and the pass at +1.5 s would report the item again if the
// error had left it linked.
TEST_F(TimerListTest, AnItemWhoseListenerRaisesExpiresOnceAndIsLogged) {
    testsupport::LogCapture log;
    auto list = callerTimeList();
    auto bad = add(list, "bad", 1);
    add(list, "next", 2);
    connections.push_back(bad->Expired.connect([] { throw platform::Error(5, "Listener", "cannot cope"); }));
    list->SetTime(46000.0 + 1 * Second);
    list->SetTime(46000.0 + 1.5 * Second);
    list->SetTime(46000.0 + 2 * Second);
    EXPECT_EQ(events, (std::vector<std::string>{"bad", "list:bad", "next", "list:next"}));
    EXPECT_TRUE(log.contains("cannot cope"));
}

// The item stays due at 250 ms while the list is stopped. By the restart at 1000 ms it is overdue,
// so one 100 ms interval is enough; a count begun afresh would need three.
TEST_F(TimerListTest, StoppedListKeepsItsItems) {
    auto list = createTimerList(100);
    watch(list);
    add(list, "x", 250, ExpiryTimeUnitMilliseconds);
    EXPECT_EQ(loop.pendingTimers(), 0u); // added while stopped: nothing armed
    list->StartTiming();
    list->StopTiming();
    EXPECT_EQ(list->State(), TimerStopped);
    loop.advance(1000);
    EXPECT_TRUE(events.empty());
    list->StartTiming();
    loop.advance(100);
    EXPECT_EQ(events, (std::vector<std::string>{"x", "list:x"}));
}

// The interval of 0 is not noticed until a timer has to be armed, so starting the empty list
// succeeds and the first Add raises.
TEST_F(TimerListTest, AListWithoutAnIntervalCannotTime) {
    auto list = createTimerList(0);
    list->StartTiming(); // empty: nothing to arm yet
    auto first = errorOf([&] { list->Add("x", 1); });
    EXPECT_EQ(first.number(), CreateFailed);
    EXPECT_EQ(first.description(), "Failed to create timer");
    list->StopTiming();
    auto second = errorOf([&] { list->StartTiming(); }); // the item went in before the timer failed
    EXPECT_EQ(second.number(), CreateFailed);
}

// An object must come back as the same instance, which the pointer comparison checks; a number
// comes back by value.
TEST_F(TimerListTest, DataKeepsObjectsAndCopiesValues) {
    struct Thing : platform::Object {};
    auto thing = std::make_shared<Thing>();
    auto list = callerTimeList();
    auto item = list->Add(thing, 1);
    EXPECT_EQ(item->data().objectValue(), thing);
    EXPECT_EQ(platform::CLng(list->Add(42, 1)->data()), 42);
}

} // namespace
