// The view that order submitters get of an order plex: its orders (each possibly none) and its key.
// Order(index) walks the plex's orders list from 1: entry, stop, target, close-out, as present.
#pragma once
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>

namespace korvanesp {

class IOrder;

class IOrderPlex : public virtual platform::Object {
public:
    virtual std::shared_ptr<IOrder> closeoutOrder() const = 0;
    virtual std::shared_ptr<IOrder> entryOrder() const = 0;
    virtual std::string Key() const = 0;
    virtual std::shared_ptr<IOrder> Order(int32_t index) const = 0;
    virtual int32_t numberOfOrders() const = 0;
    virtual std::shared_ptr<IOrder> stoporder() const = 0;
    virtual std::shared_ptr<IOrder> targetOrder() const = 0;
};

} // namespace korvanesp
