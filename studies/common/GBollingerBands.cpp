// The definition and built-in defaults of the study "Bollinger Bands".
#include "studies/common/DefinitionBuilding.h"
#include "studies/common/DefinitionModules.h"
#include "studies/common/Globals.h"

namespace indicata {

namespace {
using namespace indicore;
using namespace detail;

// Four values come out of one price input. With an average of 100, a standard deviation of 1.5 and
// the default multiplier of 2, the top is 100 + 3 = 103, the bottom 97 and the spread 6.
std::shared_ptr<StudyDefinition> buildDefinition() {
    auto d = newDefinition("Bollinger Bands", "BB",
                           "Bollinger Bands calculates upper and lower values that are a specified number of standard "
                           "deviations from a moving average. When volatility increases, the bands widen, and they "
                           "narrow when volatility decreases.",
                           DefaultRegionNone);
    addInput(*d, "Price", InputTypeReal, "Price");
    addValue(*d, "Top", "The top Bollinger band value", false, DefaultRegionNone, ValueModeNone, ValueTypeReal);
    addValue(*d, "Bottom", "The bottom Bollinger band value", false, DefaultRegionNone, ValueModeNone, ValueTypeReal);
    // The only one of the four values flagged as the default.
    addValue(*d, "Centre", "The MA value between the top and bottom bands", true, DefaultRegionNone, ValueModeNone,
             ValueTypeReal);
    // The only value here with a custom region: it is a difference between two bands, not a price
    // level, so it does not share the scale of the other three.
    addValue(*d, "Spread", "The difference between the top and bottom band values", false, DefaultRegionCustom,
             ValueModeNone, ValueTypeReal);
    addParameter(*d, "Periods", "The number of periods in the moving average", ParameterTypeInteger);
    // A real parameter, so fractions such as 2.5 can be expressed, while "Periods" is a whole
    // number.
    addParameter(*d, "Standard deviations",
                 "The number of standard deviations used to calculate the values of the top and bottom bands",
                 ParameterTypeReal);
    addParameter(*d, "Mov avg type", "The type of moving average to be used", ParameterTypeString,
                 movingAverageTypes());
    addParameter(*d, "Centre band width", "The width of the central region", ParameterTypeReal);
    addParameter(*d, "Edge band width", "The width of the edge region", ParameterTypeReal);
    addParameter(*d, "Slope threshold", "The smallest slope value that is not to be considered flat",
                 ParameterTypeReal);
    return d;
}

// One entry for each of the six parameters, under the same names. A parameter renamed or added in
// buildDefinition needs the same change here, or its default no longer belongs to it.
std::shared_ptr<knobbox::Parameters> buildDefaults() {
    return newParameters({{"Periods", "20"},
                          {"Standard deviations", "2"},
                          {"Mov avg type", "SMA"},
                          {"Centre band width", "0.0"},
                          {"Edge band width", "0.0"},
                          {"Slope threshold", "0.0"}});
}
} // namespace

// The module receives the two builders as functions, not the objects they return.
DefinitionModule& GBollingerBands() {
    static DefinitionModule module(buildDefinition, buildDefaults);
    return module;
}

} // namespace indicata
