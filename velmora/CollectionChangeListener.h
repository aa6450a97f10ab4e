// The callback through which a collection tells its registered listeners that an item was added
// (CollectionItemAdded, 1) or removed (CollectionItemRemoved, 2). The collection calls every listener in order of
// registration; an error a listener raises passes to the collection's caller.
#pragma once
#include "platform/Object.h"

#include <cstdint>
#include <memory>

namespace velmora {

enum CollectionChangeTypes : int32_t { CollectionItemAdded = 1, CollectionItemRemoved = 2 };

struct CollectionChangeEvent {
    std::shared_ptr<platform::Object> source;
    int32_t changeType = 0; // a CollectionChangeTypes value
    std::shared_ptr<platform::Object> affectedItem;
};

class CollectionChangeListener {
public:
    virtual ~CollectionChangeListener() = default;
    virtual void Change(const CollectionChangeEvent& ev) = 0;
};

} // namespace velmora
