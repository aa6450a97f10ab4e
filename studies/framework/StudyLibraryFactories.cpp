/*
 * Keeps one map from identifier to factory; creating a library looks up its identifier and runs
 * the factory found.
 */
#include "studies/framework/StudyLibraryFactories.h"

#include "platform/Text.h"

#include <map>

namespace indicore {

namespace {
using FactoryMap = std::map<std::string, StudyLibraryFactories::Factory, platform::CaseInsensitiveLess>;
// A local static is built at first use, so registrations during static initialisation find it
// ready.
FactoryMap& factories() {
    static FactoryMap map;
    return map;
}
} // namespace

void StudyLibraryFactories::registerFactory(const std::string& progId, Factory factory) {
    // Replacing keeps the key's first spelling: LIB.A registered over Lib.A is still listed as
    // Lib.A.
    factories().insert_or_assign(progId, std::move(factory));
}

void StudyLibraryFactories::unregisterFactory(const std::string& progId) {
    factories().erase(progId);
}

std::shared_ptr<StudyLibrary> StudyLibraryFactories::create(const std::string& progId) {
    auto it = factories().find(progId);
    if (it == factories().end() || !it->second) return nullptr;
    return it->second();
}

std::vector<std::string> StudyLibraryFactories::identifiers() {
    std::vector<std::string> ids;
    for (const auto& entry : factories())
        ids.push_back(entry.first);
    return ids;
}

} // namespace indicore
