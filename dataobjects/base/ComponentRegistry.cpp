/*
 * Keeps one process-wide map from case-folded prog ids to factories and makes components from it.
 * The public functions fold the id and take the same lock before touching the map; createComponent
 * releases it before running the factory.
 */
#include "dataobjects/base/ComponentRegistry.h"

#include "platform/Error.h"

#include <map>
#include <mutex>

namespace fundara {

namespace {

constexpr int32_t CannotCreate = 429;

std::string folded(std::string_view progId) {
    std::string key(progId);
    // Folds ASCII letters whatever the locale, so "My.ABC" and "my.abc" share one key; other bytes
    // stay as they are.
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

struct Registry {
    std::mutex lock;
    std::map<std::string, ComponentFactory> factories;
};

// Built on first use, so a registration made during another file's static initialisation already
// finds a live map.
Registry& registry() {
    static Registry r;
    return r;
}

[[noreturn]] void cannotCreate(std::string_view progId) {
    throw platform::Error(CannotCreate, "Fundara.ComponentRegistry::createComponent",
                          "Cannot create a component for prog id '" + std::string(progId) + "'");
}

} // namespace

void registerComponent(std::string_view progId, ComponentFactory factory) {
    if (progId.empty() || !factory)
        platform::raiseRuntimeError(platform::vberr::InvalidProcedureCall,
                                    "Fundara.ComponentRegistry::registerComponent");
    Registry& r = registry();
    const std::lock_guard<std::mutex> guard(r.lock);
    r.factories[folded(progId)] = std::move(factory);
}

void unregisterComponent(std::string_view progId) {
    Registry& r = registry();
    const std::lock_guard<std::mutex> guard(r.lock);
    r.factories.erase(folded(progId));
}

bool isComponentRegistered(std::string_view progId) {
    Registry& r = registry();
    const std::lock_guard<std::mutex> guard(r.lock);
    return r.factories.count(folded(progId)) != 0;
}

std::shared_ptr<platform::Object> createComponent(std::string_view progId) {
    // Copied under the lock and called after it: the mutex is not recursive, so a factory that
    // itself creates or registers components would otherwise deadlock, and a concurrent unregister
    // cannot destroy the copy in mid-call.
    ComponentFactory factory;
    {
        Registry& r = registry();
        const std::lock_guard<std::mutex> guard(r.lock);
        const auto found = r.factories.find(folded(progId));
        if (found == r.factories.end()) cannotCreate(progId);
        factory = found->second;
    }
    auto made = factory();
    if (!made) cannotCreate(progId);
    return made;
}

} // namespace fundara
