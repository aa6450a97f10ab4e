// How a bar writer reports to the timeframe it writes for: whether it accepts bars now (bars written while
// it does not are held by the library), events, and each new file or store it opens.
#pragma once
#include "platform/Object.h"

#include <cstdint>
#include <string>

namespace korvanesp {

class IBarDataOutputServiceConsumer : public virtual platform::Object {
public:
    virtual void Ready(bool value) = 0;
    virtual void NotifyEvent(int32_t eventCode, const std::string& eventMessage, int32_t spHandle) = 0;
    virtual void OutputBarfileCreated(const std::string& filename) = 0;
};

} // namespace korvanesp
