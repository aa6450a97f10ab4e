// Receives a ticker's market depth row by row, as the provider sends it.
#pragma once
#include "api/marketdata/MarketDepthListener.h"
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>

namespace korvane {

struct RawMarketDepthEvent {
    std::shared_ptr<platform::Object> source;
    int32_t position = 0;
    std::string marketMaker;
    DOMOperations operation = DOMInsert;
    DOMSides side = DOMAsk;
    double price = 0;
    int32_t size = 0;
};

class RawMarketDepthListener {
public:
    virtual ~RawMarketDepthListener() = default;
    virtual void resetMarketDepth(const RawMarketDepthEvent&) {}
    virtual void updateMarketDepth(const RawMarketDepthEvent&) {}
};

} // namespace korvane
