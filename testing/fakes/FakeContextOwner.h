// Stands in for the position manager that owns an order context: its orders collection, a money manager
// answer the test sets (allow, with an optional new size, or refuse with a message), and a record of the
// contexts that report they have nothing left working. Profiles and fills are recorded as the
// order-side fake does.
#pragma once
#include "api/orders/OrderContext.h"
#include "api/orders/Orders.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class FakeContextOwner : public korvane::OrderContextOwner {
public:
    std::shared_ptr<korvane::Orders> orders = korvane::createOrders();
    bool allow = true;
    int32_t allowedSize = 0; // 0 leaves the size alone
    std::string refusal;
    int32_t allowCalls = 0;
    std::vector<std::string> completedContexts;
    std::vector<int32_t> fills;
    int32_t nextProfileIndex = 2;

    std::shared_ptr<korvane::Orders> Orders() const override { return orders; }
    bool allowOrder(bool, int32_t& orderSize, platform::Currency, std::string& message) override {
        ++allowCalls;
        if (!allow) {
            message = refusal;
            return false;
        }
        if (allowedSize != 0) orderSize = allowedSize;
        return true;
    }
    void orderContextCompleted(const std::shared_ptr<korvane::OrderContext>& context) override {
        completedContexts.push_back(context->name());
    }
    int32_t addOrderPlexProfile(const std::string&, const std::string&, korvane::OrderActions,
                                platform::Currency) override {
        return nextProfileIndex++;
    }
    void setOrderPlexProfileReason(int32_t, korvane::ReasonTypes, const std::string&) override {}
    void orderFilled(int32_t signedQuantity, double, int32_t, bool) override { fills.push_back(signedQuantity); }
};

} // namespace testsupport
