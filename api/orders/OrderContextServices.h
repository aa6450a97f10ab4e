// What orders and order plexes need of the order context that made them: whether the submitting provider
// supports an attribute or a value, a new order carrying the context's defaults (already known to the
// position manager's orders), and the news that a plex has completed. The order context implements it.
#pragma once
#include "api/common/TradingEnums.h"

#include <cstdint>
#include <memory>

namespace korvane {

class Order;
class OrderPlex;

class OrderContextServices {
public:
    virtual ~OrderContextServices() = default;

    virtual bool isAttributeSupported(int32_t attributeId) const = 0;
    virtual bool isOrderTypeValueSupported(int32_t value) const = 0;
    virtual bool isOrderTifValueSupported(int32_t value) const = 0;
    virtual bool isStopTriggerMethodValueSupported(int32_t value) const = 0;

    virtual std::shared_ptr<Order> newOrder() = 0;
    virtual void orderPlexCompleted(const std::shared_ptr<OrderPlex>& plex) = 0;
};

} // namespace korvane
