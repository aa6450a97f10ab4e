// The definition and built-in defaults of the study "Constant momentum bars".
#include "studies/common/BarStudyDefinition.h"
#include "studies/common/DefinitionModules.h"

namespace indicata {

namespace {
using namespace indicore;
using namespace detail;

std::shared_ptr<StudyDefinition> buildDefinition() {
    auto d = barStudyDefinition("Constant momentum bars", "CM Bars",
                                "Constant Momentum bars divide price movement into periods (bars) of equal price "
                                "movement. For each period the open, high, low and close price values are determined.",
                                "The constant momentum bars");
    // The description text is the system's own, its missing letter included.
    addParameter(*d, "Ticks move per bar", "The number of ticks ovement in each constant momentum bar",
                 ParameterTypeInteger);
    return d;
}

std::shared_ptr<knobbox::Parameters> buildDefaults() {
    return newParameters({{"Ticks move per bar", "10"}});
}
} // namespace

DefinitionModule& GConstMomentumBars() {
    static DefinitionModule module(buildDefinition, buildDefaults);
    return module;
}

} // namespace indicata
