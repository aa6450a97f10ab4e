// The per-symbol request lock: ids, waiting and hand-over in arrival order, growth, and the refusals.
#include "providers/quotetracker/LockManager.h"
#include "platform/Error.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tickferry::test {
namespace {

// Exercises LockManager with lockers that write their callbacks into one shared log, so the order
// of events across several lockers can be compared. acquireOrVerifyLock reads and writes its id
// argument: 0 asks for a lock on the symbol, while an id already given is checked against its
// holder. A caller that must wait gets false, and hears through lockAcquired when its turn comes.
class Locker : public LockConsumer {
public:
    explicit Locker(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
    void lockAcquired(int32_t id) override { log_.push_back(name_ + " acquired " + std::to_string(id)); }
    void waitingForLock(int32_t id) override { log_.push_back(name_ + " waiting " + std::to_string(id)); }

private:
    std::vector<std::string>& log_;
    std::string name_;
};

class Locks : public ::testing::Test {
public:
    std::shared_ptr<Locker> locker(const std::string& name) { return std::make_shared<Locker>(log, name); }
    LockManager locks;
    std::vector<std::string> log;
};

TEST_F(Locks, TheHighestFreeEntryIsTakenAtOnceWithoutACallback) {
    auto a = locker("a"), b = locker("b");
    int32_t ida = 0, idb = 0;
    EXPECT_TRUE(locks.acquireOrVerifyLock(ida, "ES", "GHD", a));
    EXPECT_EQ(ida, 1034);
    EXPECT_TRUE(locks.acquireOrVerifyLock(idb, "NQ", "GHD", b));
    EXPECT_EQ(idb, 1033);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(locks.acquireOrVerifyLock(ida, "ignored", "ignored", a)); // verify: the names are not compared
    locks.releaseLock(ida, a);
    int32_t again = 0;
    // Id 1034 is free again and higher than the unused 1032, so it is handed out next.
    EXPECT_TRUE(locks.acquireOrVerifyLock(again, "YM", "GHD", locker("c")));
    EXPECT_EQ(again, 1034);
}

TEST_F(Locks, WaitersGetTheLockInTurnUnderTheSameId) {
    auto a = locker("a"), b = locker("b"), c = locker("c");
    int32_t ida = 0, idb = 0, idc = 0;
    locks.acquireOrVerifyLock(ida, "ES", "GHD", a);
    EXPECT_FALSE(locks.acquireOrVerifyLock(idb, "ES", "GHD", b));
    EXPECT_FALSE(locks.acquireOrVerifyLock(idc, "ES", "GHD", c));
    EXPECT_EQ(log, (std::vector<std::string>{"b waiting 1034", "c waiting 1034"}));
    locks.releaseLock(ida, a);
    EXPECT_EQ(log.back(), "b acquired 1034");
    // The hand-over made b the holder, so the same call that had to wait now verifies, and adds
    // nothing to the log.
    EXPECT_TRUE(locks.acquireOrVerifyLock(idb, "ES", "GHD", b));
    try {
        // Releasing did not reset ida, still 1034, so this is a verify and is refused; it does not
        // queue a behind c.
        locks.acquireOrVerifyLock(ida, "ES", "GHD", a);
        FAIL();
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), static_cast<int32_t>(0x80040402u));
        EXPECT_EQ(e.source(), "Tickferry.LockManager::acquireOrVerifyLock");
        EXPECT_EQ(e.description(), "Lock id 1034 is not held by this object");
    }
    // A give-back from one who no longer holds it changes nothing.
    locks.releaseLock(ida, a);
    EXPECT_TRUE(locks.holdsLock(1034, b));
    EXPECT_EQ(log.size(), 3u);
    locks.releaseLock(idb, b);
    EXPECT_EQ(log.back(), "c acquired 1034");
    locks.releaseLock(idc, c);
    // No one waits behind c, so its release frees the entry instead of handing it on.
    EXPECT_FALSE(locks.entry(1034).inUse);
}

TEST_F(Locks, CancellingWithdrawsAWaiterOnly) {
    auto a = locker("a"), b = locker("b");
    int32_t ida = 0, idb = 0;
    locks.acquireOrVerifyLock(ida, "ES", "GHD", a);
    try {
        // The lock exists, but b neither holds it nor waits for it; that is the case refused with
        // an error.
        locks.cancelAcquireLock("ES", "GHD", b);
        FAIL();
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.source(), "Tickferry.LockManager::cancelAcquireLock");
        EXPECT_EQ(e.description(), "Locker is not acquiring this lock");
    }
    locks.acquireOrVerifyLock(idb, "ES", "GHD", b);
    locks.cancelAcquireLock("ES", "GHD", a); // the holder: nothing
    locks.cancelAcquireLock("NQ", "GHD", a); // no such lock: nothing
    locks.cancelAcquireLock("ES", "GHD", b);
    // The only waiter has withdrawn, so the entry goes free and the log gains no "b acquired".
    locks.releaseLock(ida, a);
    EXPECT_FALSE(locks.entry(1034).inUse);
    EXPECT_EQ(log, std::vector<std::string>{"b waiting 1034"});
}

TEST_F(Locks, TwelveSymbolsGrowTheTableAndNamesCompareExactly) {
    std::vector<std::shared_ptr<Locker>> holders;
    int32_t last = 0;
    for (int i = 0; i < 12; ++i) {
        holders.push_back(locker("l"));
        // With the previous id left in, the call would verify another locker's lock and throw.
        last = 0;
        EXPECT_TRUE(locks.acquireOrVerifyLock(last, "S" + std::to_string(i), "GHD", holders.back()));
    }
    EXPECT_EQ(locks.tableSize(), 21);
    // Eleven locks count down from 1034 to 1024; the twelfth finds none free, the table grows by
    // ten, and the lock gets the first new id, 1035.
    EXPECT_EQ(last, 1035);

    int32_t lower = 0, upper = 0;
    auto x = locker("x");
    EXPECT_TRUE(locks.acquireOrVerifyLock(lower, "es", "GHD", x));
    EXPECT_TRUE(locks.acquireOrVerifyLock(upper, "ES", "GHD", x));
    EXPECT_NE(lower, upper);
}

} // namespace
} // namespace tickferry::test
