/*
 * These tests follow items through the queue's circular storage: set-up, growth, removal from the
 * middle and the errors. Order is checked by emptying the queue from the front, which leaves it
 * empty afterwards.
 */
#include "collections/Queue.h"

#include "platform/ErrorNumbers.h"
#include "testing/ErrorAssertions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using collections::Queue;
using platform::Variant;
using testsupport::expectError;
namespace errors = platform::errors;

namespace {

std::vector<std::string> drain(Queue& q) {
    std::vector<std::string> out;
    while (q.count() > 0)
        out.push_back(platform::CStr(q.removeFromFront()));
    return out;
}

} // namespace

TEST(Queue, SettingUpRefusesNonPositiveSizesAndUseBeforeSetUp) {
    Queue q;
    expectError([&] { q.addToEnd("a"); }, errors::InvalidState, "Queue::addToEnd", "Queue not initialised");
    for (int32_t n : {0, -1}) {
        expectError([&] { q.initialCapacity(n); }, errors::InvalidArgument, "BrokerlinkSP.Queue::initialCapacity",
                    "Initial capaciy must be >0");
    }
    expectError([&] { q.capacityIncrement(0); }, errors::InvalidArgument, "BrokerlinkSP.Queue::capacityIncrement",
                "Capaciy increment must be >0");
}

TEST(Queue, GrowingKeepsOrderWhenFullAndWhenWrapped) {
    Queue small;
    small.initialCapacity(2);
    // The third item finds both indexes at 0 and the storage full; nothing has wrapped, so growth
    // moves no item and c goes to slot 2.
    for (const char* s : {"a", "b", "c"})
        small.addToEnd(s);
    EXPECT_EQ(small.capacity(), 4);
    EXPECT_EQ(drain(small), (std::vector<std::string>{"a", "b", "c"}));

    Queue q;
    q.initialCapacity(4);
    for (const char* s : {"a", "b", "c", "d"})
        q.addToEnd(s);
    EXPECT_EQ(platform::CStr(q.removeFromFront()), "a");
    EXPECT_EQ(platform::CStr(q.removeFromFront()), "b");
    // e and f fill slots 0 and 1, where the front is 2; g then makes the queue grow, e and f move
    // to 4 and 5, and g takes 6.
    for (const char* s : {"e", "f", "g"})
        q.addToEnd(s);
    EXPECT_EQ(q.capacity(), 8);
    EXPECT_EQ(drain(q), (std::vector<std::string>{"c", "d", "e", "f", "g"}));
}

TEST(Queue, GrowingByLessThanTheWrappedPartKeepsOrder) {
    Queue q;
    q.initialCapacity(4);
    q.capacityIncrement(1);
    for (const char* s : {"a", "b", "c", "d"})
        q.addToEnd(s);
    q.removeFromFront();
    q.addToEnd("e");
    q.removeFromFront();
    q.addToEnd("f");
    // f sits in slot 1 by now. Growing to 5 slots sends e to 4 and f to 0, and g takes 1; growing
    // to 6 for h sends f to 5 and g to 0, and h takes 1.
    q.addToEnd("g");
    q.addToEnd("h");
    EXPECT_EQ(drain(q), (std::vector<std::string>{"c", "d", "e", "f", "g", "h"}));
}

TEST(Queue, RemovingByKeyOrObjectLeavesTheOthersInOrder) {
    Queue q;
    q.initialCapacity(4);
    const std::string ka = q.addToEnd("a");
    const std::string kb = q.addToEnd("b");
    q.addToEnd("c");
    EXPECT_NE(ka, kb);
    q.remove(kb);
    EXPECT_EQ(q.count(), 2);
    // Both slots ahead of c are now marked, so the next removal from the front has to pass two of
    // them.
    q.remove(ka);
    EXPECT_EQ(platform::CStr(q.removeFromFront()), "c");

    struct Thing : platform::Object {};
    auto obj = std::make_shared<Thing>();
    q.addToEnd("x");
    const std::string ko = q.addToEnd(obj);
    q.remove(Variant(obj));
    EXPECT_EQ(q.count(), 1);
    // Removal by object cleared the key as well, so the same item cannot be taken out twice and
    // the count stays at 1.
    expectError([&] { q.remove(ko); }, errors::InvalidArgument, "Queue::remove", "Specified item not in queue");
    EXPECT_EQ(q.count(), 1);
    expectError([&] { q.remove(Variant(5)); }, errors::InvalidArgument, "Queue::remove",
                "Argument type must be string or object");
}

TEST(Queue, FrontMovesPastRemovedSlotsAndSlotsAreReused) {
    Queue q;
    q.initialCapacity(3);
    const std::string ka = q.addToEnd("a");
    const std::string kb = q.addToEnd("b");
    q.remove(ka);
    EXPECT_EQ(q.frontKey(), kb);
    q.remove(kb);
    // The count is 0 although front stands at slot 1 and back at 2, with marked slots left behind.
    EXPECT_EQ(q.count(), 0);
    expectError([&] { q.frontKey(); }, errors::InvalidState, "Queue::frontKey", "Queue empty");
    const std::string kc = q.addToEnd("c");
    // d goes into slot 0, which a had left marked as removed; adding must clear that mark or d
    // would be skipped.
    q.addToEnd("d");
    EXPECT_EQ(q.frontKey(), kc);
    EXPECT_EQ(drain(q), (std::vector<std::string>{"c", "d"}));
}

TEST(Queue, TakingFromAnEmptyQueueNamesTheFailpoint) {
    Queue q;
    q.initialCapacity(1);
    expectError([&] { q.removeFromFront(); }, errors::InvalidState, "",
                "Queue::removeFromFront(failpoint=0): Queue empty");
    expectError([&] { q.remove("k"); }, errors::InvalidState, "Queue::remove", "Queue empty");
}
