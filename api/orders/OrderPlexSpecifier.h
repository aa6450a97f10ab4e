// The thirteen arguments of an order context's CreateBuyOrderPlex and CreateSellOrderPlex as one record, so
// that a caller names what it sets and leaves the rest as it starts: a market entry with no stop and no
// target, every price, offset and trigger 0. Prices are the instrument's own; offsets are counted in ticks
// of the ticker's contract. The quantity starts at 0, which the order context refuses, so that no plex is
// made for a quantity nobody chose. A plain value; the order context only reads it.
#pragma once
#include "api/common/TradingEnums.h"

#include <cstdint>

namespace korvane {

struct OrderPlexSpecifier {
    int32_t quantity = 0; // the number of contracts (the members' `number`)
    EntryOrderTypes entryType = EntryOrderTypeMarket;
    double entryPrice = 0;   // the members' `buyPrice`
    int32_t entryOffset = 0; // the members' `buyOffset`
    double triggerPrice = 0; // of the entry order
    StopOrderTypes stopType = StopOrderTypeNone;
    double stopPrice = 0;
    int32_t stopOffset = 0;
    double stopLimitPrice = 0;
    TargetOrderTypes targetType = TargetOrderTypeNone;
    double targetPrice = 0;
    int32_t targetOffset = 0;
    double targetTriggerPrice = 0;
};

} // namespace korvane
