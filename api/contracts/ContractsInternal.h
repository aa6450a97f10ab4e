// The library's own maker of Contracts; not installed: clients get these objects from the library.
#pragma once
#include "api/contracts/Contracts.h"

#include <memory>

namespace korvane {

// A new empty list without a specifier or registry.
std::shared_ptr<Contracts> createContracts();

} // namespace korvane
