/*
 * Keeps a table of named locks and queues the consumers that ask for one already taken.
 * acquireOrVerifyLock scans for an entry in use with the same resource and type: a match puts the
 * caller in its queue, otherwise a free entry becomes the lock. A release, by the holder or on
 * behalf of one that has died, goes through handOn, which passes the entry to the next waiter or
 * frees it. Callbacks run inside these calls and may re-enter the table, so they come last.
 */
#include "providers/quotetracker/LockManager.h"

#include "collections/Queue.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Variant.h"

namespace tickferry {

LockManager::LockManager() : entries_(InitialEntries) {}

LockManager::~LockManager() = default;

LockTableEntry* LockManager::find(int32_t lockId) {
    // Widened before the subtraction, since an id near the int32 minimum would overflow.
    const int64_t index = int64_t(lockId) - FirstLockId;
    if (index < 0 || index >= int64_t(entries_.size())) return nullptr;
    return &entries_[static_cast<size_t>(index)];
}

bool LockManager::acquireLock(const std::string& resourceName, const std::string& lockType,
                              const std::shared_ptr<LockConsumer>& consumer, int32_t& lockId) {
    // The highest free entry is taken, so a fresh table hands out 1034 first.
    int64_t freeIndex = -1;
    // The scan cannot stop at a free entry: the same lock may be in use further on, and taking the
    // free one would give it two holders.
    for (size_t i = 0; i < entries_.size(); ++i) {
        LockTableEntry& e = entries_[i];
        if (!e.inUse) {
            freeIndex = int64_t(i);
            continue;
        }
        if (e.resourceName == resourceName && e.lockType == lockType) {
            if (!e.waiters) {
                e.waiters = collections::createQueue();
                e.waiters->initialCapacity(4);
            }
            e.waiters->addToEnd(platform::Variant(std::static_pointer_cast<platform::Object>(consumer)));
            lockId = static_cast<int32_t>(i) + FirstLockId;
            consumer->waitingForLock(lockId);
            return false;
        }
    }
    // A full table of 11 grows to 21 and this request gets index 11, id 1035; another name asked
    // for next gets index 20, id 1044.
    if (freeIndex < 0) {
        freeIndex = int64_t(entries_.size());
        entries_.resize(entries_.size() + Growth);
    }
    LockTableEntry& e = entries_[static_cast<size_t>(freeIndex)];
    e.lockType = lockType;
    e.inUse = true;
    e.resourceName = resourceName;
    e.holder = consumer;
    lockId = static_cast<int32_t>(freeIndex) + FirstLockId;
    return true;
}

bool LockManager::acquireOrVerifyLock(int32_t& lockId, const std::string& resourceName, const std::string& lockType,
                                      const std::shared_ptr<LockConsumer>& consumer) {
    if (lockId == 0) return acquireLock(resourceName, lockType, consumer, lockId);
    if (holdsLock(lockId, consumer)) return true;
    throw platform::Error(platform::errors::InvalidArgument, "Tickferry.LockManager::acquireOrVerifyLock",
                          "Lock id " + std::to_string(lockId) + " is not held by this object");
}

bool LockManager::holdsLock(int32_t lockId, const std::shared_ptr<LockConsumer>& consumer) const {
    const int64_t index = int64_t(lockId) - FirstLockId;
    if (index < 0 || index >= int64_t(entries_.size())) return false;
    const LockTableEntry& e = entries_[static_cast<size_t>(index)];
    // An expired holder locks to null, so without the test on consumer a null caller would pass
    // for it.
    return e.inUse && consumer && e.holder.lock() == consumer;
}

void LockManager::releaseLock(int32_t lockId, const std::shared_ptr<LockConsumer>& consumer) {
    // Only the holder gives a lock back: a request that is cancelled while still waiting, or after its
    // lock moved on, must not take the lock from whoever holds it now.
    if (!holdsLock(lockId, consumer)) return;
    handOn(lockId);
}

void LockManager::releaseAbandonedLock(int32_t lockId) {
    const LockTableEntry* e = find(lockId);
    if (!e || !e->inUse || !e->holder.expired()) return;
    handOn(lockId);
}

// The id must name an entry in use, which both callers have checked. A queue exists only while
// somebody is in it, so removeFromFront has a waiter to return.
void LockManager::handOn(int32_t lockId) {
    LockTableEntry* e = find(lockId);
    if (!e->waiters) {
        clearLock(static_cast<size_t>(lockId - FirstLockId));
        return;
    }
    auto next = std::dynamic_pointer_cast<LockConsumer>(e->waiters->removeFromFront().objectValue());
    e->holder = next;
    // The entry is finished before the callback, which may release the lock again or grow the
    // table and leave e dangling.
    if (e->waiters->count() == 0) e->waiters.reset();
    if (next) next->lockAcquired(lockId);
}

void LockManager::clearLock(size_t index) {
    LockTableEntry& e = entries_[index];
    e.lockType.clear();
    e.resourceName.clear();
    e.inUse = false;
    e.holder.reset();
    e.waiters.reset();
}

void LockManager::cancelAcquireLock(const std::string& resourceName, const std::string& lockType,
                                    const std::shared_ptr<LockConsumer>& consumer) {
    for (LockTableEntry& e : entries_) {
        if (!e.inUse || e.resourceName != resourceName || e.lockType != lockType) continue;
        // At most one entry in use carries a given name and type, so the first match settles the
        // call.
        if (e.holder.lock() == consumer) return;
        if (!e.waiters)
            throw platform::Error(platform::errors::InvalidArgument, "Tickferry.LockManager::cancelAcquireLock",
                                  "Locker is not acquiring this lock");
        e.waiters->remove(platform::Variant(std::static_pointer_cast<platform::Object>(consumer)));
        if (e.waiters->count() == 0) e.waiters.reset();
        return;
    }
}

} // namespace tickferry
