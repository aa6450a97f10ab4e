// library-only: the store behind Orders, Executions and OrderPlexes. Items in order of addition, reached by
// position (from 1) or by a key compared without regard to ASCII letter case, with the errors of
// platform::KeyedCollection: 457 for a key already present, 5 for one absent, 9 for a position outside
// 1..Count. An empty key means the item has none.
// Kept compact because a session keeps every order, execution and plex it sees: an item costs its
// pointer and a few bytes of an open-addressed index of positions, where a node-based index costs a node
// of some forty bytes apiece. Where the item itself keeps its key for as long as a store holds it
// (the KeyOf below), the store reads the key through the item; otherwise it keeps a shared copy of each
// key. The items and keys sit in blocks that are never moved or grown (a deque), so that a long session pays no spare
// capacity of a list grown ahead of it: a doubling or half-again list holds up to half as much again as its items. A
// deque takes its first block when made, so the lists are made with the first item: a collection that stays empty (most
// of a ticker's and a context's) costs a pointer.
#pragma once
#include "platform/Check.h"
#include "platform/Error.h"
#include "platform/Text.h"
#include "platform/compact/PositionIndex.h"
#include "platform/compact/SharedText.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

// How a store reaches the key of an item it holds. The default: the item keeps none for the store, which
// keeps a copy of every key. An item type that does supplies, in place of this,
//   static bool holds(const T& item, const Key& key): whether the item's own key for stores is this very
//       text (the same shared block), so that the store need keep none;
//   static void keep(const T& item): the item is held under that key: from now on, should it be given
//       another, it keeps the one it had for the stores that hold it (noexcept);
//   static const Key& key(const T& item): the key the item keeps for stores.
template <class T, class Key> struct StoredKeys {
    static bool holds(const T&, const Key&) noexcept { return false; }
    static void keep(const T&) noexcept {}
    static const Key& key(const T&) noexcept {
        static const Key none;
        return none;
    }
};

// For items that keep the key a store holds them under themselves: `collectionKey()` (the key it was added
// under, kept should it be given another since) and `heldByStore_` (set once a store relies on that), both
// open to this. The store then keeps no key of its own.
template <class T, class Key> struct KeptKeys {
    static bool holds(const std::shared_ptr<T>& item, const Key& key) noexcept {
        return item->collectionKey().sameAs(key);
    }
    static void keep(const std::shared_ptr<T>& item) noexcept { item->heldByStore_ = true; }
    static const Key& key(const std::shared_ptr<T>& item) noexcept { return item->collectionKey(); }
};

// A key's text as a view valid during f: a key that keeps its characters converts to one, another
// (ExecutionId) gives one through withText.
template <class Key, class F> decltype(auto) withKeyText(const Key& key, F&& f) {
    if constexpr (std::is_convertible_v<const Key&, std::string_view>)
        return f(std::string_view(key));
    else
        return key.withText(std::forward<F>(f));
}

// Tells whether a key's text equals the looked-for one without regard to ASCII letter case. A key type
// may bring its own (Key::Probe), which compares without writing out a text it does not keep as such.
template <class Key> class TextProbe {
public:
    explicit TextProbe(std::string_view text) : text_(text) {}
    bool operator()(const Key& key) const {
        return withKeyText(key, [&](std::string_view k) { return iequals(k, text_); });
    }

private:
    std::string_view text_;
};
template <class Key> auto probeFor(std::string_view text) {
    if constexpr (requires { typename Key::Probe; })
        return typename Key::Probe(text);
    else
        return TextProbe<Key>(text);
}

