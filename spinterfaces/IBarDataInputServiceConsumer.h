// How a bar reader reports to the timeframe that asked: events (2200 to 2206), readiness, the end of the
// bars and progress.
#pragma once
#include "platform/Object.h"

#include <cstdint>
#include <string>

namespace korvanesp {

class IBarDataInputServiceConsumer : public virtual platform::Object {
public:
    virtual void NotifyEvent(int32_t eventCode, const std::string& eventMessage, int32_t spHandle) = 0;
    virtual void Ready() = 0;
    virtual void BarDataComplete() = 0;
    virtual void Progress(int32_t barsRetrieved, float percentComplete) = 0;
};

} // namespace korvanesp
