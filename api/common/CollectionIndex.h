// The index of a keyed collection as clients pass it: a text is a key, anything else a position from 1.
#pragma once
#include "platform/KeyedCollection.h"
#include "platform/Variant.h"

namespace korvane {

template <class Collection> auto& itemAt(Collection& collection, const platform::Variant& index) {
    if (index.isString()) return collection.Item(index.stringValue());
    return collection.Item(platform::CLng(index));
}

template <class Collection> void removeAt(Collection& collection, const platform::Variant& index) {
    if (index.isString())
        collection.Remove(index.stringValue());
    else
        collection.Remove(platform::CLng(index));
}

} // namespace korvane
