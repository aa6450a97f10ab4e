/*
 * Builds a study's definition and default parameters through two function pointers when first
 * asked, then answers from the stored objects with clones. Built and set defaults share one slot,
 * so defaults set before the first request keep the builder from running until a reset.
 */
#include "studies/common/DefinitionModule.h"

#include "parameters/Parameters.h"
#include "platform/Error.h"
#include "platform/LibraryKeyInternal.h"
#include "studies/common/DefinitionModules.h"
#include "studies/framework/StudyDefinition.h"

namespace indicata {

DefinitionModule::DefinitionModule(DefinitionBuilder buildDefinition, DefaultsBuilder buildDefaults)
    : buildDefinition_(buildDefinition), buildDefaults_(buildDefaults) {}

std::shared_ptr<knobbox::Parameters> DefinitionModule::defaultParameters() {
    if (!defaults_) defaults_ = buildDefaults_();
    return defaults_->clone();
}

void DefinitionModule::setDefaultParameters(const std::shared_ptr<knobbox::Parameters>& params) {
    if (!params)
        platform::raiseRuntimeError(platform::vberr::ObjectNotSet, "Indicata.DefinitionModule:setDefaultParameters");
    // Cloned so that later changes to the caller's collection do not reach the stored defaults.
    defaults_ = params->clone();
}

std::shared_ptr<indicore::StudyDefinition> DefinitionModule::studyDefinition() {
    if (!definition_) definition_ = buildDefinition_();
    return definition_->clone();
}

void DefinitionModule::reset(platform::LibraryKey) {
    defaults_.reset();
    definition_.reset();
}

void resetDefinitionModules(platform::LibraryKey) {
    // The list is written by hand: a module left out of it would keep its set defaults through a
    // reset.
    for (DefinitionModule* module :
         {&GAccDist(), &GATR(), &GBollingerBands(), &GConstMomentumBars(), &GConstTimeBars(), &GConstVolumeBars(),
          &GDonchianChannels(), &GEMA(), &GForceIndex(), &GMACD(), &GParabolicStop(), &GRSI(), &GSlowStochastic(),
          &GSMA(), &GStandardDeviation(), &GStochastic(), &GSwing()})
        module->reset(platform::libraryKey);
}

} // namespace indicata
