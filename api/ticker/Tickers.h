// The tickers of one workspace, and the only maker of tickers. Each ticker gets a key unique in the
// collection (a new unique text when none is given) and the lowest free handle, which is free again once
// the ticker stops. A ticker leaves the collection when its stop reaches Closing. Tickers pass their state
// changes and notifications on through the collection's events. Made only by a workspace.
#pragma once
#include "api/common/NotificationEvent.h"
#include "platform/Event.h"
#include "platform/KeyedCollection.h"
#include "platform/ListenerList.h"
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "platform/Variant.h"
#include "velmora/CollectionChangeListener.h"
#include "velmora/StateChangeListener.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

class KorvaneAPI;
class Tapemill;
class Ticker;
class WorkSpace;

class Tickers : public platform::Object, public std::enable_shared_from_this<Tickers> {
    using Items = platform::KeyedCollection<std::shared_ptr<Ticker>>;

public:
    explicit Tickers(platform::Passkey<WorkSpace>) {}

    int32_t Count() const { return tickers_.Count(); }
    // A key or a position from 1; 5 or 9 when there is no such ticker.
    std::shared_ptr<Ticker> item(const platform::Variant& index) const;
    // A key already present raises 457 before any ticker is made or any handle taken.
    std::shared_ptr<Ticker> add(bool ordersAreLive, std::string_view key = {});
    void addCollectionChangeListener(std::shared_ptr<velmora::CollectionChangeListener> value);
    // A replay controller that takes its tickers from this collection.
    std::shared_ptr<korvane::Tapemill> createTapemill();
    // Takes out a Closing ticker; stops any other, which takes it out on the way.
    void remove(const std::shared_ptr<Ticker>& pTicker);
    void removeCollectionChangeListener(const velmora::CollectionChangeListener* value);

    Items::const_iterator begin() const { return tickers_.begin(); }
    Items::const_iterator end() const { return tickers_.end(); }

    platform::Event<const velmora::CollectionChangeEvent&> CollectionChanged;
    platform::Event<const NotificationEvent&> Notification;
    platform::Event<const velmora::StateChangeEvent&> stateChange;

    // library-only
    void korvaneAPI(platform::LibraryKey, std::weak_ptr<KorvaneAPI> value) { root_ = std::move(value); }
    void raiseStateChange(platform::LibraryKey, const velmora::StateChangeEvent& ev);
    void raiseNotification(platform::LibraryKey, const NotificationEvent& ev);

private:
    int32_t takeHandle();
    void notifyChange(velmora::CollectionChangeTypes changeType, const std::shared_ptr<Ticker>& ticker);

    Items tickers_;
    std::vector<bool> handleInUse_ = std::vector<bool>(100, false);
    platform::ListenerList<velmora::CollectionChangeListener> listeners_;
    std::weak_ptr<KorvaneAPI> root_;
};

} // namespace korvane
