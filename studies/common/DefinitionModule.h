// The definition module of one study class: keeps, for the whole library, the study's default
// parameters and its definition, each built on first use, and hands out only copies of them, so that no
// caller can change what the library holds. Every study class has one, reached through a function named
// G followed by the class name (DefinitionModules.h). User-interface thread only; nothing is locked.
#pragma once
#include "platform/Passkey.h"
#include <memory>

namespace knobbox {
class Parameters;
}
namespace indicore {
class StudyDefinition;
}

namespace indicata {

class DefinitionModule {
public:
    using DefinitionBuilder = std::shared_ptr<indicore::StudyDefinition> (*)();
    using DefaultsBuilder = std::shared_ptr<knobbox::Parameters> (*)();

    DefinitionModule(DefinitionBuilder buildDefinition, DefaultsBuilder buildDefaults);
    DefinitionModule(const DefinitionModule&) = delete;
    DefinitionModule& operator=(const DefinitionModule&) = delete;

    // A copy of the stored defaults, built from the study's own table unless set before.
    std::shared_ptr<knobbox::Parameters> defaultParameters();
    // Stores a copy of params; a missing collection raises 91 and keeps the stored defaults.
    void setDefaultParameters(const std::shared_ptr<knobbox::Parameters>& params);
    // A new copy of the definition on every call.
    std::shared_ptr<indicore::StudyDefinition> studyDefinition();

    // library-only: forgets what was built or set, so that tests start from the built-in defaults.
    void reset(platform::LibraryKey);

private:
    DefinitionBuilder buildDefinition_;
    DefaultsBuilder buildDefaults_;
    std::shared_ptr<knobbox::Parameters> defaults_;
    std::shared_ptr<indicore::StudyDefinition> definition_;
};

// library-only: reset() on every definition module of the library.
void resetDefinitionModules(platform::LibraryKey);

} // namespace indicata
