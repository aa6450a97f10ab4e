// Stands in for an order context on the order side: it answers the four support queries from masks a
// test sets (everything by default), makes new orders with ids "O1", "O2" ... that carry it as their
// context, the given ticker and the dummy and simulated flags, adds them to the position manager's orders,
// and records the keys of the plexes that report completion.
#pragma once
#include "api/orders/Order.h"
#include "api/orders/OrderContextServices.h"
#include "api/orders/OrderPlex.h"
#include "api/orders/TickerServices.h"
#include "platform/LibraryKeyInternal.h"
#include "testing/fakes/FakePositionManager.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class FakeOrderContext : public korvane::OrderContextServices, public std::enable_shared_from_this<FakeOrderContext> {
public:
    int32_t attributes = 0x7FFFFFFF;
    int32_t types = 0x7FFFFFFF;
    int32_t tifs = 0x7;
    int32_t stopTriggerMethods = 0xF;
    bool dummy = false;
    bool simulated = false;
    std::shared_ptr<korvane::TickerServices> ticker;
    std::shared_ptr<FakePositionManager> positionManager;
    std::vector<std::string> completed; // keys of completed plexes, in order

    bool isAttributeSupported(int32_t attributeId) const override { return (attributes & attributeId) != 0; }
    bool isOrderTypeValueSupported(int32_t value) const override { return (types & value) != 0; }
    bool isOrderTifValueSupported(int32_t value) const override { return (tifs & value) != 0; }
    bool isStopTriggerMethodValueSupported(int32_t value) const override { return (stopTriggerMethods & value) != 0; }

    std::shared_ptr<korvane::Order> newOrder() override {
        auto order = korvane::createOrder();
        std::string id = "O";
        id += std::to_string(++nextId_);
        order->id(platform::libraryKey, id);
        order->OrderContext(platform::libraryKey, shared_from_this());
        order->Ticker(platform::libraryKey, ticker);
        order->dummy(platform::libraryKey, dummy);
        order->simulated(platform::libraryKey, simulated);
        if (positionManager) positionManager->orders->add(platform::libraryKey, order);
        return order;
    }
    void orderPlexCompleted(const std::shared_ptr<korvane::OrderPlex>& plex) override {
        completed.push_back(plex->key());
    }

private:
    int32_t nextId_ = 0;
};

// A new order of the context with what the tests and benchmarks set on nearly every order.
inline std::shared_ptr<korvane::Order> makeOrder(korvane::OrderContextServices& context, korvane::OrderActions action,
                                                 korvane::OrderTypes type, int32_t quantity = 1, double limit = 0,
                                                 double trigger = 0) {
    auto o = context.newOrder();
    o->action(platform::libraryKey, action);
    o->orderType(platform::libraryKey, type);
    o->quantity(quantity);
    o->limitPrice(platform::libraryKey, limit);
    o->triggerPrice(platform::libraryKey, trigger);
    return o;
}

} // namespace testsupport
