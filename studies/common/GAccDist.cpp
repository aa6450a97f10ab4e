// The definition and built-in defaults of the study "Accumulation/Distribution".
#include "studies/common/DefinitionBuilding.h"
#include "studies/common/DefinitionModules.h"

namespace indicata {

namespace {
using namespace indicore;
using namespace detail;

// Internal linkage through the unnamed namespace lets the builders of other studies carry the same
// names without clashing at link time.
std::shared_ptr<StudyDefinition> buildDefinition() {
    auto d =
        newDefinition("Accumulation/Distribution", "AccDist",
                      "Accumulation/Distribution tracks buying and selling by combining price movements and volume",
                      DefaultRegionCustom);
    addInput(*d, "Price", InputTypeReal, "Price");
    // Volume is declared a whole number, whereas the price beside it is a real one.
    addInput(*d, "Volume", InputTypeInteger, "Volume");
    addValue(*d, "AccDist", "The Accumulation/Distribution value", true, DefaultRegionNone, ValueModeNone,
             ValueTypeReal);
    return d;
}

// The study declares no parameters, so the list is empty, but the module's constructor is still
// given a builder for it.
std::shared_ptr<knobbox::Parameters> buildDefaults() {
    return newParameters({});
}
} // namespace

DefinitionModule& GAccDist() {
    static DefinitionModule module(buildDefinition, buildDefaults);
    return module;
}

} // namespace indicata
