/*
 * Publishes a moving average as the value "MA". The arithmetic is left to mAverager; this code
 * feeds it each input, decides whether its result may be shown yet, and passes that result to the
 * cache and the receivers. customInitialise has to come first, since it sets the period and
 * fetches the cache the other methods use.
 */
#include "studies/common/EMA.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Text.h"
#include "studies/common/DefinitionModules.h"
#include "studies/common/StudyParameters.h"
#include "studies/framework/StudyFoundation.h"
#include "studies/framework/StudyValueCache.h"

namespace indicata {

void EMA::customInitialise(const std::string&, const std::shared_ptr<knobbox::Parameters>& params, int32_t,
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
            mAverager.reset(mPeriods);
        } else if (platform::iequals(name, "Slope threshold")) {
            mSlopeThreshold = detail::realNumber(value);
        }
    });
    // Tested after the loop, so that a missing "Periods", still 0 from above, is refused as well.
    if (mPeriods < 1)
        throw platform::Error(platform::errors::InvalidArgument, "Indicata.EMA:processParameters",
                              "Periods must be 1 or more");
    mMACache = valueCache("MA");
}

void EMA::customNotify(indicore::StudyValueEvent& ev) {
    // Compared as numbers, an empty value counting as 0, as values of the same bar are.
    const bool empty = ev.value.isEmpty();
    take(ev, empty, empty ? 0.0 : platform::CDbl(ev.value));
}

void EMA::take(const indicore::StudyValueEvent& ev, bool empty, double x) {
    const bool newBar = foundation().isNewBar();
    // When the averager returns false the input ends here: nothing is cached and no receiver is
    // notified.
    if (!mAverager.take(newBar, empty, x)) return;
    // With Periods 20, bars numbered up to 19 yield Empty even if the averager has a value; from
    // bar 20 on, the averager's having one decides.
    const bool warm = ev.barNumber >= mPeriods && mAverager.has();
    const double ema = mAverager.value();
    // A number goes to the cache and the receivers without a Variant; nothing yet goes as Empty.
    if (!warm) {
        const platform::Variant nothing;
        if (newBar) {
            mMACache->addValue(nothing, ev.barNumber, ev.timestamp, ev.barStartTime);
            cached(false, ema);
        } else if (ev.barNumber >= mPeriods) {
            // Reached only from the bar numbered Periods on. An earlier bar's entry has been Empty
            // since it was added, so it needs no update, though receivers are still notified
            // below.
            mMACache->updateValue(nothing, ev.barNumber, ev.timestamp, 0, 0);
            cached(false, ema);
        }
        notifyValue(*mMACache, nothing, ev);
        return;
    }
    if (newBar) {
        mMACache->addValue(ema, ev.barNumber, ev.timestamp, ev.barStartTime);
        // Each cache write is paired with a call of cached that gives the same result, so the two
        // must be changed together.
        cached(true, ema);
    } else if (ev.barNumber >= mPeriods) {
        mMACache->updateValue(ema, ev.barNumber, ev.timestamp, 0, 0);
        cached(true, ema);
    }
    notifyValue(*mMACache, ema, ev);
}

int32_t EMA::customNumberOfBarsRequired() const {
    // Reads the cache's size, so it can be called only after customInitialise has fetched
    // mMACache. With Periods 20 and a cyclic size of 100 it gives 140.
    return 2 * mPeriods + mMACache->cyclicSize();
}

std::shared_ptr<indicore::StudyDefinition> EMA::customStudyDefinition() const {
    return GEMA().studyDefinition();
}

} // namespace indicata
