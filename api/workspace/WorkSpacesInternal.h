// The library's own maker of WorkSpaces; not installed: clients get these objects from the library.
#pragma once
#include "api/workspace/WorkSpaces.h"

#include <memory>

namespace korvane {

// Made by the root.
std::shared_ptr<WorkSpaces> createWorkSpaces();

} // namespace korvane
