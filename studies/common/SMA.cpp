/*
 * Sets up a simple moving average from its parameters and passes each input value to the averager,
 * which shares one route into the cache with feedSimple and take. customInitialise has to succeed
 * first, as it sizes the averager and fetches the cache.
 */
#include "studies/common/SMA.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Text.h"
#include "studies/common/DefinitionModules.h"
#include "studies/common/StudyParameters.h"
#include "studies/framework/StudyFoundation.h"
#include "studies/framework/StudyValueCache.h"

namespace indicata {

void SMA::customInitialise(const std::string&, const std::shared_ptr<knobbox::Parameters>& params, int32_t,
                           const std::vector<std::string>&, const std::shared_ptr<indicore::Study>&,
                           const std::shared_ptr<periodix::Session>&) {
    // A second initialise starts again from nothing, as the foundation does.
    mPeriods = 0;
    mSlopeThreshold = 0;
    mAverager.reset(0);
    cached(false, 0);
    detail::forEachParameter(params, [this](const std::string& name, const std::string& value) {
        if (platform::iequals(name, "Periods")) {
            mPeriods = detail::wholeNumber(value);
            if (mPeriods >= 1) mAverager.reset(mPeriods);
        } else if (platform::iequals(name, "Slope threshold")) {
            mSlopeThreshold = detail::realNumber(value);
        }
    });
    // Tested after all parameters are read, so that an absent "Periods", still 0, is refused like
    // a 0 or a negative count.
    if (mPeriods < 1)
        throw platform::Error(platform::errors::InvalidArgument, "Indicata.SMA:processParameters",
                              "Periods must be 1 or more");
    mMACache = valueCache("MA");
}

void SMA::customNotify(indicore::StudyValueEvent& ev) {
    // Compared as numbers, an empty value counting as 0, as values of the same bar are.
    const bool empty = ev.value.isEmpty();
    // CDbl runs before the call is entered, so a value that is no number raises with the averager
    // and the cache untouched.
    takeOneABar<true>(mAverager, mMACache, mHasLatest, mLatest, ev, empty, empty ? 0.0 : platform::CDbl(ev.value));
}

int32_t SMA::customNumberOfBarsRequired() const {
    // 20 periods and a ring of 100 give 120.
    return mPeriods + mMACache->cyclicSize();
}

std::shared_ptr<indicore::StudyDefinition> SMA::customStudyDefinition() const {
    return GSMA().studyDefinition();
}

} // namespace indicata
