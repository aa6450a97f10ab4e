// The definition and built-in defaults of the study "Force Index".
#include "studies/common/DefinitionBuilding.h"
#include "studies/common/DefinitionModules.h"

namespace indicata {

namespace {
using namespace indicore;
using namespace detail;

// The names declared here are a contract with the ForceIndex class, which looks up its parameters,
// its caches and the volume input by name.
std::shared_ptr<StudyDefinition> buildDefinition() {
    auto d = newDefinition("Force Index", "FI",
                           "Force Index combines price and volume to give a measure of bullish or bearish force in the "
                           "market",
                           DefaultRegionCustom);
    addInput(*d, "Price", InputTypeReal, "Price");
    // ForceIndex::customNotify compares this name exactly, case included, and treats an event
    // under another name as a price.
    addInput(*d, "Volume", InputTypeInteger, "Volume");
    // ForceIndex::customInitialise matches the two period names without regard to case and makes
    // one average for each.
    addParameter(*d, "Short EMA periods", "The number of periods used for the short EMA", ParameterTypeInteger);
    addParameter(*d, "Long EMA periods", "The number of periods used for the long EMA", ParameterTypeInteger);
    // The three value names are the ones ForceIndex passes to valueCache, so a change of spelling
    // has to be made in both places.
    addValue(*d, "FI", "The Force Index value", true, DefaultRegionNone, ValueModeNone, ValueTypeReal);
    addValue(*d, "FI (short)", "The Force Index value smoothed by the short EMA", false, DefaultRegionNone,
             ValueModeNone, ValueTypeReal);
    addValue(*d, "FI (long)", "The Force Index value smoothed by the long EMA", false, DefaultRegionNone, ValueModeNone,
             ValueTypeReal);
    return d;
}

std::shared_ptr<knobbox::Parameters> buildDefaults() {
    return newParameters({{"Short EMA periods", "2"}, {"Long EMA periods", "13"}});
}
} // namespace

DefinitionModule& GForceIndex() {
    static DefinitionModule module(buildDefinition, buildDefaults);
    return module;
}

} // namespace indicata
