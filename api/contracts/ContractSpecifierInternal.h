// The library's own maker of ContractSpecifier; not installed: clients get these objects from the library.
#pragma once
#include "api/contracts/ContractSpecifier.h"

#include <memory>

namespace korvane {

// A new blank, unlocked specifier without combo legs.
std::shared_ptr<ContractSpecifier> createContractSpecifier();

} // namespace korvane
