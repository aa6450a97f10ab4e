/*
 * Keeps tickers by key and gives each a small integer handle from a table of used slots. Adding
 * checks the key, takes a slot, initialises the ticker, stores it and then tells listeners.
 * Removing takes out a Closing ticker and frees its slot, while a ticker in another state is only
 * told to stop. The collection must be owned by a shared_ptr, because raising its events calls
 * shared_from_this.
 */
#include "api/ticker/Tickers.h"

#include "api/common/CollectionIndex.h"
#include "api/ticker/Ticker.h"
#include "platform/Error.h"
#include "platform/LibraryKeyInternal.h"
#include "velmora/UtilityGlobals.h"

namespace korvane {

std::shared_ptr<Ticker> Tickers::item(const platform::Variant& index) const {
    return itemAt(tickers_, index);
}

std::shared_ptr<Ticker> Tickers::add(bool ordersAreLive, std::string_view key) {
    const std::string tickerKey = key.empty() ? velmora::generateGUIDString() : std::string(key);
    // Checked first: a refused key must leave no ticker made and no handle taken.
    if (tickers_.Contains(tickerKey))
        platform::raiseRuntimeError(platform::vberr::DuplicateKey, "Korvane25.Tickers::Add");
    auto ticker = std::make_shared<Ticker>(platform::Passkey<Tickers>{});
    const int32_t handle = takeHandle();
    // The last argument is the opposite of the caller's flag: live orders pass false.
    ticker->initialise(platform::libraryKey, root_, handle, weak_from_this(), tickerKey, !ordersAreLive);
    tickers_.Add(ticker, tickerKey);
    notifyChange(velmora::CollectionItemAdded, ticker);
    return ticker;
}

// Lowest free slot first, so a freed 3 is given out before a free 7. With all 100 slots taken, the
// table grows to 200 and handle 100 is returned.
int32_t Tickers::takeHandle() {
    for (size_t i = 0; i < handleInUse_.size(); ++i) {
        if (!handleInUse_[i]) {
            handleInUse_[i] = true;
            return static_cast<int32_t>(i);
        }
    }
    const size_t first = handleInUse_.size();
    handleInUse_.resize(first + 100, false);
    handleInUse_[first] = true;
    return static_cast<int32_t>(first);
}

void Tickers::remove(const std::shared_ptr<Ticker>& pTicker) {
    if (!pTicker) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, "Korvane25.Tickers::remove");
    if (pTicker->State() != TickerStateClosing) {
        pTicker->StopTicker();
        return;
    }
    auto self = shared_from_this();
    // By identity: a ticker of another collection may carry the same key.
    if (!tickers_.Contains(pTicker->key()) || tickers_.Item(pTicker->key()) != pTicker)
        platform::raiseRuntimeError(platform::vberr::InvalidProcedureCall, "Korvane25.Tickers::remove");
    tickers_.Remove(pTicker->key());
    const auto handle = static_cast<size_t>(pTicker->handle());
    // Freed before listeners hear of the removal, so an add made from a listener can already reuse
    // this handle.
    if (handle < handleInUse_.size()) handleInUse_[handle] = false;
    notifyChange(velmora::CollectionItemRemoved, pTicker);
}

void Tickers::addCollectionChangeListener(std::shared_ptr<velmora::CollectionChangeListener> value) {
    listeners_.add(std::move(value));
}

void Tickers::removeCollectionChangeListener(const velmora::CollectionChangeListener* value) {
    listeners_.remove(value);
}

void Tickers::raiseStateChange(platform::LibraryKey, const velmora::StateChangeEvent& ev) {
    // Keeps the collection alive until the handlers return, even if one drops the last other
    // reference.
    auto self = shared_from_this();
    stateChange(ev);
}

void Tickers::raiseNotification(platform::LibraryKey, const NotificationEvent& ev) {
    auto self = shared_from_this();
    Notification(ev);
}

void Tickers::notifyChange(velmora::CollectionChangeTypes changeType, const std::shared_ptr<Ticker>& ticker) {
    auto self = shared_from_this();
    const velmora::CollectionChangeEvent ev{self, changeType, ticker};
    // Registered listeners hear first, then the CollectionChanged handlers, with the same event
    // object.
    listeners_.notify([&](velmora::CollectionChangeListener& l) { l.Change(ev); });
    CollectionChanged(ev);
}

} // namespace korvane
