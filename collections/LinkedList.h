// A list kept in ascending order of a key: a doubly linked list whose entries live in one growable array,
// linked by index, with the head at index 0 and the tail at index 1. An insertion walks from a hint (the
// index of an entry near the key's place), so items that arrive almost in order go in at constant cost.
// Slots are never reused; the owner drops the whole list when done with it.
#pragma once
#include "platform/Object.h"
#include "platform/Variant.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace collections {

class LinkedList : public platform::Object {
public:
    LinkedList();

    int32_t capacity() const { return static_cast<int32_t>(entries_.size()) - 2; }
    void capacityIncrement(int32_t value) { increment_ = value; }
    void initialCapacity(int32_t value);
    int32_t count() const { return count_; }

    int32_t add(const platform::Variant& item, const platform::Variant& key, int32_t hint);
    int32_t firstIndex() const;
    platform::Variant itemAt(int32_t index) const;
    int32_t lastIndex() const;
    int32_t nextIndex(int32_t index) const;
    int32_t prevIndex(int32_t index) const;
    platform::Variant remove(int32_t index);

private:
    static constexpr int32_t Head = 0;
    static constexpr int32_t Tail = 1;
    struct Entry {
        int32_t next = 0;
        int32_t prev = 0;
        platform::Variant key;
        platform::Variant item;
    };
    Entry& at(int32_t index) { return entries_[static_cast<size_t>(index)]; }
    const Entry& at(int32_t index) const { return entries_[static_cast<size_t>(index)]; }
    void checkNotEmpty(const char* source) const;

    std::vector<Entry> entries_;
    int32_t nextFree_ = 2;
    int32_t count_ = 0;
    int32_t increment_ = 0;
};

std::shared_ptr<LinkedList> createLinkedList();

} // namespace collections
