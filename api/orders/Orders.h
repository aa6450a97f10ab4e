// The orders of one position manager, keyed by order id. Orders are only ever added (by the order
// context that creates them).
#pragma once
#include "api/orders/ChangeNotifyingCollection.h"
#include "api/orders/Order.h"
#include "platform/Passkey.h"

namespace korvane {

// The store reads an order's id through the order, which keeps the id it was added under (KeyedItems.h).
class Orders : public ChangeNotifyingCollection<Order, Orders, SharedText, KeptKeys<Order, SharedText>> {
public:
    explicit Orders(platform::Passkey<Orders>) {}

    // By id or by position from 1.
    std::shared_ptr<Order> item(const platform::Variant& index) const { return itemAt(index); }

    // library-only: the order of that id, or none.
    std::shared_ptr<Order> find(platform::LibraryKey, const std::string& id) const { return findByKey(id); }
    // library-only: raises 457 for an id already present.
    std::shared_ptr<Order> add(platform::LibraryKey library, const std::shared_ptr<Order>& order) {
        addItem(order, order->sharedId(library));
        return order;
    }

private:
    static platform::Passkey<Orders> key() { return {}; }
    friend std::shared_ptr<Orders> createOrders();
};

inline std::shared_ptr<Orders> createOrders() {
    return std::make_shared<Orders>(Orders::key());
}

} // namespace korvane
