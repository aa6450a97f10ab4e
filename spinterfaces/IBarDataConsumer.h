// Receives historical bars, inside FireNextBar or later. The consumer copies the record at once.
#pragma once
#include "platform/Object.h"
#include "spinterfaces/ProviderRecords.h"
#include "velmora/TimePeriodUnits.h"

#include <cstdint>

namespace korvanesp {

class IBarDataConsumer : public virtual platform::Object {
public:
    virtual void Bar(const BarData& data, int32_t barLength, velmora::TimePeriodUnits barUnit) = 0;
};

} // namespace korvanesp
