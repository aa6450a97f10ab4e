/*
 * Builds an empty study definition and copies a filled one. The plain properties go across through
 * the setters, and each input, parameter and value is added anew, under the same name, to the
 * collections the copy's constructor made.
 */
#include "studies/framework/StudyDefinition.h"

namespace indicore {

// The collections exist from construction on, so clone adds to the copy's without testing for
// null.
StudyDefinition::StudyDefinition()
    : inputs_(new indicore::StudyInputDefinitions()), values_(new indicore::StudyValueDefinitions()),
      parameters_(new indicore::StudyParameterDefinitions()) {}

// Works property by property, so one added to StudyDefinition or to an input, parameter or value
// definition has to be added here too, or copies silently carry its default.
std::shared_ptr<StudyDefinition> StudyDefinition::clone() const {
    auto copy = std::make_shared<StudyDefinition>();
    copy->defaultRegion(defaultRegion_);
    copy->description(description_);
    copy->name(name_);
    copy->needsBars(needsBars_);
    copy->shortName(shortName_);
    for (const auto& input : *inputs_) {
        auto d = copy->StudyInputDefinitions()->add(input->name());
        d->description(input->description());
        d->inputType(input->inputType());
    }
    for (const auto& parameter : *parameters_) {
        auto d = copy->StudyParameterDefinitions()->add(parameter->name());
        d->description(parameter->description());
        d->maximumValue(parameter->maximumValue());
        d->minimumValue(parameter->minimumValue());
        d->parameterType(parameter->parameterType());
        d->permittedValues(parameter->permittedValues());
    }
    for (const auto& value : *values_) {
        auto d = copy->StudyValueDefinitions()->add(value->name());
        d->defaultRegion(value->defaultRegion());
        d->description(value->description());
        d->isDefault(value->isDefault());
        d->maximumValue(value->maximumValue());
        d->minimumValue(value->minimumValue());
        d->valueMode(value->valueMode());
        d->valueType(value->valueType());
    }
    return copy;
}

std::shared_ptr<StudyDefinition> createStudyDefinition() {
    return std::make_shared<StudyDefinition>();
}

} // namespace indicore
