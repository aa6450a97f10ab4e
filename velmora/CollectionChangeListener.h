// The callback through which a collection tells its registered listeners that an item was added
// (changeType 1) or removed (changeType 2). The collection calls every listener in order of
// registration; an error a listener raises passes to the collection's caller.
#pragma once
#include "platform/Object.h"

#include <cstdint>
#include <memory>

namespace velmora {

struct CollectionChangeEvent {
    std::shared_ptr<platform::Object> source;
    int32_t changeType = 0;
    std::shared_ptr<platform::Object> affectedItem;
};

class CollectionChangeListener {
public:
    virtual ~CollectionChangeListener() = default;
    virtual void Change(const CollectionChangeEvent& ev) = 0;
};

} // namespace velmora
