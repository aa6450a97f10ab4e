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
    mWindow.reset(0);
    mTotal = 0;
    mHasMA = false;
    mPrevValue = 0;
    mPrevEmpty = true;
    cached(false, 0);
    detail::forEachParameter(params, [this](const std::string& name, const std::string& value) {
        if (platform::iequals(name, "Periods")) {
            mPeriods = detail::wholeNumber(value);
            if (mPeriods >= 1) mWindow.reset(mPeriods);
        } else if (platform::iequals(name, "Slope threshold")) {
            mSlopeThreshold = detail::realNumber(value);
        }
    });
    if (mPeriods < 1)
        throw platform::Error(platform::errors::InvalidArgument, "Indicata.SMA:processParameters",
                              "Periods must be 1 or more");
    mMACache = valueCache("MA");
}

void SMA::customNotify(indicore::StudyValueEvent& ev) {
    // Compared as numbers, an empty value counting as 0, as values of the same bar are.
    const bool empty = ev.value.isEmpty();
    take(ev, empty, empty ? 0.0 : platform::CDbl(ev.value));
}

void SMA::take(const indicore::StudyValueEvent& ev, bool empty, double x) {
    const bool newBar = foundation().isNewBar();
    if (!newBar && x == mPrevValue) return;

    if (newBar) {
        if (!mWindow.full()) {
            if (!empty) {
                mTotal += x;
                mWindow.add(x);
            }
            if (mWindow.count() == mPeriods) setMA();
        } else if (!empty) {
            mTotal = x + (mTotal - mWindow.oldest());
            setMA();
            mWindow.add(x);
        }
        mPrevValue = x;
        mPrevEmpty = empty;
    } else {
        if (!empty) {
            if (mPrevEmpty) {
                // The bar's first value that counts: it takes a place of its own in the window.
                if (mWindow.full()) mTotal -= mWindow.oldest();
                mWindow.add(x);
            } else {
                mTotal -= mPrevValue;
                mWindow.replaceNewest(x);
            }
            mTotal += x;
            mPrevValue = x;
            mPrevEmpty = false;
        }
        if (mWindow.count() >= mPeriods) setMA();
    }
    const platform::Variant ma = currentMA();
    if (newBar)
        mMACache->addValue(ma, ev.barNumber, ev.timestamp, ev.barStartTime);
    else
        mMACache->updateValue(ma, ev.barNumber, ev.timestamp, 0, 0);
    cached(mHasMA, mMA);
    notifyValue(*mMACache, ma, ev);
}

int32_t SMA::customNumberOfBarsRequired() const {
    return mPeriods + mMACache->cyclicSize();
}

std::shared_ptr<indicore::StudyDefinition> SMA::customStudyDefinition() const {
    return GSMA().studyDefinition();
}

} // namespace indicata
