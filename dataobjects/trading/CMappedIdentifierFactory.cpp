/*
 * Translates between instrument category names and numeric keys, and builds a list of the pairs.
 * An entry of the table is the name and the key at the same index of two arrays; each lookup scans
 * one array and answers from the other. The constructor fills the arrays and the other methods
 * only read them.
 */
#include "dataobjects/trading/CMappedIdentifierFactory.h"

#include "platform/LibraryKeyInternal.h"

namespace ledgerly {

std::shared_ptr<CMappedIdentifierFactory> createMappedIdentifierFactory() {
    return std::make_shared<CMappedIdentifierFactory>(CMappedIdentifierFactory::key());
}

// The two lists must keep the same order: "FUT" and INSTRUMENT_CATEGORY_FUTURE both stand at index
// 1, and moving one alone would give names the wrong keys.
CMappedIdentifierFactory::CMappedIdentifierFactory(platform::Passkey<CMappedIdentifierFactory>)
    : names_{"STK", "FUT", "OPT", "CASH", "FOP", "IND"}, keys_{INSTRUMENT_CATEGORY_STOCK,
                                                               INSTRUMENT_CATEGORY_FUTURE,
                                                               INSTRUMENT_CATEGORY_OPTION,
                                                               INSTRUMENT_CATEGORY_CASH,
                                                               INSTRUMENT_CATEGORY_FUTURES_OPTION,
                                                               INSTRUMENT_CATEGORY_INDEX} {}

std::shared_ptr<CMappedIdentifiers>
CMappedIdentifierFactory::identifierList(MappedIdentifierTypes identifierType) const {
    if (identifierType != MI_INSTRUMENT_CATEGORIES) return nullptr;
    auto list = createMappedIdentifiers();
    for (size_t i = 0; i < names_.size(); ++i) {
        auto item = createMappedIdentifier();
        // The id must be set before add(), which files the item under its id at that moment; left
        // at 0, the second item would clash with the first.
        item->id(platform::libraryKey, keys_[i]);
        item->idHeading(platform::libraryKey, "Id");
        item->idWidthPercent(platform::libraryKey, 25);
        item->name(platform::libraryKey, names_[i]);
        item->nameHeading(platform::libraryKey, "Category");
        item->nameWidthPercent(platform::libraryKey, 75);
        list->add(item);
    }
    return list;
}

int32_t CMappedIdentifierFactory::keyFromName(MappedIdentifierTypes identifierType, std::string_view name) const {
    if (identifierType != MI_INSTRUMENT_CATEGORIES) return 0;
    for (size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name) return keys_[i];
    return 0;
}

std::string CMappedIdentifierFactory::nameFromKey(MappedIdentifierTypes identifierType, int32_t key) const {
    if (identifierType != MI_INSTRUMENT_CATEGORIES) return {};
    for (size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] == key) return names_[i];
    return {};
}

} // namespace ledgerly
