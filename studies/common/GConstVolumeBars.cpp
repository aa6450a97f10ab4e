// The definition and built-in defaults of the study "Constant volume bars".
#include "studies/common/BarStudyDefinition.h"
#include "studies/common/DefinitionModules.h"

namespace indicata {

namespace {
using namespace indicore;
using namespace detail;

std::shared_ptr<StudyDefinition> buildDefinition() {
    // Inputs and values are not added in this function; it only extends what barStudyDefinition
    // returns.
    auto d = barStudyDefinition("Constant volume bars", "CV Bars",
                                "Constant volume bars divide price movement into periods (bars) of equal volume. For "
                                "each period the open, high, low and close price values are determined.",
                                "The constant volume bars");
    // At the default of 1000, a total volume of 5000 corresponds to five bars, however long the
    // trading took.
    addParameter(*d, "Volume per bar", "The volume in each constant volume bar", ParameterTypeInteger);
    return d;
}

// The figure is passed as text although the parameter is declared an integer.
std::shared_ptr<knobbox::Parameters> buildDefaults() {
    return newParameters({{"Volume per bar", "1000"}});
}
} // namespace

DefinitionModule& GConstVolumeBars() {
    static DefinitionModule module(buildDefinition, buildDefaults);
    return module;
}

} // namespace indicata
