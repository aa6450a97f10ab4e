/*
 * Passes key and name lookups on to a single shared factory.
 */
#include "dataobjects/trading/MappedIdentifierLookups.h"

#include "dataobjects/trading/CMappedIdentifierFactory.h"

namespace ledgerly {

namespace {

const CMappedIdentifierFactory& libraryFactory() {
    // A local static is initialised once even when threads arrive together; if creation throws,
    // the next call tries again.
    static const std::shared_ptr<CMappedIdentifierFactory> factory = createMappedIdentifierFactory();
    return *factory;
}

} // namespace

int32_t mappedKeyFromName(MappedIdentifierTypes identifierType, std::string_view name) {
    return libraryFactory().keyFromName(identifierType, name);
}

std::string mappedNameFromKey(MappedIdentifierTypes identifierType, int32_t key) {
    return libraryFactory().nameFromKey(identifierType, key);
}

} // namespace ledgerly
