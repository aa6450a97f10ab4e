// The definition and built-in defaults of the study "Stochastic".
#include "studies/common/DefinitionBuilding.h"
#include "studies/common/DefinitionModules.h"
#include "studies/common/StochasticDefinition.h"

namespace indicata {

namespace {
using namespace indicore;
using namespace detail;

// Describes the stochastic study as data: one numeric input, the values that addStochasticValues
// adds, and two integer periods with their default texts. GStochastic hands both builders to a
// single module, and its callers all share that object.
std::shared_ptr<StudyDefinition> buildDefinition() {
    auto d = newDefinition("Stochastic", "Stoch",
                           "Stochastic compares the latest price to the recent trading range, giving a value called "
                           "%K. It also has another value, called %D, which is calculated by smoothing %K.",
                           DefaultRegionCustom);
    addInput(*d, "Input", InputTypeReal, "Input value");
    addStochasticValues(*d, "The stochastic value (%K)");
    addParameter(*d, "%K periods", kPercentKPeriodsDescription, ParameterTypeInteger);
    addParameter(*d, "%D periods", kPercentDPeriodsDescription, ParameterTypeInteger);
    return d;
}

std::shared_ptr<knobbox::Parameters> buildDefaults() {
    // The names repeat those given to addParameter above, so a renamed parameter has to change in
    // both places.
    return newParameters({{"%K periods", "5"}, {"%D periods", "3"}});
}
} // namespace

DefinitionModule& GStochastic() {
    static DefinitionModule module(buildDefinition, buildDefaults);
    return module;
}

} // namespace indicata
