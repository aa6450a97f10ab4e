#include "studies/common/StandardDeviation.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Text.h"
#include "studies/common/DefinitionModules.h"
#include "studies/common/StudyParameters.h"
#include "studies/framework/StudyFoundation.h"
#include "studies/framework/StudyValueCache.h"

namespace indicata {

namespace {
// The largest period count whose square is still a Long.
constexpr int32_t kMaxPeriods = 46340;
} // namespace

void StandardDeviation::customInitialise(const std::string&, const std::shared_ptr<knobbox::Parameters>& params,
                                         int32_t, const std::vector<std::string>&,
                                         const std::shared_ptr<indicore::Study>&,
                                         const std::shared_ptr<periodix::Session>&) {
    // A second initialise starts again from nothing, as the foundation does.
    mPeriods = 0;
    mDeviation.reset(0);
    mHasLatest = false;
    mLatest = 0;
    detail::forEachParameter(params, [this](const std::string& name, const std::string& value) {
        if (platform::iequals(name, "Periods")) mPeriods = detail::wholeNumber(value);
    });
    if (mPeriods < 1)
        throw platform::Error(platform::errors::InvalidArgument, "Indicata.StandardDeviation:processParameters",
                              "Periods must be 1 or more");
    if (mPeriods > kMaxPeriods)
        platform::raiseRuntimeError(platform::vberr::Overflow, "Indicata.StandardDeviation:processParameters");
    mDeviation.reset(mPeriods);
    mSDCache = valueCache("Standard Deviation");
}

void StandardDeviation::customNotify(indicore::StudyValueEvent& ev) {
    // Converted before anything changes, so a value that is no number leaves the study as it was; compared
    // as numbers, an empty value counting as 0, as values of the same bar are.
    const bool empty = ev.value.isEmpty();
    takeOneABar<false>(mDeviation, mSDCache, mHasLatest, mLatest, ev, empty, empty ? 0.0 : platform::CDbl(ev.value));
}

int32_t StandardDeviation::customNumberOfBarsRequired() const {
    return mPeriods + mSDCache->cyclicSize();
}

std::shared_ptr<indicore::StudyDefinition> StandardDeviation::customStudyDefinition() const {
    return GStandardDeviation().studyDefinition();
}

indicore::StudyValue StandardDeviation::SD(int32_t ref) const {
    foundation();
    return mSDCache->getStudyValue(ref);
}

} // namespace indicata
