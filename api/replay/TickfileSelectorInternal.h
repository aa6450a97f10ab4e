// The library's own maker of TickfileSelector; not installed: clients get these objects from the library.
#pragma once
#include "api/replay/TickfileSelector.h"

#include <memory>

namespace korvane {

// A new selector from the thread's maker; none when no maker is installed.
std::shared_ptr<TickfileSelector> createTickfileSelector();

} // namespace korvane
