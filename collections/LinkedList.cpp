/*
 * Keeps variants in ascending key order in a doubly linked list whose nodes are slots of one
 * vector. Links are slot numbers, so they survive the vector's growth, and the index add returns
 * is what the other methods take. Head and Tail are sentinel slots, so linking and unlinking need
 * no special case at the ends. A walk starts at firstIndex and follows nextIndex until -1; on an
 * empty list these throw instead.
 */
#include "collections/LinkedList.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"

#include <algorithm>

namespace collections {

using platform::Error;
namespace errors = platform::errors;

std::shared_ptr<LinkedList> createLinkedList() {
    return std::make_shared<LinkedList>();
}

LinkedList::LinkedList() : entries_(3) {
    at(Head).next = Tail;
    at(Tail).prev = Head;
    at(Tail).key = platform::Variant::null();
}

void LinkedList::initialCapacity(int32_t value) {
    // Never below the slots already taken: the entries in use keep their indexes.
    entries_.resize(static_cast<size_t>(std::max(value + 2, nextFree_)));
    // The first non-zero capacity also becomes the step by which add grows the storage.
    if (increment_ == 0) increment_ = value;
}

// The hint only chooses where the search starts, not where the item lands. Among equal keys the
// new item goes last.
int32_t LinkedList::add(const platform::Variant& item, const platform::Variant& key, int32_t hint) {
    if (hint < 0 || hint >= nextFree_) {
        throw Error(errors::InvalidArgument, "LinkedList:add", "Invalid value for hint argument");
    }
    if (static_cast<int32_t>(entries_.size()) - 1 < nextFree_) {
        // With no increment ever set the storage still grows, by one slot at a time at least.
        entries_.resize(entries_.size() + static_cast<size_t>(std::max(increment_, 1)));
    }
    const int32_t added = nextFree_;
    if (count_ == 0) {
        at(added).next = Tail;
        at(added).prev = Head;
        at(Head).next = added;
        at(Tail).prev = added;
    } else {
        // Head and Tail stand for the first and last entry. With keys 10 and 20, adding 15 from
        // Tail steps back from 20 to 10 and links in after it.
        int32_t b = hint == Head ? at(Head).next : hint == Tail ? at(Tail).prev : hint;
        if (platform::compare(at(b).key, key) > 0) {
            while (b != Head && platform::compare(at(b).key, key) > 0)
                b = at(b).prev;
            const int32_t n = at(b).next;
            at(added).next = n;
            at(added).prev = b;
            at(n).prev = added;
            at(b).next = added;
        } else {
            while (b != Tail && platform::compare(at(b).key, key) <= 0)
                b = at(b).next;
            const int32_t p = at(b).prev;
            at(added).prev = p;
            at(added).next = b;
            at(p).next = added;
            at(b).prev = added;
        }
    }
    at(added).item = item;
    at(added).key = key;
    // Slots are handed out in rising order; remove does not give one back.
    ++nextFree_;
    ++count_;
    return added;
}

void LinkedList::checkNotEmpty(const char* source) const {
    if (count_ == 0) throw Error(errors::InvalidState, source, "List is empty");
}

int32_t LinkedList::firstIndex() const {
    checkNotEmpty("BrokerlinkSP.LinkedList::firstIndex");
    return at(Head).next;
}

int32_t LinkedList::lastIndex() const {
    checkNotEmpty("BrokerlinkSP.LinkedList::lastIndex");
    return at(Tail).prev;
}

int32_t LinkedList::nextIndex(int32_t index) const {
    checkNotEmpty("BrokerlinkSP.LinkedList::nextIndex");
    const int32_t n = at(index).next;
    // The sentinel is never handed out: -1 marks the end.
    return n == Tail ? -1 : n;
}

int32_t LinkedList::prevIndex(int32_t index) const {
    checkNotEmpty("BrokerlinkSP.LinkedList::prevIndex");
    const int32_t p = at(index).prev;
    return p == Head ? -1 : p;
}

platform::Variant LinkedList::itemAt(int32_t index) const {
    checkNotEmpty("BrokerlinkSP.LinkedList::itemAt");
    return at(index).item;
}

platform::Variant LinkedList::remove(int32_t index) {
    if (index == Head || index == Tail) {
        throw Error(errors::InvalidArgument, "BrokerlinkSP.LinkedList::remove", "Can't remove head or tail entries");
    }
    checkNotEmpty("BrokerlinkSP.LinkedList::remove");
    Entry& e = at(index);
    at(e.prev).next = e.next;
    at(e.next).prev = e.prev;
    --count_;
    return e.item;
}

} // namespace collections
