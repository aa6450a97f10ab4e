/*
 * Turns a moving-average type text into an initialised study. createMA is the public face of
 * createInnerMA and returns the same object under its more general type.
 */
#include "studies/common/Globals.h"

#include "parameters/Parameters.h"
#include "platform/Text.h"
#include "studies/common/Averagers.h"
#include "studies/common/DefinitionModules.h"
#include "studies/common/EMA.h"
#include "studies/common/InnerEvent.h"
#include "studies/common/SMA.h"
#include "velmora/UtilityGlobals.h"

namespace indicata {

std::shared_ptr<indicore::Study> createMA(const std::string& maType, int32_t periods, int32_t numberOfValuesToCache) {
    return detail::createInnerMA(maType, periods, numberOfValuesToCache);
}

std::shared_ptr<MovingAverage> detail::createInnerMA(const std::string& maType, int32_t periods,
                                                     int32_t numberOfValuesToCache) {
    std::shared_ptr<MovingAverage> study;
    std::shared_ptr<knobbox::Parameters> params;
    // Case is ignored, so "ema" also matches; a misspelt type is not reported but takes the simple
    // average below.
    if (platform::iequals(maType, "EMA")) {
        study = std::make_shared<EMA>();
        params = GEMA().defaultParameters();
    } else {
        study = std::make_shared<SMA>();
        params = GSMA().defaultParameters();
    }
    // Set before initialise receives params, so that the average starts with the caller's period
    // count and not the default.
    params->setParameterValue("Periods", std::to_string(periods));
    study->initialise(velmora::generateGUIDString(), params, numberOfValuesToCache, {"in"}, nullptr, nullptr);
    return study;
}

platform::VariantArray movingAverageTypes() {
    return {platform::Variant("EMA"), platform::Variant("SMA")};
}

} // namespace indicata
