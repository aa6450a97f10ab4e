// The components a program may make by prog id (money managers, strategies): only factories compiled into
// the program and registered here are ever made; a prog id never names a file or a library to load.
// Prog ids match without regard to ASCII letter case. The made object is asked for the interface its
// caller needs by a cast (std::dynamic_pointer_cast). Registration is process-wide and locked, so a
// program may register from any thread; factories run on the caller's thread, outside the lock.
#pragma once
#include "platform/Object.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace fundara {

using ComponentFactory = std::function<std::shared_ptr<platform::Object>()>;

// Registers factory under progId, replacing a factory registered under the same prog id (in any case).
// An empty prog id or an empty factory raises 5.
void registerComponent(std::string_view progId, ComponentFactory factory);
// Removes the factory of progId; nothing happens when none is registered.
void unregisterComponent(std::string_view progId);
bool isComponentRegistered(std::string_view progId);

// A new object from the factory registered under progId. No such factory raises 429 "Cannot create a
// component for prog id '<progId>'"; an error of the factory, or a factory that returns no object (429),
// reaches the caller.
std::shared_ptr<platform::Object> createComponent(std::string_view progId);

// The component made and cast to I, or none when the made object lacks I.
template <class I> std::shared_ptr<I> createComponentAs(std::string_view progId) {
    return std::dynamic_pointer_cast<I>(createComponent(progId));
}

} // namespace fundara
