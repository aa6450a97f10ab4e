// The definition and built-in defaults of the study "Donchian Channels".
#include "studies/common/DefinitionBuilding.h"
#include "studies/common/DefinitionModules.h"

namespace indicata {

namespace {
using namespace indicore;
using namespace detail;

std::shared_ptr<StudyDefinition> buildDefinition() {
    // The leading std::string is needed because two string literals cannot be joined with +; each
    // further piece is then appended to a string, from left to right.
    auto d = newDefinition("Donchian Channels", "Donc",
                           std::string("Donchian channels show the highest high and the ") +
                               "lowest low during the specified preceeding number " + "of periods",
                           DefaultRegionNone);
    addInput(*d, "Price", InputTypeReal, "Price");
    // Both channel values are flagged as defaults, since neither line alone shows the channel.
    addValue(*d, "Lower", "The lower channel value", true, DefaultRegionNone, ValueModeNone, ValueTypeReal);
    addValue(*d, "Upper", "The upper channel value", true, DefaultRegionNone, ValueModeNone, ValueTypeReal);
    addParameter(*d, "Periods", "The number of periods used to calculate the channel values", ParameterTypeInteger);
    return d;
}

// With 13 periods, the upper value is the highest high of 13 bars and the lower value their lowest
// low.
std::shared_ptr<knobbox::Parameters> buildDefaults() {
    return newParameters({{"Periods", "13"}});
}
} // namespace

DefinitionModule& GDonchianChannels() {
    static DefinitionModule module(buildDefinition, buildDefaults);
    return module;
}

} // namespace indicata
