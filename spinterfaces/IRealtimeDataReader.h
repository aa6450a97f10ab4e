// One ticker's real-time stream. Depth modes: 0 none, 1 depth by position, 2 the reader's other depth form;
// the ticker asks only for a mode that Supports confirmed (capability 2 for mode 1, capability 1 for mode 2).
#pragma once
#include "platform/Object.h"

#include <cstdint>
#include <memory>

namespace korvanesp {

class IContract;

class IRealtimeDataReader : public virtual platform::Object {
public:
    virtual void StartData(const std::shared_ptr<IContract>& contract, int32_t DomEventsRequired) = 0;
    virtual void StartMarketDepth(int32_t DomEventsRequired) = 0;
    virtual void StopData() = 0; // the reader releases its subscription
    virtual void StopMarketDepth() = 0;
    virtual bool Supports(int32_t capabilities) = 0;
};

} // namespace korvanesp
