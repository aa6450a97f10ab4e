// Role 2: makes real-time readers for tickers. The registry asks the last provider registered in this role.
#pragma once
#include "platform/Object.h"

#include <cstdint>
#include <memory>

namespace korvanesp {

class IRealtimeDataReader;
class IRealtimeDataInputServiceConsumer;
class IStreamingDataConsumer;

class IRealtimeDataServiceProvider : public virtual platform::Object {
public:
    // A new reader bound to both consumers; no data flows until StartData.
    virtual std::shared_ptr<IRealtimeDataReader>
    CreateRealtimeDataReader(const std::shared_ptr<IStreamingDataConsumer>& dataConsumer,
                             const std::shared_ptr<IRealtimeDataInputServiceConsumer>& serviceConsumer) = 0;
    virtual bool Supports(int32_t capabilities) = 0;
};

} // namespace korvanesp
