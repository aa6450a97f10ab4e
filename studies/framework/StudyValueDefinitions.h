// The value definitions of one study definition, in order of adding, indexed by position from 1 or by
// name without regard to case. Made only with its study definition, which owns it.
#pragma once
#include "studies/framework/DefinitionCollection.h"
#include "studies/framework/StudyValueDefinition.h"

namespace indicore {

class StudyValueDefinitions : public DefinitionCollection<StudyValueDefinition> {
private:
    friend class StudyDefinition;
    StudyValueDefinitions() : DefinitionCollection("StudyValueDefinitions") {}
};

} // namespace indicore
