// Receives a ticker's market depth as a ladder of price cells, and the depth enumerations that the raw
// form shares.
#pragma once
#include "platform/Object.h"

#include <cstdint>
#include <memory>

namespace korvane {

enum DOMEvents : int32_t {
    DOMNoEvents = 0,
    DOMRawEvents = 1,
    DOMProcessedEvents = 2,
    DOMBothEvents = 3,
};

enum DOMOperations : int32_t {
    DOMInsert = 0,
    DOMUpdate = 1,
    DOMDelete = 2,
    DOMResetDisplay = 3,
};

enum DOMSides : int32_t {
    DOMAsk = 0,
    DOMBid = 1,
    DOMLast = 2,
};

// Declared for clients; the library itself does not use it.
enum MarketDepthTypes : int32_t {
    MarketDepthAny = 0,
    MarketDepthProcessed = 1,
    MarketDepthRaw = 2,
    MarketDepthRawL2 = 3,
};

struct MarketDepthEvent {
    std::shared_ptr<platform::Object> source;
    DOMSides side = DOMAsk;
    double price = 0;
    int32_t size = 0;
};

class MarketDepthListener {
public:
    virtual ~MarketDepthListener() = default;
    virtual void resetMarketDepth(const MarketDepthEvent&) {}
    virtual void setMarketDepthCell(const MarketDepthEvent&) {}
};

} // namespace korvane
