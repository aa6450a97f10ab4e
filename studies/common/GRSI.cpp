// The definition and built-in defaults of the study "Relative Strength Index".
#include "studies/common/DefinitionBuilding.h"
#include "studies/common/DefinitionModules.h"

namespace indicata {

namespace {
using namespace indicore;
using namespace detail;

std::shared_ptr<StudyDefinition> buildDefinition() {
    auto d = newDefinition("Relative Strength Index", "RSI",
                           "Relative Strength Indicator shows strength or weakness based on the gains and losses made "
                           "during the specified number of periods",
                           DefaultRegionCustom);
    addInput(*d, "Input", InputTypeReal, "Input value");
    // The returned value object is kept because its scale is set after it has been added to the
    // definition.
    auto rsi =
        addValue(*d, "Rsi", "The Relative Strength Index value", true, DefaultRegionNone, ValueModeNone, ValueTypeReal);
    // Whole numbers, not doubles: the fixed scale of the value's region.
    rsi->maximumValue(platform::Variant(int32_t{105}));
    // The index itself lies between 0 and 100, so limits of -5 and 105 leave a margin of five
    // units at either end and a line at an extreme does not sit on the edge.
    rsi->minimumValue(platform::Variant(int32_t{-5}));
    addParameter(*d, "Periods", "The number of periods used to calculate the RSI", ParameterTypeInteger);
    addParameter(*d, "Mov avg type", "The type of moving average used to smooth the RSI", ParameterTypeString);
    return d;
}

// Fourteen periods is the customary length for this index. The average is given by its full name,
// as text.
std::shared_ptr<knobbox::Parameters> buildDefaults() {
    return newParameters({{"Periods", "14"}, {"Mov avg type", "Simple Moving Average"}});
}
} // namespace

DefinitionModule& GRSI() {
    static DefinitionModule module(buildDefinition, buildDefaults);
    return module;
}

} // namespace indicata
