// The parameter definitions of one study definition, in order of adding, indexed by position from 1 or by
// name without regard to case. Made only with its study definition, which owns it.
#pragma once
#include "studies/framework/DefinitionCollection.h"
#include "studies/framework/StudyParameterDefinition.h"

namespace indicore {

class StudyParameterDefinitions : public DefinitionCollection<StudyParameterDefinition> {
private:
    friend class StudyDefinition;
    StudyParameterDefinitions() : DefinitionCollection("StudyParameterDefinitions") {}
};

} // namespace indicore
