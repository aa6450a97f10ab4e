// The definition and built-in defaults of the study "Slow Stochastic".
#include "studies/common/DefinitionBuilding.h"
#include "studies/common/DefinitionModules.h"
#include "studies/common/StochasticDefinition.h"

namespace indicata {

namespace {
using namespace indicore;
using namespace detail;

std::shared_ptr<StudyDefinition> buildDefinition() {
    auto d = newDefinition("Slow Stochastic", "SStoch",
                           "Slow stochastic compares the latest price to the recent trading range, and smoothes the "
                           "result, giving a value called %K. It also has another value, called %D, which is "
                           "calculated by smoothing %K.",
                           DefaultRegionCustom);
    addInput(*d, "Input", InputTypeReal, "Input value");
    // The helper adds the stochastic values; only the wording for %K is supplied from here.
    addStochasticValues(*d, "The slow stochastic value (%K)");
    addParameter(*d, "%K periods", kPercentKPeriodsDescription, ParameterTypeInteger);
    // This one has its own wording, while the %K and %D periods use shared description constants.
    addParameter(*d, "%KD periods", "The number of periods of smoothing used in calculating %K", ParameterTypeInteger);
    addParameter(*d, "%D periods", kPercentDPeriodsDescription, ParameterTypeInteger);
    return d;
}

// With these defaults the latest price is placed within the range of five periods: 18 in a range
// of 10 to 20 is 80. Smoothing 60, 70 and 80 over three periods with a simple average would give a
// %K of 70.
std::shared_ptr<knobbox::Parameters> buildDefaults() {
    return newParameters({{"%K periods", "5"}, {"%KD periods", "3"}, {"%D periods", "3"}});
}
} // namespace

DefinitionModule& GSlowStochastic() {
    static DefinitionModule module(buildDefinition, buildDefaults);
    return module;
}

} // namespace indicata
