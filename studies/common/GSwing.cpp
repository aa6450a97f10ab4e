// The definition and built-in defaults of the study "Swing".
#include "studies/common/DefinitionBuilding.h"
#include "studies/common/DefinitionModules.h"

namespace indicata {

namespace {
using namespace indicore;
using namespace detail;

// Describes the swing study as data: one numeric input, a table of outputs fed to addValue row by
// row, and two parameters with their default texts. GSwing passes both builders to the one module
// it returns. No swing is calculated here.
std::shared_ptr<StudyDefinition> buildDefinition() {
    auto d =
        newDefinition("Swing", "Swing",
                      std::string("Determines the significant swing points of ") +
                          "the underlying. For a move to be considered a swing, " +
                          "it must move at least the distance specified in the " + "Minimum swing (ticks) parameter.",
                      DefaultRegionNone);
    addInput(*d, "Input", InputTypeReal, "Input value");
    struct Value {
        const char* name;
        const char* description;
        bool isDefault;
        StudyValueModes mode;
    };
    // Points and lines come in matching sets of three: both directions, highs alone and lows
    // alone. The rows differ in mode, since only the lines use ValueModeLine, and only "Swing
    // point" is marked as a default.
    for (const Value& v : {Value{"Swing point", "Swing points", true, ValueModeNone},
                           Value{"Swing high point", "Swing high points", false, ValueModeNone},
                           Value{"Swing low point", "Swing low points", false, ValueModeNone},
                           Value{"Swing line", "Swing point lines", false, ValueModeLine},
                           Value{"Swing high line", "Swing high point lines", false, ValueModeLine},
                           Value{"Swing low line", "Swing low point lines", false, ValueModeLine}})
        addValue(*d, v.name, v.description, v.isDefault, DefaultRegionNone, v.mode, ValueTypeReal);
    addParameter(*d, "Minimum swing (ticks)",
                 std::string("The minimum number of ticks bar clearance from a high/low to ") + "establish a new swing",
                 ParameterTypeInteger);
    addParameter(*d, "Include implicit swing points", "Indicates whether to include implied swing points",
                 ParameterTypeBoolean);
    return d;
}

std::shared_ptr<knobbox::Parameters> buildDefaults() {
    // Defaults are texts whatever the parameter's type: the integer is "10" and the Boolean is
    // "Yes".
    return newParameters({{"Minimum swing (ticks)", "10"}, {"Include implicit swing points", "Yes"}});
}
} // namespace

DefinitionModule& GSwing() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid between calls.
    static DefinitionModule module(buildDefinition, buildDefaults);
    return module;
}

} // namespace indicata
