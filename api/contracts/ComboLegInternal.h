// The library's own maker of ComboLeg; not installed: clients get these objects from the library.
#pragma once
#include "api/contracts/ComboLeg.h"

#include <memory>

namespace korvane {

// A new blank leg.
std::shared_ptr<ComboLeg> createComboLeg();

} // namespace korvane
