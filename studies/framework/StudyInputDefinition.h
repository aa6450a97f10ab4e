// One input that a study takes from its underlying study. Exists only as a member of its study
// definition's StudyInputDefinitions; its name is fixed by the collection's add.
#pragma once
#include "platform/Object.h"
#include "studies/framework/StudyRecords.h"

#include <string>

namespace indicore {

template <class Definition> class DefinitionCollection;

class StudyInputDefinition : public platform::Object {
public:
    const std::string& description() const { return description_; }
    void description(const std::string& value) { description_ = value; }
    const std::string& name() const { return name_; }
    StudyInputTypes inputType() const { return inputType_; }
    void inputType(StudyInputTypes value) { inputType_ = value; }

private:
    friend class DefinitionCollection<StudyInputDefinition>;
    StudyInputDefinition() = default;
    void setName(const std::string& value) { name_ = value; } // library-only

    std::string name_;
    std::string description_;
    StudyInputTypes inputType_ = InputTypeReal;
};

} // namespace indicore
