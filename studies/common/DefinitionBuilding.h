// library-only: the few steps every definition module takes to build its study definition and its
// default parameters, so that each module reads as the table it comes from.
#pragma once
#include "parameters/Parameters.h"
#include "platform/Variant.h"
#include "studies/framework/StudyDefinition.h"
#include "studies/framework/StudyInputDefinition.h"
#include "studies/framework/StudyInputDefinitions.h"
#include "studies/framework/StudyParameterDefinition.h"
#include "studies/framework/StudyParameterDefinitions.h"
#include "studies/framework/StudyValueDefinition.h"
#include "studies/framework/StudyValueDefinitions.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

namespace indicata::detail {

// Gives the study its own names and region only; inputs, values and parameters are added
// afterwards by the helpers below, which take the returned definition by reference.
inline std::shared_ptr<indicore::StudyDefinition> newDefinition(const std::string& name, const std::string& shortName,
                                                                const std::string& description,
                                                                indicore::StudyDefaultRegions defaultRegion) {
    auto definition = indicore::createStudyDefinition();
    definition->name(name);
    definition->shortName(shortName);
    definition->description(description);
    definition->defaultRegion(defaultRegion);
    return definition;
}

// The collection creates the input under its name first, and the remaining properties are set on
// the object that add returns.
inline void addInput(indicore::StudyDefinition& definition, const std::string& name, indicore::StudyInputTypes type,
                     const std::string& description) {
    auto input = definition.StudyInputDefinitions()->add(name);
    input->inputType(type);
    input->description(description);
}

// Returns the new value definition, unlike the other add helpers, so that a module can go on to
// set properties that have no argument here. The region given is the value's own, separate from
// the one passed to newDefinition.
inline std::shared_ptr<indicore::StudyValueDefinition>
addValue(indicore::StudyDefinition& definition, const std::string& name, const std::string& description, bool isDefault,
         indicore::StudyDefaultRegions defaultRegion, indicore::StudyValueModes mode, indicore::StudyValueTypes type) {
    auto value = definition.StudyValueDefinitions()->add(name);
    value->description(description);
    value->isDefault(isDefault);
    value->defaultRegion(defaultRegion);
    value->valueMode(mode);
    value->valueType(type);
    return value;
}

inline void addParameter(indicore::StudyDefinition& definition, const std::string& name, const std::string& description,
                         indicore::StudyParameterTypes type, const platform::VariantArray& permittedValues = {}) {
    auto parameter = definition.StudyParameterDefinitions()->add(name);
    parameter->description(description);
    parameter->parameterType(type);
    // An empty array means that no list was given: the setter is then not called and the property
    // stays as the new definition had it. An empty list therefore cannot be set through this
    // helper.
    if (!permittedValues.empty()) parameter->permittedValues(permittedValues);
}

// A new collection with each (name, value) set in the order given.
inline std::shared_ptr<knobbox::Parameters>
newParameters(std::initializer_list<std::pair<const char*, std::string>> values) {
    auto params = knobbox::createParameters();
    // Values are passed as text, numbers included, so a period of 20 is written as "20"; the
    // studies turn the text into numbers when they read their parameters.
    for (const auto& [name, value] : values)
        params->setParameterValue(name, value);
    return params;
}

} // namespace indicata::detail