// Key is the shared text the store keeps of each key: SharedText, SharedChars for keys read only as
// views, or ExecutionId. KeyOf says how an item's key is reached (StoredKeys).
template <class T, class Key = SharedText, class KeyOf = StoredKeys<T, Key>> class KeyedItems {
public:
    using const_iterator = typename std::deque<T>::const_iterator;

    int32_t Count() const { return lists_ ? static_cast<int32_t>(lists_->items.size()) : 0; }
    const_iterator begin() const { return items().begin(); }
    const_iterator end() const { return items().end(); }

    const T& Item(int32_t position) const {
        if (position < 1 || position > Count()) raiseRuntimeError(vberr::SubscriptOutOfRange);
        return lists_->items[static_cast<size_t>(position) - 1];
    }
    const T& Item(std::string_view key) const {
        const size_t bucket = bucketOf(key);
        if (bucket == None) raiseRuntimeError(vberr::InvalidProcedureCall);
        return lists_->items[index_.at(bucket) - 1];
    }
    // The item under the key, or null when there is none.
    const T* find(std::string_view key) const {
        const size_t bucket = bucketOf(key);
        return bucket == None ? nullptr : &lists_->items[index_.at(bucket) - 1];
    }

    // Appends the item under the key, which the store shares. Raises 457 when the key is present; a
    // failure leaves the store as it was.
    void Add(T item, const Key& key) {
        withKeyText(key, [&](std::string_view text) { add(std::move(item), key, text); });
    }

    // Raises 5 when the key is absent. Positions after the item's close up.
    void Remove(std::string_view key) {
        const size_t bucket = bucketOf(key);
        if (bucket == None) raiseRuntimeError(vberr::InvalidProcedureCall);
        const uint32_t position = index_.at(bucket);
        index_.remove(bucket, [this](uint32_t p) { return hashAt(p); });
        index_.closeUpAfter(position);
        // The item is moved out first so that its destructor, which may reach back into the collection,
        // runs only once the store is consistent again.
        auto& [items, keys] = *lists_;
        T removed = std::move(items[position - 1]);
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(position - 1));
        if (keys) keys->erase(keys->begin() + static_cast<std::ptrdiff_t>(position - 1));
    }

private:
    static constexpr size_t None = PositionIndex::None;

    // Add, with the key's text.
    void add(T&& item, const Key& key, std::string_view text) {
        // The key's hash, for the look-up and the placing both.
        const size_t hash = text.empty() ? 0 : ihash(text);
        if (!text.empty() && bucketOf(text, hash) != None) raiseRuntimeError(vberr::DuplicateKey);
        if (!text.empty()) index_.reserveOne(8, [this](uint32_t position) { return hashAt(position); });
        if (!lists_) lists_ = std::make_unique<Lists>();
        auto& items = lists_->items;
        // The store keeps a key of its own only for an item that does not keep this one; the list of them
        // is made with the first such item, an empty key standing for each item before it.
        const bool own = !text.empty() && !KeyOf::holds(item, key);
        if (own && !lists_->keys) lists_->keys = std::make_unique<std::deque<Key>>(items.size());
        // The index has a free bucket; a key that cannot be appended takes its item back out, so that a
        // failure leaves both lists as they were.
        items.push_back(std::move(item));
        try {
            if (lists_->keys) lists_->keys->push_back(own ? key : Key());
        } catch (...) {
            items.pop_back();
            throw;
        }
        if (text.empty()) return;
        if (!own) KeyOf::keep(items.back());
        index_.place(static_cast<uint32_t>(items.size()), hash);
        TK_CHECK(!lists_->keys || lists_->keys->size() == items.size());
    }

    struct Lists {
        std::deque<T> items;
        std::unique_ptr<std::deque<Key>> keys; // the store's own keys, once an item needs one
    };
    const std::deque<T>& items() const {
        static const std::deque<T> none;
        return lists_ ? lists_->items : none;
    }
    // The key at an indexed position, whose key is not empty.
    const Key& keyAt(uint32_t position) const {
        const auto& [items, keys] = *lists_;
        if (keys) {
            const Key& own = (*keys)[position - 1];
            if (!own.empty()) return own;
        }
        return KeyOf::key(items[position - 1]);
    }
    size_t hashAt(uint32_t position) const {
        return withKeyText(keyAt(position), [](std::string_view text) { return ihash(text); });
    }

    size_t bucketOf(std::string_view key) const { return key.empty() ? None : bucketOf(key, ihash(key)); }
    size_t bucketOf(std::string_view key, size_t hash) const {
        const auto matches = probeFor<Key>(key);
        return index_.find(hash, [&](uint32_t position) { return matches(keyAt(position)); });
    }

    std::unique_ptr<Lists> lists_; // made with the first item
    PositionIndex index_;          // of the items with a key
};

} // namespace platform
