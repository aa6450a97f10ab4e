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
    virtual std::shared_ptr<IOrder> closeoutOrder() = 0;
    virtual std::shared_ptr<IOrder> entryOrder() = 0;
    virtual std::string Key() = 0;
    virtual std::shared_ptr<IOrder> Order(int32_t index) = 0;
    virtual int32_t numberOfOrders() = 0;
    virtual std::shared_ptr<IOrder> stoporder() = 0;
    virtual std::shared_ptr<IOrder> targetOrder() = 0;
};

} // namespace korvanesp
