// The definition and built-in defaults of the study "Parabolic Stop".
#include "studies/common/DefinitionBuilding.h"
#include "studies/common/DefinitionModules.h"
#include "velmora/NumberText.h"

namespace indicata {

namespace {
using namespace indicore;
using namespace detail;

std::shared_ptr<StudyDefinition> buildDefinition() {
    auto d = newDefinition("Parabolic Stop", "PS",
                           std::string("Parabolic Stop calculates a value that can be used ") +
                               "as a stop loss for trades. When the market is " +
                               "rising, the value increases with each period. When " +
                               "the market is falling, the value decreases with " + "each period.",
                           DefaultRegionNone);
    addInput(*d, "Price", InputTypeReal, "Price");
    addValue(*d, "PS", "The parabolic stop value", true, DefaultRegionNone, ValueModeNone, ValueTypeReal);
    // The three factors work together: the first is where the acceleration begins, the second is
    // added as it grows, and the third caps it.
    addParameter(*d, "Start factor",
                 std::string("The initial value of the acceleration factor that governs ") +
                     "the increase in the speed with which the parabolic stop " + "rises or falls",
                 ParameterTypeReal);
    addParameter(*d, "Increment",
                 std::string("The amount by which the acceleration factor is increased ") + "at each period",
                 ParameterTypeReal);
    addParameter(*d, "Max factor",
                 std::string("The maximum value of the acceleration factor that governs ") +
                     " how fast the parabolic stop rises or falls",
                 ParameterTypeReal);
    return d;
}

// From these defaults the factor goes 0.02, 0.04, 0.06 and so on, reaching the cap of 0.2 after
// nine increments, since 0.02 + 9 x 0.02 = 0.2. The numbers are turned into text by
// doubleToString, not typed as literals, so they have the form that function produces.
std::shared_ptr<knobbox::Parameters> buildDefaults() {
    return newParameters({{"Start factor", velmora::doubleToString(0.02)},
                          {"Increment", velmora::doubleToString(0.02)},
                          {"Max factor", velmora::doubleToString(0.2)}});
}
} // namespace

// The builders run against no state of their own, so the module is the only thing kept between
// calls.
DefinitionModule& GParabolicStop() {
    static DefinitionModule module(buildDefinition, buildDefaults);
    return module;
}

} // namespace indicata
