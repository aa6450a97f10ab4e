// A first-in first-out queue of Variants in a growable circular array. Every item gets a unique key when
// it is added, so that an owner can take it out of the middle later by key (or by the object itself)
// without moving the other items: the slot is only marked removed and skipped when the front reaches it.
#pragma once
#include "platform/Object.h"
#include "platform/Variant.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace collections {

class Queue : public platform::Object {
public:
    int32_t capacity() const { return static_cast<int32_t>(entries_.size()); }
    void capacityIncrement(int32_t value);
    std::string frontKey();
    // Set once, right after creation and before the first addToEnd; discards any earlier contents.
    void initialCapacity(int32_t value);
    int32_t count() const { return count_; }

    std::string addToEnd(const platform::Variant& item);
    // A key text (exact compare) or an object (identity).
    void remove(const platform::Variant& keyOrItem);
    platform::Variant removeFromFront();

private:
    struct Entry {
        platform::Variant item;
        std::string key;
        bool removed = false;
    };
    int32_t next(int32_t index) const { return (index + 1) % capacity(); }
    void grow();
    void skipRemoved();

    bool initialised_ = false;
    std::vector<Entry> entries_;
    int32_t count_ = 0;
    int32_t front_ = 0;
    int32_t back_ = 0;
    int32_t increment_ = 0;
};

std::shared_ptr<Queue> createQueue();

} // namespace collections
