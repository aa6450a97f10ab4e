// The named order contexts of one position manager. It makes every context, hands it the manager's
// ticker, submitter, flags and readiness (and every later change of them), can refuse new contexts while
// the manager closes the position, and tells collection-change listeners when contexts come and go; a
// listener that joins late first hears of every context already held.
#pragma once
#include "api/orders/OrderContext.h"
#include "platform/Event.h"
#include "platform/KeyedCollection.h"
#include "platform/ListenerList.h"
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "platform/Variant.h"
#include "velmora/CollectionChangeListener.h"

#include <cstdint>
#include <memory>
#include <string>

namespace korvane {

class OrderContexts : public platform::Object, public std::enable_shared_from_this<OrderContexts> {
public:
    explicit OrderContexts(platform::Passkey<OrderContexts>) {}

    int32_t Count() const { return items_.Count(); }
    bool enabled() const { return enabled_; }
    std::shared_ptr<OrderContext> add(const std::string& name);
    // By name (any case) or by position from 1.
    std::shared_ptr<OrderContext> item(const platform::Variant& index) const;
    void remove(const std::shared_ptr<OrderContext>& pOrderContext);
    // library-only: the context of that name, or none.
    std::shared_ptr<OrderContext> find(platform::LibraryKey, const std::string& name) const {
        const auto* context = items_.find(name);
        return context ? *context : nullptr;
    }
    void addCollectionChangeListener(const std::shared_ptr<velmora::CollectionChangeListener>& value);
    void removeCollectionChangeListener(const std::shared_ptr<velmora::CollectionChangeListener>& value) {
        listeners_.remove(value);
    }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    platform::Event<const velmora::CollectionChangeEvent&> CollectionChanged;

    // library-only
    void PositionManager(platform::LibraryKey, std::weak_ptr<OrderContextOwner> value) { owner_ = std::move(value); }
    void Ticker(platform::LibraryKey, const std::shared_ptr<PositionTickerServices>& value);
    void OrderSubmitter(platform::LibraryKey, const std::shared_ptr<korvanesp::IOrderSubmitter>& value);
    void simulated(platform::LibraryKey, bool value);
    void dummy(platform::LibraryKey, bool value);
    void isReady(platform::LibraryKey, bool value);
    void enabled(platform::LibraryKey, bool value) { enabled_ = value; }
    void finish(platform::LibraryKey);

private:
    static platform::Passkey<OrderContexts> key() { return {}; }
    friend std::shared_ptr<OrderContexts> createOrderContexts();
    void notify(velmora::CollectionChangeTypes changeType, const std::shared_ptr<OrderContext>& context);
    template <class F> void forEach(F&& f) {
        auto self = shared_from_this();
        std::vector<std::shared_ptr<OrderContext>> contexts(items_.begin(), items_.end());
        for (const auto& c : contexts)
            f(*c);
    }

    platform::KeyedCollection<std::shared_ptr<OrderContext>> items_;
    platform::ListenerList<velmora::CollectionChangeListener> listeners_;
    bool enabled_ = true, dummy_ = false, simulated_ = false, ready_ = false;
    std::shared_ptr<PositionTickerServices> ticker_;
    std::weak_ptr<OrderContextOwner> owner_;
    std::shared_ptr<korvanesp::IOrderSubmitter> submitter_;
};

std::shared_ptr<OrderContexts> createOrderContexts();

} // namespace korvane
