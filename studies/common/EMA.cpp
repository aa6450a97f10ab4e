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
    mHasPrevEMA = false;
    mHasEMA = false;
    mPrevValue = 0;
    cached(false, 0);
    detail::forEachParameter(params, [this](const std::string& name, const std::string& value) {
        if (platform::iequals(name, "Periods")) {
            mPeriods = detail::wholeNumber(value);
            mSmoothingConstant = 2.0 / (mPeriods + 1.0);
        } else if (platform::iequals(name, "Slope threshold")) {
            mSlopeThreshold = detail::realNumber(value);
        }
    });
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
    if (!newBar && x == mPrevValue) return;
    mPrevValue = x;

    if (newBar) {
        if (!mHasPrevEMA) {
            // The series' first value seeds the average.
            if (!empty) {
                mPrevEMA = x;
                mHasPrevEMA = true;
            }
        } else if (mHasEMA) {
            mPrevEMA = mEMA;
        }
    }
    if (!empty) {
        // A first value inside a bar that opened empty seeds the average as a bar opening would.
        if (!mHasPrevEMA) {
            mPrevEMA = x;
            mHasPrevEMA = true;
        }
        mEMA = x * mSmoothingConstant + (1 - mSmoothingConstant) * mPrevEMA;
        mHasEMA = true;
    }

    const bool warm = ev.barNumber >= mPeriods && mHasEMA;
    const platform::Variant published = warm ? platform::Variant(mEMA) : platform::Variant();
    if (newBar) {
        mMACache->addValue(published, ev.barNumber, ev.timestamp, ev.barStartTime);
        cached(warm, mEMA);
    } else if (ev.barNumber >= mPeriods) {
        mMACache->updateValue(published, ev.barNumber, ev.timestamp, 0, 0);
        cached(warm, mEMA);
    }
    notifyValue(*mMACache, published, ev);
}

int32_t EMA::customNumberOfBarsRequired() const {
    return 2 * mPeriods + mMACache->cyclicSize();
}

std::shared_ptr<indicore::StudyDefinition> EMA::customStudyDefinition() const {
    return GEMA().studyDefinition();
}

} // namespace indicata
