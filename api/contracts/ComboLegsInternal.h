// The library's own maker of ComboLegs; not installed: clients get these objects from the library.
#pragma once
#include "api/contracts/ComboLegs.h"

#include <memory>

namespace korvane {

// A new empty, unlocked collection.
std::shared_ptr<ComboLegs> createComboLegs();

} // namespace korvane
