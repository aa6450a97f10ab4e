// The definition and built-in defaults of the study "Constant time bars".
#include "studies/common/BarStudyDefinition.h"
#include "studies/common/DefinitionModules.h"
#include "velmora/UtilityGlobals.h"

namespace indicata {

namespace {
using namespace indicore;
using namespace detail;

std::shared_ptr<StudyDefinition> buildDefinition() {
    // The shared helper starts the definition; only the two parameters that fix a bar's length are
    // added here.
    auto d = barStudyDefinition("Constant time bars", "Bars",
                                "Constant time bars divide price movement into periods (bars) of equal time. For each "
                                "period the open, high, low and close price values are determined.",
                                "The constant time bars");
    addParameter(*d, "Bar length", "The number of time units in each constant time bar", ParameterTypeInteger);
    platform::VariantArray units;
    // Each choice is the text that timePeriodUnitsToString gives for its unit, and the list runs
    // from the shortest unit to the longest.
    for (auto u :
         {velmora::TimePeriodSeconds, velmora::TimePeriodMinutes, velmora::TimePeriodHours, velmora::TimePeriodDays,
          velmora::TimePeriodWeeks, velmora::TimePeriodMonths, velmora::TimePeriodYears})
        units.emplace_back(velmora::timePeriodUnitsToString(u));
    addParameter(*d, "Time units", "The time units that the constant time bars are measured in", ParameterTypeString,
                 units);
    return d;
}

// The defaults together mean five-minute bars. The unit goes through the same conversion as the
// list of choices, so the default text is identical to one of them; a literal typed here could
// drift away from it.
std::shared_ptr<knobbox::Parameters> buildDefaults() {
    return newParameters(
        {{"Bar length", "5"}, {"Time units", velmora::timePeriodUnitsToString(velmora::TimePeriodMinutes)}});
}
} // namespace

DefinitionModule& GConstTimeBars() {
    static DefinitionModule module(buildDefinition, buildDefaults);
    return module;
}

} // namespace indicata
