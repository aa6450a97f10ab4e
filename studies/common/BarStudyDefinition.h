// library-only: the inputs and the eleven values that the three bar studies' definitions share.
#pragma once
#include "studies/common/DefinitionBuilding.h"

namespace indicata::detail {

// Builds the study definition that the bar studies have in common, so that they differ only in the
// texts the caller passes in: three names and descriptions for the study and one for its "Bar"
// value. The definition is created first, then given its inputs, then its values from a local
// table, and handed to the caller. Close is the one value marked as default.
inline std::shared_ptr<indicore::StudyDefinition> barStudyDefinition(const std::string& name,
                                                                     const std::string& shortName,
                                                                     const std::string& description,
                                                                     const std::string& barDescription) {
    using namespace indicore;
    auto d = newDefinition(name, shortName, description, DefaultRegionCustom);
    // A bar study makes its own bars from the price input, so it does not ask for bars to be
    // supplied.
    d->needsBars(false);
    // BarStudyBase compares input names exactly, with case, so the spelling matters here: the
    // input is "Tick volume" while the value below is "Tick Volume".
    addInput(*d, "Price", InputTypeReal, "Price");
    addInput(*d, "Total volume", InputTypeInteger, "Accumulated volume");
    addInput(*d, "Tick volume", InputTypeInteger, "Tick volume");
    struct Value {
        const char* name;
        std::string description;
        bool isDefault;
        StudyDefaultRegions region;
        StudyValueModes mode;
        StudyValueTypes type;
    };
    // The order must stay that of the BarValue enum in BarStudyBase: "Close", for example, is the
    // fifth row and ValueClose is 4.
    for (const Value& v : {
             Value{"Bar", barDescription, false, DefaultRegionNone, ValueModeBar, ValueTypeReal},
             Value{"Open", "Bar open value", false, DefaultRegionNone, ValueModeNone, ValueTypeReal},
             Value{"High", "Bar high value", false, DefaultRegionNone, ValueModeNone, ValueTypeReal},
             Value{"Low", "Bar low value", false, DefaultRegionNone, ValueModeNone, ValueTypeReal},
             Value{"Close", "Bar close value", true, DefaultRegionNone, ValueModeNone, ValueTypeReal},
             Value{"Volume", "Bar volume", false, DefaultRegionCustom, ValueModeNone, ValueTypeInteger},
             Value{"Total volume", "Accumulated volume", false, DefaultRegionCustom, ValueModeNone, ValueTypeInteger},
             Value{"Tick Volume", "Bar tick volume", false, DefaultRegionCustom, ValueModeNone, ValueTypeInteger},
             Value{"(H+L)/2", "Bar H+L/2 value", false, DefaultRegionNone, ValueModeNone, ValueTypeReal},
             Value{"(H+L+C)/3", "Bar H+L+C/3 value", false, DefaultRegionNone, ValueModeNone, ValueTypeReal},
             Value{"(O+H+L+C)/4", "Bar O+H+L+C/4 value", false, DefaultRegionNone, ValueModeNone, ValueTypeReal},
         })
        addValue(*d, v.name, v.description, v.isDefault, v.region, v.mode, v.type);
    return d;
}

} // namespace indicata::detail
