// The definition and built-in defaults of the study "Average True Range".
#include "studies/common/DefinitionBuilding.h"
#include "studies/common/DefinitionModules.h"
#include "studies/common/Globals.h"

namespace indicata {

namespace {
using namespace indicore;
using namespace detail;

std::shared_ptr<StudyDefinition> buildDefinition() {
    // By the wording below, a bar running from 12 to 15 after a close of 10 has a true range of 15
    // - 10 = 5, not 15 - 12 = 3.
    auto d = newDefinition("Average True Range", "ATR",
                           "Average True Range calculates the moving average of the 'true ranges' of bars over the "
                           "specified number of periods. The true range of a bar is calculated by substituting the "
                           "previous close for the bar's low (if lower), or for the high (if higher).",
                           DefaultRegionCustom);
    addInput(*d, "Price", InputTypeReal, "Price");
    // The one single-value study whose value is not flagged the default.
    addValue(*d, "ATR", "The Average True Range value", false, DefaultRegionNone, ValueModeNone, ValueTypeReal);
    addParameter(*d, "Periods", "The number of periods used to calculate the Average True Range", ParameterTypeInteger);
    // Unlike "Periods", this parameter is text and comes with the list from movingAverageTypes().
    addParameter(*d, "Mov avg type", "The type of moving average to be used", ParameterTypeString,
                 movingAverageTypes());
    return d;
}

// The keys must match the parameter names given in buildDefinition, and numbers are written as
// text too.
std::shared_ptr<knobbox::Parameters> buildDefaults() {
    return newParameters({{"Periods", "27"}, {"Mov avg type", "EMA"}});
}
} // namespace

// The static local is constructed on the first call, and later calls return a reference to that
// same module.
DefinitionModule& GATR() {
    static DefinitionModule module(buildDefinition, buildDefaults);
    return module;
}

} // namespace indicata
