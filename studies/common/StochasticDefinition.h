// library-only: what the definitions of the stochastic and the slow stochastic share.
#pragma once
#include "studies/common/DefinitionBuilding.h"

#include <tuple>

namespace indicata::detail {

// The two values on their fixed scale; only the description of %K differs between the two studies.
inline void addStochasticValues(indicore::StudyDefinition& d, const std::string& percentKDescription) {
    using namespace indicore;
    for (auto [name, description, isDefault] :
         {std::tuple<const char*, std::string, bool>{"%K", percentKDescription, true},
          std::tuple<const char*, std::string, bool>{"%D", "The result of smoothing %K, also known as the signal line",
                                                     false}}) {
        auto value = addValue(d, name, description, isDefault, DefaultRegionNone, ValueModeNone, ValueTypeReal);
        value->minimumValue(platform::Variant(-5.0));
        value->maximumValue(platform::Variant(105.0));
    }
}

inline constexpr const char* kPercentKPeriodsDescription =
    "The number of periods used to determine the recent trading range";
inline constexpr const char* kPercentDPeriodsDescription =
    "The number of periods used to smooth the %K value to obtain %D";

} // namespace indicata::detail
