/*
 * Completes the plex collection where OrderPlex is a full type: the key functions forward to
 * KeptKeys, and add and remove hand the base collection a plex together with the key read from
 * that plex.
 */
#include "api/orders/OrderPlexes.h"

#include "api/orders/OrderPlex.h"

namespace korvane {

bool PlexKeys::holds(const std::shared_ptr<OrderPlex>& plex, const SharedText& key) noexcept {
    return KeptKeys<OrderPlex, SharedText>::holds(plex, key);
}

void PlexKeys::keep(const std::shared_ptr<OrderPlex>& plex) noexcept {
    KeptKeys<OrderPlex, SharedText>::keep(plex);
}

const SharedText& PlexKeys::key(const std::shared_ptr<OrderPlex>& plex) noexcept {
    return KeptKeys<OrderPlex, SharedText>::key(plex);
}

std::shared_ptr<OrderPlex> OrderPlexes::add(platform::LibraryKey library, const std::shared_ptr<OrderPlex>& plex) {
    addItem(plex, plex->sharedKey(library));
    return plex;
}

// The plex must not be null, since its key is read before the store is asked.
void OrderPlexes::remove(const std::shared_ptr<OrderPlex>& pOrderPlex) {
    removeItem(pOrderPlex, pOrderPlex->key());
}

std::shared_ptr<OrderPlexes> createOrderPlexes() {
    return std::make_shared<OrderPlexes>(OrderPlexes::key());
}

} // namespace korvane
