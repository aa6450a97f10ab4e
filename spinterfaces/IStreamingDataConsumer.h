// The tick stream: one call per tick, as the ticks occur, each with the tick's timestamp first. Implemented
// by the ticker, the tick-file replay adapter and the simulated broker's submitter; called by real-time and
// tick-file readers. Nothing is returned. Market-depth operations and sides are numbered as the library's
// DOMOperations and DOMSides.
#pragma once
#include "platform/Date.h"
#include "platform/Object.h"

#include <cstdint>
#include <string>

namespace korvanesp {

class IStreamingDataConsumer : public virtual platform::Object {
public:
    virtual void Ask(platform::Date timestamp, double price, int32_t size) = 0;
    virtual void Bid(platform::Date timestamp, double price, int32_t size) = 0;
    virtual void High(platform::Date timestamp, double price) = 0; // session high
    virtual void Low(platform::Date timestamp, double price) = 0;  // session low
    virtual void OpenInterest(platform::Date timestamp, int32_t size) = 0;
    virtual void PreviousClose(platform::Date timestamp, double price) = 0;
    // Every depth entry is void; the flag tells that the provider is about to request depth again.
    virtual void ResetMarketDepth(platform::Date timestamp, bool marketDepthReRequested) = 0;
    virtual void Trade(platform::Date timestamp, double price, int32_t size) = 0;
    virtual void UpdateMktDepth(platform::Date timestamp, int32_t position, int32_t operation, int32_t side,
                                double price, int32_t size) = 0;
    virtual void UpdateMktDepthL2(platform::Date timestamp, int32_t position, const std::string& marketMaker,
                                  int32_t operation, int32_t side, double price, int32_t size) = 0;
    virtual void Volume(platform::Date timestamp, int32_t size) = 0; // the session's total so far
};

} // namespace korvanesp
