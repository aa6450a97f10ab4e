// The interface classes through which a client plugs its own logic into order handling: a money manager
// that the position manager consults before an order plex goes ahead and after the position is revalued,
// and the stop and position strategies handed to an order context with a plex. Every default body does
// nothing (a default money manager refuses), so a client overrides only what it needs.
#pragma once
#include "platform/Currency.h"
#include "platform/Date.h"
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>

namespace korvane {

class OrderPlex;
class OrderContext;
class TickerServices;

class MoneyManager : public platform::Object {
public:
    virtual bool allowOrder(int32_t /*currentSize*/, int32_t /*pendingSize*/, bool /*orderLong*/,
                            int32_t& /*orderSize*/, platform::Currency& /*risk*/, platform::Currency /*dayProfit*/,
                            platform::Currency /*dayDrawdown*/, platform::Currency /*tradeProfit*/,
                            platform::Currency /*tradeDrawdown*/, platform::Date /*timestamp*/,
                            std::string& /*message*/, bool& /*endSession*/) {
        return false;
    }
    virtual bool closeAll(platform::Currency /*dayProfit*/, platform::Currency /*dayDrawdown*/,
                          platform::Currency /*tradeProfit*/, platform::Currency /*tradeDrawdown*/,
                          platform::Date /*timestamp*/, std::string& /*message*/, bool& /*endSession*/) {
        return false;
    }
    virtual void flat() {}
};

class StopManagementStrategy : public platform::Object {
public:
    virtual void OrderPlex(const std::shared_ptr<korvane::OrderPlex>&) {}
    virtual void Ticker(const std::shared_ptr<TickerServices>&) {}
};

class PositionManagementStrategy : public platform::Object {
public:
    virtual void OrderPlex(const std::shared_ptr<korvane::OrderPlex>&) {}
    virtual void OrderContext(const std::shared_ptr<korvane::OrderContext>&) {}
    virtual void Ticker(const std::shared_ptr<TickerServices>&) {}
};

} // namespace korvane
