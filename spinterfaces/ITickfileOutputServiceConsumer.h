// How a tick-file writer reports to the ticker it records for: whether it accepts writes now (it may switch
// any number of times, also during the Contract write), events, and each new output file.
#pragma once
#include "platform/Object.h"

#include <cstdint>
#include <string>

namespace korvanesp {

class ITickfileOutputServiceConsumer : public virtual platform::Object {
public:
    virtual void Ready(bool value) = 0;
    virtual void NotifyEvent(int32_t eventCode, const std::string& eventMessage, int32_t spHandle) = 0;
    virtual void OutputTickfileCreated(const std::string& filename) = 0;
};

} // namespace korvanesp
