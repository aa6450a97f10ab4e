// The library-wide lookups between mapped-identifier keys and names, as the instrument translates its
// category: both answer as CMappedIdentifierFactory's keyFromName and nameFromKey, through one factory
// made at the first call. Callable from any thread.
#pragma once
#include "dataobjects/trading/MappedIdentifierEnums.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ledgerly {

int32_t mappedKeyFromName(MappedIdentifierTypes identifierType, std::string_view name);
std::string mappedNameFromKey(MappedIdentifierTypes identifierType, int32_t key);

} // namespace ledgerly
