/*
 * Items enter at back_ and leave at front_, both wrapping round entries_, while count_ tells how
 * many are live. Equal indexes can mean a full or an empty queue, so count_ decides between the
 * two. Taking an item out of the middle lowers count_ at once but leaves its slot marked, and the
 * next call that needs the front passes over it. The initial capacity must be set before the first
 * item is added; adding to full storage makes it grow.
 */
#include "collections/Queue.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "velmora/UtilityGlobals.h"

#include <exception>

namespace collections {

using platform::Error;
namespace errors = platform::errors;

std::shared_ptr<Queue> createQueue() {
    return std::make_shared<Queue>();
}

void Queue::initialCapacity(int32_t value) {
    if (value <= 0) {
        throw Error(errors::InvalidArgument, "BrokerlinkSP.Queue::initialCapacity", "Initial capaciy must be >0");
    }
    entries_.assign(static_cast<size_t>(value), Entry{});
    // Unless an increment was chosen earlier, growth goes by the initial size: 4 slots become 8,
    // then 12.
    if (increment_ == 0) increment_ = value;
    initialised_ = true;
}

void Queue::capacityIncrement(int32_t value) {
    if (value <= 0) {
        throw Error(errors::InvalidArgument, "BrokerlinkSP.Queue::capacityIncrement", "Capaciy increment must be >0");
    }
    increment_ = value;
}

void Queue::grow() {
    const int32_t oldSize = capacity();
    entries_.resize(static_cast<size_t>(oldSize + increment_));
    if (back_ > front_) return;
    // The live part wraps round the end (or fills the storage): the slots before back follow the old end,
    // moved in increasing order so that an increment smaller than back keeps their order.
    const int32_t newSize = capacity();
    // With 4 slots, front and back at 2 and an increment of 1, slot 0 moves to 4, slot 1 to (1 +
    // 4) % 5 = 0, and back becomes 1.
    for (int32_t i = 0; i < back_; ++i) {
        auto& from = entries_[static_cast<size_t>(i)];
        entries_[static_cast<size_t>((i + oldSize) % newSize)] = std::move(from);
        from = Entry{};
    }
    back_ = (back_ + oldSize) % newSize;
}

std::string Queue::addToEnd(const platform::Variant& item) {
    if (!initialised_) throw Error(errors::InvalidState, "Queue::addToEnd", "Queue not initialised");
    std::string key;
    try {
        // The key is drawn before any slot or index changes, so a failure leaves the queue as it
        // was.
        key = velmora::generateGUIDString();
    } catch (const std::exception&) {
        throw Error(errors::CreateFailed, "Queue::generateGUID", "Can't create GUID");
    }
    if (back_ == front_ && count_ != 0) grow();
    // Taken after grow, whose resize may move the slots and leave an earlier reference dangling.
    auto& slot = entries_[static_cast<size_t>(back_)];
    slot.item = item;
    slot.key = std::move(key);
    // A reused slot may still carry the mark of an item removed earlier.
    slot.removed = false;
    back_ = next(back_);
    ++count_;
    return slot.key;
}

void Queue::skipRemoved() {
    // The loop ends because the callers have seen count_ above zero, so an unmarked slot lies
    // ahead.
    while (entries_[static_cast<size_t>(front_)].removed)
        front_ = next(front_);
}

std::string Queue::frontKey() {
    if (count_ == 0) throw Error(errors::InvalidState, "Queue::frontKey", "Queue empty");
    skipRemoved();
    return entries_[static_cast<size_t>(front_)].key;
}

platform::Variant Queue::removeFromFront() {
    if (count_ == 0) {
        throw Error(errors::InvalidState, "Queue::removeFromFront", "Queue::removeFromFront(failpoint=0): Queue empty");
    }
    skipRemoved();
    auto& slot = entries_[static_cast<size_t>(front_)];
    platform::Variant item = std::move(slot.item);
    // Item and key are emptied so that the spent slot keeps no object alive.
    slot.item = platform::Variant();
    slot.key.clear();
    front_ = next(front_);
    --count_;
    return item;
}

void Queue::remove(const platform::Variant& keyOrItem) {
    if (count_ == 0) throw Error(errors::InvalidState, "Queue::remove", "Queue empty");
    const bool byKey = keyOrItem.isString();
    if (!byKey && !keyOrItem.isObject()) {
        throw Error(errors::InvalidArgument, "Queue::remove", "Argument type must be string or object");
    }
    // front up to the slot before back; every slot when the storage is full.
    int32_t index = front_;
    for (int32_t n = 0; n < capacity(); ++n, index = next(index)) {
        if (n > 0 && index == back_) break;
        auto& slot = entries_[static_cast<size_t>(index)];
        if (slot.removed || slot.key.empty()) continue;
        const bool match = byKey ? slot.key == keyOrItem.stringValue()
                                 : slot.item.isObject() && slot.item.objectValue() == keyOrItem.objectValue();
        if (!match) continue;
        slot.removed = true;
        slot.key.clear();
        slot.item = platform::Variant();
        --count_;
        return;
    }
    throw Error(errors::InvalidArgument, "Queue::remove", "Specified item not in queue");
}

} // namespace collections
