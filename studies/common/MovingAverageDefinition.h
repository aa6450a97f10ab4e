// library-only: what the definitions of the two moving averages share; they differ only in their names
// and description.
#pragma once
#include "studies/common/DefinitionBuilding.h"

namespace indicata::detail {

inline std::shared_ptr<indicore::StudyDefinition>
movingAverageDefinition(const std::string& name, const std::string& shortName, const std::string& description) {
    using namespace indicore;
    auto d = newDefinition(name, shortName, description, DefaultRegionNone);
    addInput(*d, "Input", InputTypeReal, "Input value");
    addValue(*d, "MA", "The moving average value", true, DefaultRegionNone, ValueModeNone, ValueTypeReal);
    addParameter(*d, "Periods", "The number of periods used to calculate the moving average", ParameterTypeInteger);
    addParameter(*d, "Slope threshold", "The smallest slope value that is not to be considered flat",
                 ParameterTypeReal);
    return d;
}

inline std::shared_ptr<knobbox::Parameters> movingAverageDefaults() {
    return newParameters({{"Periods", "21"}, {"Slope threshold", "0.0"}});
}

} // namespace indicata::detail
