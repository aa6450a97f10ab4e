// The callback through which an object tells its registered listeners that its state changed. The
// object calls every listener in order of registration; nothing is returned.
#pragma once
#include "platform/Object.h"

#include <cstdint>
#include <memory>

namespace velmora {

struct StateChangeEvent {
    std::shared_ptr<platform::Object> source;
    int32_t State = 0;
};

class StateChangeListener {
public:
    virtual ~StateChangeListener() = default;
    virtual void Change(const StateChangeEvent& ev) = 0;
};

} // namespace velmora
