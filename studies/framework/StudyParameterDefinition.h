// One parameter that a study accepts in its Parameters collection. Exists only as a member of its study
// definition's StudyParameterDefinitions; its name is fixed by the collection's add. The permitted
// values are copied on the way in and out (std::vector is a value), so callers never share them.
#pragma once
#include "platform/Object.h"
#include "platform/Variant.h"
#include "studies/framework/StudyRecords.h"

#include <string>

namespace indicore {

template <class Definition> class DefinitionCollection;

class StudyParameterDefinition : public platform::Object {
public:
    const std::string& description() const { return description_; }
    void description(const std::string& value) { description_ = value; }
    const platform::Variant& maximumValue() const { return maximumValue_; }
    void maximumValue(const platform::Variant& value) { maximumValue_ = value; }
    const platform::Variant& minimumValue() const { return minimumValue_; }
    void minimumValue(const platform::Variant& value) { minimumValue_ = value; }
    const std::string& name() const { return name_; }
    StudyParameterTypes parameterType() const { return parameterType_; }
    void parameterType(StudyParameterTypes value) { parameterType_ = value; }
    platform::VariantArray permittedValues() const { return permittedValues_; }
    void permittedValues(const platform::VariantArray& value) { permittedValues_ = value; }

private:
    friend class DefinitionCollection<StudyParameterDefinition>;
    StudyParameterDefinition() = default;
    void setName(const std::string& value) { name_ = value; } // library-only

    std::string name_;
    std::string description_;
    StudyParameterTypes parameterType_ = ParameterTypeInteger;
    platform::Variant minimumValue_;
    platform::Variant maximumValue_;
    platform::VariantArray permittedValues_;
};

} // namespace indicore
