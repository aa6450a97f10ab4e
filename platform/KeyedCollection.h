// An ordered collection whose items are reached by position (from 1) or by an optional text key, as the
// runtime's Collection: items stay in order of addition, positions close up when one is removed, keys
// compare without regard to ASCII letter case unless the collection is made with KeyCase::Exact.
// A missing key raises 5, a position outside 1..Count raises 9, a key already present raises 457.
// Looking an item up by key costs one hash look-up; removing an item costs time linear in the count.
// Not thread-safe: like everything else it lives on one thread.
#pragma once
#include "platform/Error.h"
#include "platform/ScopeGuard.h"
#include "platform/Text.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

enum class KeyCase { Insensitive, Exact };

namespace detail {
// Not noexcept on purpose: the standard map then keeps each node's hash, so a look-up never hashes
// the keys it walks past.
template <KeyCase Case> struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const {
        if constexpr (Case == KeyCase::Exact)
            return std::hash<std::string_view>{}(s);
        else
            return ihash(s);
    }
};
} // namespace detail

// Key: what the index holds of each key, a std::string by default; any type made from a string_view and
// read as one will do, such as a text that the item and the index share.
template <class T, KeyCase Case = KeyCase::Insensitive, class Key = std::string> class KeyedCollection {
    // The key is held once, by the index; a slot points at the index's copy (its nodes stay put).
    struct Slot {
        T item;
        const Key* key = nullptr; // none: no key
    };
    using Slots = std::vector<Slot>;

public:
    template <class SlotIterator, class Ref> class BasicIterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using reference = Ref;
        using pointer = std::remove_reference_t<Ref>*;

        BasicIterator() = default;
        explicit BasicIterator(SlotIterator it) : it_(it) {}
        reference operator*() const { return it_->item; }
        pointer operator->() const { return &it_->item; }
        BasicIterator& operator++() {
            ++it_;
            return *this;
        }
        BasicIterator operator++(int) { return BasicIterator(it_++); }
        BasicIterator& operator--() {
            --it_;
            return *this;
        }
        BasicIterator operator--(int) { return BasicIterator(it_--); }
        BasicIterator& operator+=(difference_type n) {
            it_ += n;
            return *this;
        }
        BasicIterator& operator-=(difference_type n) {
            it_ -= n;
            return *this;
        }
        friend BasicIterator operator+(BasicIterator a, difference_type n) { return a += n; }
        friend BasicIterator operator+(difference_type n, BasicIterator a) { return a += n; }
        friend BasicIterator operator-(BasicIterator a, difference_type n) { return a -= n; }
        friend difference_type operator-(const BasicIterator& a, const BasicIterator& b) { return a.it_ - b.it_; }
        reference operator[](difference_type n) const { return it_[n].item; }
        friend bool operator==(const BasicIterator& a, const BasicIterator& b) { return a.it_ == b.it_; }
        friend auto operator<=>(const BasicIterator& a, const BasicIterator& b) { return a.it_ <=> b.it_; }

    private:
        SlotIterator it_{};
    };
    using iterator = BasicIterator<typename Slots::iterator, T&>;
    using const_iterator = BasicIterator<typename Slots::const_iterator, const T&>;

    KeyedCollection() = default;
    // A copy points its slots at its own index.
    KeyedCollection(const KeyedCollection& other) : index_(other.index_) {
        slots_.reserve(other.slots_.size());
        for (const Slot& slot : other.slots_)
            slots_.push_back(Slot{slot.item, slot.key ? &index_.find(*slot.key)->first : nullptr});
    }
    KeyedCollection& operator=(const KeyedCollection& other) {
        if (this != &other) {
            KeyedCollection copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    // The index's nodes move with it: the slots' pointers stay good.
    KeyedCollection(KeyedCollection&&) noexcept = default;
    KeyedCollection& operator=(KeyedCollection&&) noexcept = default;

    // Appends the item; an empty key means the item has none. Raises 457 when the key is present.
    // The item is stored before it is indexed, so that a failure of either leaves no index entry behind.
    void Add(T item, std::string_view key = {}) {
        add(std::move(item), key, [key] { return Key(key); });
    }
    // The same, the index keeping the key given rather than a copy of its characters.
    void Add(T item, const Key& key) requires(!std::is_same_v<Key, std::string>) {
        add(std::move(item), key, [&key] { return key; });
    }

    T& Item(int32_t position) { return slots_[slotOf(position)].item; }
    const T& Item(int32_t position) const { return slots_[slotOf(position)].item; }
    T& Item(std::string_view key) { return slots_[slotOf(key)].item; }
    const T& Item(std::string_view key) const { return slots_[slotOf(key)].item; }

    void Remove(int32_t position) { removeSlot(slotOf(position)); }
    void Remove(std::string_view key) { removeSlot(slotOf(key)); }

    int32_t Count() const { return static_cast<int32_t>(slots_.size()); }
    bool Contains(std::string_view key) const { return index_.find(key) != index_.end(); }
    // The item under the key, or null when there is none: one look-up where absence is an answer.
    T* find(std::string_view key) {
        const auto it = index_.find(key);
        return it == index_.end() ? nullptr : &slots_[it->second].item;
    }
    const T* find(std::string_view key) const {
        const auto it = index_.find(key);
        return it == index_.end() ? nullptr : &slots_[it->second].item;
    }
    void Clear() {
        slots_.clear();
        index_.clear();
    }

    iterator begin() { return iterator(slots_.begin()); }
    iterator end() { return iterator(slots_.end()); }
    const_iterator begin() const { return const_iterator(slots_.begin()); }
    const_iterator end() const { return const_iterator(slots_.end()); }

private:
    using Hash = detail::KeyHash<Case>;
    using Equal = std::conditional_t<Case == KeyCase::Exact, std::equal_to<>, CaseInsensitiveEqual>;

    template <class MakeKey> void add(T item, std::string_view key, MakeKey makeKey) {
        if (!key.empty() && index_.find(key) != index_.end()) raiseRuntimeError(vberr::DuplicateKey);
        slots_.push_back(Slot{std::move(item), nullptr});
        if (key.empty()) return;
        ScopeGuard unstore([this] { slots_.pop_back(); });
        slots_.back().key = &index_.emplace(makeKey(), slots_.size() - 1).first->first;
        unstore.dismiss();
    }

    size_t slotOf(int32_t position) const {
        if (position < 1 || position > Count()) raiseRuntimeError(vberr::SubscriptOutOfRange);
        return static_cast<size_t>(position) - 1;
    }

    size_t slotOf(std::string_view key) const {
        const auto it = index_.find(key);
        if (it == index_.end()) raiseRuntimeError(vberr::InvalidProcedureCall);
        return it->second;
    }

    void removeSlot(size_t slot) {
        if (slots_[slot].key) index_.erase(index_.find(*slots_[slot].key));
        // The item is moved out first so that its destructor, which may reach back into this
        // collection, runs only once the collection is consistent again.
        T removed = std::move(slots_[slot].item);
        slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(slot));
        for (size_t i = slot; i < slots_.size(); ++i)
            if (slots_[i].key) index_.find(*slots_[i].key)->second = i;
    }

    Slots slots_;
    std::unordered_map<Key, size_t, Hash, Equal> index_;
};

// Keys compared exactly, for the classes that tell "ABC" from "abc".
template <class T> using ExactKeyedCollection = KeyedCollection<T, KeyCase::Exact>;

} // namespace platform
