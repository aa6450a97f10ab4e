// The callback through which an object tells its registered listeners that it changed, with a change type
// that the object's own enumeration defines. The object calls every listener in order of registration;
// nothing is returned and an error a listener raises passes to the object's caller.
#pragma once
#include "platform/Object.h"

#include <cstdint>
#include <memory>

namespace velmora {

struct ChangeEvent {
    std::shared_ptr<platform::Object> source;
    int32_t changeType = 0;
};

class ChangeListener {
public:
    virtual ~ChangeListener() = default;
    virtual void Change(const ChangeEvent& ev) = 0;
};

} // namespace velmora
