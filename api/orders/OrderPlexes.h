// Order plexes keyed by plex key: the active or closed plexes of an order context, or those of a workspace.
#pragma once
#include "api/orders/ChangeNotifyingCollection.h"
#include "platform/Passkey.h"

namespace korvane {

class OrderPlex;

// KeptKeys for a plex (KeyedItems.h), out of line, so that this header needs no more of a plex than its name.
struct PlexKeys {
    static bool holds(const std::shared_ptr<OrderPlex>& plex, const SharedText& key) noexcept;
    static void keep(const std::shared_ptr<OrderPlex>& plex) noexcept;
    static const SharedText& key(const std::shared_ptr<OrderPlex>& plex) noexcept;
};

class OrderPlexes : public ChangeNotifyingCollection<OrderPlex, OrderPlexes, SharedText, PlexKeys> {
public:
    explicit OrderPlexes(platform::Passkey<OrderPlexes>) {}

    // By key or by position from 1.
    std::shared_ptr<OrderPlex> item(const platform::Variant& index) const { return itemAt(index); }
    // library-only: none when no plex has that key.
    std::shared_ptr<OrderPlex> find(platform::LibraryKey, const std::string& key) const { return findByKey(key); }
    // Raises 5 and notifies nobody when the plex's key is absent.
    void remove(const std::shared_ptr<OrderPlex>& pOrderPlex);

    // library-only: raises 457 for a key already present.
    std::shared_ptr<OrderPlex> add(platform::LibraryKey, const std::shared_ptr<OrderPlex>& plex);

private:
    static platform::Passkey<OrderPlexes> key() { return {}; }
    friend std::shared_ptr<OrderPlexes> createOrderPlexes();
};

std::shared_ptr<OrderPlexes> createOrderPlexes();

} // namespace korvane
