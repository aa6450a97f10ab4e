// Stands in for a position manager on the order side: it records the trade profiles, reasons and fills an
// order plex books with it, and, as the consumer of an order submitter, applies status reports,
// rejections and executions to the orders it holds (looked up by id). An execution whose id it has seen
// is ignored.
#pragma once
#include "api/orders/Execution.h"
#include "api/orders/Orders.h"
#include "api/orders/PositionManagerServices.h"
#include "platform/Currency.h"
#include "platform/LibraryKeyInternal.h"
#include "spinterfaces/IOrderSubmissionSrvcConsumer.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace testsupport {

class FakePositionManager : public korvane::PositionManagerServices, public korvanesp::IOrderSubmissionSrvcConsumer {
public:
    struct Profile {
        std::string key, description;
        korvane::OrderActions action;
        platform::Currency risk;
    };
    struct Reason {
        int32_t index;
        korvane::ReasonTypes type;
        std::string text;
    };
    struct Fill {
        int32_t signedQuantity;
        double price;
        int32_t index;
        bool closedOut;
    };

    std::shared_ptr<korvane::Orders> orders = korvane::createOrders();
    std::vector<Profile> profiles;
    std::vector<Reason> reasons;
    std::vector<Fill> fills;
    std::vector<std::string> events; // readiness and notifications, as text
    int32_t nextProfileIndex = 2;    // profile indexes start after the list's head and tail

    int32_t addOrderPlexProfile(const std::string& key, const std::string& description, korvane::OrderActions action,
                                platform::Currency risk) override {
        profiles.push_back({key, description, action, risk});
        return nextProfileIndex++;
    }
    void setOrderPlexProfileReason(int32_t index, korvane::ReasonTypes type, const std::string& text) override {
        reasons.push_back({index, type, text});
    }
    void orderFilled(int32_t signedQuantity, double price, int32_t index, bool closedOut) override {
        fills.push_back({signedQuantity, price, index, closedOut});
    }

    void cancelTickData(const std::shared_ptr<korvanesp::IStreamingDataConsumer>&) override {}
    void requestTickData(const std::shared_ptr<korvanesp::IStreamingDataConsumer>&, bool) override {}
    void NotifyEvent(int32_t code, const std::string& message, int32_t) override {
        events.push_back(std::to_string(code) + " " + message);
    }
    void executionDetails(const std::shared_ptr<korvanesp::IContractSpecifier>&,
                          const std::shared_ptr<korvanesp::IExecution>& execution) override {
        if (!seenExecutions_.insert(execution->execId()).second) return;
        auto exec = std::dynamic_pointer_cast<korvane::Execution>(execution);
        orders->item(execution->orderKorvaneId())->applyExecution(platform::libraryKey, *exec);
    }
    void notReady() override { events.push_back("notReady"); }
    void ready() override { events.push_back("ready"); }
    void orderStatus(const std::string& orderId, korvane::OrderStatuses status) override {
        orders->item(orderId)->setStatus(platform::libraryKey, status);
    }
    void preFill(const std::string&, double&, int32_t&) override {}
    void rejectOrder(const std::string& orderId, const std::string&) override {
        orders->item(orderId)->setStatus(platform::libraryKey, korvane::OrderStatusRejected);
    }

    // Books a fill of the order as a submitter reports one: an execution, then (when told) the status.
    void fill(const std::string& orderId, int32_t quantity, double price, platform::Date time = 0) {
        auto order = orders->item(orderId);
        auto exec = korvane::createExecution();
        std::string execId = "X";
        execId += std::to_string(++nextExecId_);
        exec->execId(execId);
        exec->orderKorvaneId(orderId);
        exec->orderBrokerId(order->brokerId());
        exec->action(order->action());
        exec->quantity(quantity);
        exec->price(price);
        exec->time(time);
        executionDetails(nullptr, exec);
    }

private:
    std::set<std::string> seenExecutions_;
    int32_t nextExecId_ = 0;
};

} // namespace testsupport
