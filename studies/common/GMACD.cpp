// The definition and built-in defaults of the study "MACD".
#include "studies/common/DefinitionBuilding.h"
#include "studies/common/DefinitionModules.h"
#include "studies/common/Globals.h"

namespace indicata {

namespace {
using namespace indicore;
using namespace detail;

std::shared_ptr<StudyDefinition> buildDefinition() {
    // As the text below describes it, a short average of 105 and a long one of 103 give a MACD of
    // 2; with a signal of 1.5 the histogram value is 0.5.
    auto d = newDefinition("MACD", "MACD",
                           "MACD (Moving Average Convergence/Divergence) calculates the difference between two moving "
                           "averages of different periods. A further moving average is applied to this difference to "
                           "give a signal line. Finally the difference between the MACD and the signal value gives "
                           "another indicator that is usually plotted as a histogram.",
                           DefaultRegionCustom);
    addInput(*d, "Input", InputTypeReal, "Input value");
    // A local row type for the table below. It holds just what differs from value to value; the
    // region and the mode are the same for all of them and are written once, in the addValue call.
    struct Value {
        const char* name;
        const char* description;
        bool isDefault;
        StudyValueTypes type;
    };
    // Each row has to be spelled Value{...}: the loop deduces its list type from the elements,
    // which bare braces would not allow. The rows are added in the order written.
    for (const Value& v : {
             // The only row flagged as the default value.
             Value{"MACD", "The MACD value", true, ValueTypeReal},
             Value{"MACD signal", "The MACD signal value", false, ValueTypeReal},
             Value{"MACD hist", "The MACD histogram value", false, ValueTypeReal},
             Value{"Strength count",
                   "The number of consecutive bars for which the current strength value has not changed", false,
                   ValueTypeInteger},
             Value{"Strength", "An indication of the strength of the current move", false, ValueTypeInteger},
             Value{"MACD upper balance", "The price above which is confirmed strength", false, ValueTypeReal},
             Value{"MACD lower balance", "The price below which is confirmed weakness", false, ValueTypeReal},
         })
        addValue(*d, v.name, v.description, v.isDefault, DefaultRegionNone, ValueModeNone, v.type);
    addParameter(*d, "Short periods", "The number of periods in the shorter moving average", ParameterTypeInteger);
    addParameter(*d, "Long periods", "The number of periods in the longer moving average", ParameterTypeInteger);
    // Applies to the signal line alone, not to the two averages whose difference is the MACD.
    addParameter(*d, "Smoothing periods",
                 "The number of periods for smoothing the MACD to produce the MACD signal value", ParameterTypeInteger);
    addParameter(*d, "Mov avg type", "The type of moving averages to be used", ParameterTypeString,
                 movingAverageTypes());
    return d;
}

// The usual 12, 26 and 9 setting with exponential averages. The short period has to stay below the
// long one for the two parameter names to hold true.
std::shared_ptr<knobbox::Parameters> buildDefaults() {
    return newParameters(
        {{"Short periods", "12"}, {"Long periods", "26"}, {"Smoothing periods", "9"}, {"Mov avg type", "EMA"}});
}
} // namespace

// Callers get a reference to an object that lives until the program ends, so they have nothing to
// release.
DefinitionModule& GMACD() {
    static DefinitionModule module(buildDefinition, buildDefaults);
    return module;
}

} // namespace indicata
