// library-only: the simulated exchange's entry for one order it has taken. `order` is the exchange's own
// copy (a clone made when the order was placed): its status, broker id and remaining quantity are the
// exchange's, whatever the caller's order says. Made and owned by AdvancedOrderSimulator; user-interface
// thread only.
#pragma once
#include "api/orders/Order.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>

namespace korvane {

class AdvancedOrderSimulator;

class SimulatorOrder : public platform::Object, public std::enable_shared_from_this<SimulatorOrder> {
public:
    const std::shared_ptr<korvane::Order>& order() const { return order_; }
    void order(std::shared_ptr<korvane::Order> value) { order_ = std::move(value); }
    int32_t marketIndex() const { return marketIndex_; }
    void marketIndex(int32_t value) { marketIndex_ = value; }
    // The parent's korvaneId while the parent has not filled; empty without a parent.
    const std::string& parentId() const { return parentId_; }
    void parentId(std::string value) { parentId_ = std::move(value); }
    const std::string& ocaGroup() const { return ocaGroup_; }
    void ocaGroup(std::string value) { ocaGroup_ = std::move(value); }
    // Past its acceptance delay: it may trade.
    bool atExchange() const { return atExchange_; }
    void atExchange(bool value) { atExchange_ = value; }

private:
    friend class AdvancedOrderSimulator;
    enum class Place { None, Held, Working };

    // The exchange's copy changes its status only through here, so that the walks over a market read the
    // copy's status, type and prices from the entry itself.
    void setStatus(OrderStatuses value) {
        order_->status(platform::libraryKey, value);
        status_ = value;
    }
    // After the copy has been made or has taken a change.
    void sync() {
        status_ = order_->status();
        type_ = order_->orderType();
        buy_ = order_->action() == ActionBuy;
        limitPrice_ = order_->limitPrice();
        triggerPrice_ = order_->triggerPrice();
        triggerTick_ = order_->triggerTickType(platform::libraryKey);
    }

    std::shared_ptr<korvane::Order> order_;
    int32_t marketIndex_ = 0;
    std::string parentId_;
    std::string ocaGroup_;
    bool atExchange_ = false;
    int32_t brokerNumber_ = 0;
    // The number of its market's last tick when it became Cancelling.
    uint64_t cancellingSince_ = 0;
    // Which list of its market holds the entry; None once it has left both, has been superseded by a
    // new placing of the same order, or its market has closed.
    Place place_ = Place::None;
    OrderStatuses status_ = OrderStatusCreated;
    OrderTypes type_ = OrderTypeNone;
    bool buy_ = true;
    double limitPrice_ = 0;
    double triggerPrice_ = 0;
    TickTypes triggerTick_ = TickTypeLast;
};

} // namespace korvane
