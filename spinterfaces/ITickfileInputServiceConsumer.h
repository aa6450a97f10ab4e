// How a tick-file reader reports to the replay controller: events (2000 to 2012), the input being open
// (with the reader's own specifier, whose contract it may have filled), the end of the input and progress.
#pragma once
#include "platform/Date.h"
#include "platform/Object.h"
#include "spinterfaces/TickfileRecords.h"

#include <cstdint>
#include <string>

namespace korvanesp {

class ITickfileInputServiceConsumer : public virtual platform::Object {
public:
    virtual void NotifyEvent(int32_t eventCode, const std::string& eventMessage, int32_t spHandle) = 0;
    virtual void Ready(const TickfileSpecifier& specifier, int32_t sizeBytes) = 0;
    virtual void TickfileReplayComplete() = 0;
    virtual void ReplayProgress(platform::Date tickfileTimestamp, int32_t eventsPlayed, float percentComplete) = 0;
};

} // namespace korvanesp
