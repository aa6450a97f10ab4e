// The definition and built-in defaults of the study "Standard Deviation".
#include "studies/common/DefinitionBuilding.h"
#include "studies/common/DefinitionModules.h"

namespace indicata {

namespace {
using namespace indicore;
using namespace detail;

// One real input, one value and one parameter make up the whole definition.
std::shared_ptr<StudyDefinition> buildDefinition() {
    auto d = newDefinition("Standard Deviation", "SD",
                           "Standard Deviation calculates the standard deviation of the n most recent values, where n "
                           "is given by the Periods parameter.",
                           DefaultRegionCustom);
    addInput(*d, "Input", InputTypeReal, "Input value");
    // The value carries the same name as the study, so a lookup by value name needs the full
    // words, not the short "SD".
    addValue(*d, "Standard Deviation", "The standard deviation value", true, DefaultRegionNone, ValueModeNone,
             ValueTypeReal);
    addParameter(*d, "Periods", "The number of standard deviations used to calculate the standard deviation",
                 ParameterTypeInteger);
    return d;
}

// The deviation is taken over the 20 most recent values unless the user chooses otherwise.
std::shared_ptr<knobbox::Parameters> buildDefaults() {
    return newParameters({{"Periods", "20"}});
}
} // namespace

// The first call constructs the module; C++ guarantees that this happens once even if calls
// coincide.
DefinitionModule& GStandardDeviation() {
    static DefinitionModule module(buildDefinition, buildDefaults);
    return module;
}

} // namespace indicata
