// How a real-time reader reports connection news and refused requests to its ticker (codes 2300 to 2309).
#pragma once
#include "platform/Object.h"

#include <cstdint>
#include <string>

namespace korvanesp {

class IRealtimeDataInputServiceConsumer : public virtual platform::Object {
public:
    virtual void NotifyEvent(int32_t eventCode, const std::string& eventMessage, int32_t spHandle) = 0;
};

} // namespace korvanesp
