// The per-symbol request lock of one connection: history replies are matched to their request by the
// symbol alone, so two history requests for one symbol must not be on the wire together. A consumer takes
// the lock named by (resource, lock type) or waits in a first-in, first-out queue behind its holder and is
// called back when the lock reaches it. A lock id (entry index + 1024) names a table entry, not a grant.
// Made by each connection; library-only. User-interface thread only; callbacks are synchronous.
#pragma once
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace collections {
class Queue;
}

namespace tickferry {

class LockConsumer : public virtual platform::Object {
public:
    virtual void lockAcquired(int32_t lockId) = 0;
    virtual void waitingForLock(int32_t lockId) = 0;
};

struct LockTableEntry {
    bool inUse = false;
    std::string resourceName;
    std::string lockType;
    std::weak_ptr<LockConsumer> holder;
    std::shared_ptr<collections::Queue> waiters; // only while someone waits
};

class LockManager {
public:
    static constexpr int32_t FirstLockId = 1024;
    static constexpr int32_t InitialEntries = 11;
    static constexpr int32_t Growth = 10;

    LockManager();
    ~LockManager();
    LockManager(const LockManager&) = delete;
    LockManager& operator=(const LockManager&) = delete;

    // lockId 0: takes the lock (True) or queues the consumer (False, after waitingForLock); lockId set by
    // either. Any other lockId: True when the consumer holds it, else 0x80040402 "Lock id <id> is not held
    // by this object".
    bool acquireOrVerifyLock(int32_t& lockId, const std::string& resourceName, const std::string& lockType,
                             const std::shared_ptr<LockConsumer>& consumer);
    // Gives the lock back when the consumer holds it: it passes to the first waiter (lockAcquired) or
    // becomes free. From anyone else, or for an id this manager did not give out, nothing changes.
    void releaseLock(int32_t lockId, const std::shared_ptr<LockConsumer>& consumer);
    // Hands on a lock whose holder no longer exists; nothing for a lock whose holder is alive.
    void releaseAbandonedLock(int32_t lockId);
    // Withdraws a waiting consumer; nothing for the holder or a lock not in use; 0x80040402 "Locker is not
    // acquiring this lock" when nobody waits.
    void cancelAcquireLock(const std::string& resourceName, const std::string& lockType,
                           const std::shared_ptr<LockConsumer>& consumer);
    bool holdsLock(int32_t lockId, const std::shared_ptr<LockConsumer>& consumer) const;

    int32_t tableSize() const { return static_cast<int32_t>(entries_.size()); }
    const LockTableEntry& entry(int32_t lockId) const { return entries_.at(static_cast<size_t>(lockId - FirstLockId)); }

private:
    bool acquireLock(const std::string& resourceName, const std::string& lockType,
                     const std::shared_ptr<LockConsumer>& consumer, int32_t& lockId);
    void clearLock(size_t index);
    void handOn(int32_t lockId);
    LockTableEntry* find(int32_t lockId);

    std::vector<LockTableEntry> entries_;
};

} // namespace tickferry
