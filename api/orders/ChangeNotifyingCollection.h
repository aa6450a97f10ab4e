// The shape that Orders, Executions and OrderPlexes share: items in order of addition under keys compared
// without regard to letter case, positions from 1, and change listeners told of each addition and removal
// (CollectionItemAdded and CollectionItemRemoved) in registration order before the collection's CollectionChanged is
// raised. A duplicate key raises 457 and changes nothing; an absent key raises 5, a position outside 1..Count 9. An
// error raised by a listener reaches the caller; the item stays added or removed. One thread.
// library-only
#pragma once
#include "api/orders/CompactForms.h"
#include "platform/Event.h"
#include "platform/ListenerList.h"
#include "platform/Object.h"
#include "platform/Variant.h"
#include "velmora/CollectionChangeListener.h"

#include <cstdint>
#include <memory>
#include <string>

namespace korvane {

// KeyOf says how the store reaches an item's key (StoredKeys, KeyedItems.h).
template <class T, class Self, class Key = SharedText, class KeyOf = StoredKeys<std::shared_ptr<T>, Key>>
class ChangeNotifyingCollection : public platform::Object, public std::enable_shared_from_this<Self> {
public:
    int32_t Count() const { return items_.Count(); }

    void addCollectionChangeListener(std::shared_ptr<velmora::CollectionChangeListener> value) {
        listeners_.add(std::move(value));
    }
    void removeCollectionChangeListener(const std::shared_ptr<velmora::CollectionChangeListener>& value) {
        listeners_.remove(value);
    }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    platform::Event<const velmora::CollectionChangeEvent&> CollectionChanged;

protected:
    // By key text or by position.
    std::shared_ptr<T> itemAt(const platform::Variant& index) const {
        if (index.isString()) return items_.Item(index.stringValue());
        return items_.Item(platform::CLng(index));
    }
    std::shared_ptr<T> itemByKey(const std::string& key) const { return items_.Item(key); }
    // None when the key is absent: for the lookups where absence is an answer, not an error.
    std::shared_ptr<T> findByKey(const std::string& key) const {
        const auto* item = items_.find(key);
        return item ? *item : nullptr;
    }

    // The store reads the key through the item where the item keeps it (KeyOf), else shares the text.
    void addItem(const std::shared_ptr<T>& item, const Key& key) {
        items_.Add(item, key);
        notify(velmora::CollectionItemAdded, item);
    }
    void removeItem(const std::shared_ptr<T>& item, std::string_view key) {
        items_.Remove(key);
        notify(velmora::CollectionItemRemoved, item);
    }

private:
    void notify(velmora::CollectionChangeTypes changeType, const std::shared_ptr<T>& item) {
        auto self = this->shared_from_this();
        velmora::CollectionChangeEvent ev{std::static_pointer_cast<platform::Object>(self), changeType,
                                          std::static_pointer_cast<platform::Object>(item)};
        listeners_.notify([&ev](velmora::CollectionChangeListener& l) { l.Change(ev); });
        CollectionChanged(ev);
    }

    KeyedItems<std::shared_ptr<T>, Key, KeyOf> items_;
    platform::ListenerList<velmora::CollectionChangeListener> listeners_;
};

} // namespace korvane
