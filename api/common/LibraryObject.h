// Turns an interface reference that a provider or client hands back into the library's own class behind
// it. Objects of any other making are refused as the runtime refuses a wrong object type (13), a missing
// one with 91; source names the member that was called.
#pragma once
#include "platform/Error.h"

#include <memory>
#include <string>

namespace korvane {

template <class To, class From>
std::shared_ptr<To> libraryObject(const std::shared_ptr<From>& object, const std::string& source) {
    if (!object) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, source);
    auto own = std::dynamic_pointer_cast<To>(object);
    if (!own) platform::raiseRuntimeError(platform::vberr::TypeMismatch, source);
    return own;
}

// The same, letting a missing object through as none.
template <class To, class From>
std::shared_ptr<To> libraryObjectOrNone(const std::shared_ptr<From>& object, const std::string& source) {
    if (!object) return nullptr;
    return libraryObject<To>(object, source);
}

} // namespace korvane
