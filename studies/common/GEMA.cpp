// The definition and built-in defaults of the study "Exponential Moving Average".
#include "studies/common/DefinitionBuilding.h"
#include "studies/common/DefinitionModules.h"
#include "studies/common/MovingAverageDefinition.h"

namespace indicata {

namespace {
using namespace indicore;
using namespace detail;

std::shared_ptr<StudyDefinition> buildDefinition() {
    return movingAverageDefinition("Exponential Moving Average", "EMA", "An exponential moving average");
}

std::shared_ptr<knobbox::Parameters> buildDefaults() {
    return movingAverageDefaults();
}
} // namespace

DefinitionModule& GEMA() {
    static DefinitionModule module(buildDefinition, buildDefaults);
    return module;
}

} // namespace indicata
