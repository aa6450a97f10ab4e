#include "api/orders/OrderPlexes.h"

#include "api/orders/OrderPlex.h"

namespace korvane {

std::shared_ptr<OrderPlex> OrderPlexes::add(platform::LibraryKey library, const std::shared_ptr<OrderPlex>& plex) {
    addItem(plex, plex->sharedKey(library));
    return plex;
}

void OrderPlexes::remove(const std::shared_ptr<OrderPlex>& pOrderPlex) {
    removeItem(pOrderPlex, pOrderPlex->key());
}

std::shared_ptr<OrderPlexes> createOrderPlexes() {
    return std::make_shared<OrderPlexes>(OrderPlexes::key());
}

} // namespace korvane
