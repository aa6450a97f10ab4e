// The legs of a combination contract, owned by its specifier. Legs keep their order of addition and may
// carry a key (compared without regard to case). addLeg is refused while the collection is locked; every
// other change works on a locked collection, since the XML reader and the providers lock a specifier first
// and fill it afterwards. Each change goes to the listeners in order of registration, then to the
// CollectionChanged event, with the same record.
#pragma once
#include "api/common/TradingEnums.h"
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
#include <string_view>

namespace korvane {

class ComboLeg;

class ComboLegs : public virtual platform::Object, public std::enable_shared_from_this<ComboLegs> {
    using Legs = platform::KeyedCollection<std::shared_ptr<ComboLeg>>;

public:
    int32_t Count() const { return legs_.Count(); }
    void addCollectionChangeListener(std::shared_ptr<velmora::CollectionChangeListener> value);
    // action holds an OrderActions value as decimal digits ("1" buys, "2" sells); other text raises 13.
    // Raises 0x80040403 while locked. An empty key adds the leg without one.
    std::shared_ptr<ComboLeg> addLeg(std::string_view key, int32_t contractID, std::string_view action, int32_t ratio,
                                     std::string_view exchange, LegOpenClose openClose);
    // A position from 1 or a key; 9 or 5 when there is no such leg.
    std::shared_ptr<ComboLeg> item(const platform::Variant& index) const;
    void remove(const platform::Variant& index);
    void removeCollectionChangeListener(const velmora::CollectionChangeListener* value);

    // The legs in order of addition.
    Legs::const_iterator begin() const { return legs_.begin(); }
    Legs::const_iterator end() const { return legs_.end(); }

    platform::Event<const velmora::CollectionChangeEvent&> CollectionChanged;

    // library-only
    bool Locked(platform::LibraryKey) const { return locked_; }
    void Locked(platform::LibraryKey, bool value) { locked_ = value; }
    // Appends without the lock test; raises 457 for a key already present, and nothing is notified.
    void add(platform::LibraryKey, const std::shared_ptr<ComboLeg>& leg, std::string_view key = {});
    // Clones of the legs in order, without their keys; neither listeners nor the lock are copied.
    std::shared_ptr<ComboLegs> Clone(platform::LibraryKey) const;

protected:
    ComboLegs() = default;

private:
    void notifyChange(velmora::CollectionChangeTypes changeType, const std::shared_ptr<ComboLeg>& leg);

    Legs legs_;
    bool locked_ = false;
    platform::ListenerList<velmora::CollectionChangeListener> listeners_;
};

} // namespace korvane
