// The input definitions of one study definition, in order of adding, indexed by position from 1 or by
// name without regard to case. Made only with its study definition, which owns it.
#pragma once
#include "studies/framework/DefinitionCollection.h"
#include "studies/framework/StudyInputDefinition.h"

namespace indicore {

class StudyInputDefinitions : public DefinitionCollection<StudyInputDefinition> {
private:
    friend class StudyDefinition;
    StudyInputDefinitions() : DefinitionCollection("StudyInputDefinitions") {}
};

} // namespace indicore
