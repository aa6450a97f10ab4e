// The library's own maker of Contract; not installed: clients get these objects from the library.
#pragma once
#include "api/contracts/Contract.h"

#include <memory>

namespace korvane {

// A new blank contract without a specifier.
std::shared_ptr<Contract> createContract();

} // namespace korvane
