/*
 * Keeps items by position and by id text, and answers row queries from them. Two private lookups,
 * at() for positions and byId() for ids, check the input and raise the error under the caller's
 * member name; the public methods that read or remove an item go through one of them first.
 */
#include "dataobjects/trading/CMappedIdentifiers.h"

#include "platform/Error.h"

namespace ledgerly {

namespace {

[[noreturn]] void invalidArgument(const char* member) {
    platform::raiseRuntimeError(platform::vberr::InvalidProcedureCall,
                                platform::errorSource("Ledgerly", "CMappedIdentifiers", member));
}

} // namespace

std::shared_ptr<CMappedIdentifiers> createMappedIdentifiers() {
    return std::make_shared<CMappedIdentifiers>(CMappedIdentifiers::key());
}

void CMappedIdentifiers::add(const std::shared_ptr<CMappedIdentifier>& pItem) {
    if (!pItem)
        platform::raiseRuntimeError(platform::vberr::ObjectNotSet,
                                    platform::errorSource("Ledgerly", "CMappedIdentifiers", "add"));
    // The key is taken once, here, so an item whose id changed later would stay filed under the
    // old one.
    items_.Add(pItem, pItem->key());
}

const std::shared_ptr<CMappedIdentifier>& CMappedIdentifiers::at(int32_t position, const char* member) const {
    if (position < 1 || position > items_.Count()) invalidArgument(member);
    return items_.Item(position);
}

const std::shared_ptr<CMappedIdentifier>& CMappedIdentifiers::byId(const std::string& id, const char* member) const {
    const std::shared_ptr<CMappedIdentifier>* found = items_.find(id);
    if (!found) invalidArgument(member);
    return *found;
}

// With ids 7 and 1 added in that order, the text "1" gives the second item and the number 1 gives
// the first.
std::shared_ptr<CMappedIdentifier> CMappedIdentifiers::item(const platform::Variant& index) const {
    if (index.isString()) return byId(index.stringValue(), "item");
    return at(platform::CLng(index), "item");
}

std::shared_ptr<scaffa::IKeyedList> CMappedIdentifiers::item(int32_t key) const {
    return at(key, "IKeyedLists_item");
}

void CMappedIdentifiers::remove(int32_t key) {
    // Called only for its range check, so that a bad position raises under this member's name
    // before Remove runs.
    at(key, "IKeyedLists_remove");
    items_.Remove(key);
}

std::string CMappedIdentifiers::keyToValue(int32_t key, int32_t index) const {
    return byId(std::to_string(key), "IKeyedLists_keyToValue")->value(index);
}

std::string CMappedIdentifiers::valueHeading(int32_t index) const {
    return at(1, "IKeyedLists_valueHeading")->valueHeading(index);
}

float CMappedIdentifiers::valueWidthPercent(int32_t index) const {
    return at(1, "IKeyedLists_valueWidthPercent")->valueWidthPercent(index);
}

} // namespace ledgerly
