#include "studies/common/StandardDeviation.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Text.h"
#include "studies/common/DefinitionModules.h"
#include "studies/common/StudyParameters.h"
#include "studies/framework/StudyFoundation.h"
#include "studies/framework/StudyValueCache.h"

#include <cmath>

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
    mWindow.reset(0);
    mHasSD = false;
    mSum = 0;
    mSumOfSquares = 0;
    mPrevValue = 0;
    mPrevEmpty = true;
    mHasLatest = false;
    mLatest = 0;
    detail::forEachParameter(params, [this](const std::string& name, const std::string& value) {
        if (platform::iequals(name, "Periods")) {
            mPeriods = detail::wholeNumber(value);
            if (mPeriods >= 1 && mPeriods <= kMaxPeriods) mWindow.reset(mPeriods);
        }
    });
    if (mPeriods < 1)
        throw platform::Error(platform::errors::InvalidArgument, "Indicata.StandardDeviation:processParameters",
                              "Periods must be 1 or more");
    if (mPeriods > kMaxPeriods)
        platform::raiseRuntimeError(platform::vberr::Overflow, "Indicata.StandardDeviation:processParameters");
    mSDCache = valueCache("Standard Deviation");
}

[[gnu::always_inline]] inline void StandardDeviation::computeSD() {
    const double n = mPeriods;
    const double nSquared = static_cast<double>(mPeriods * mPeriods);
    const double variance = (n * mSumOfSquares - mSum * mSum) / nSquared;
    // Rounding can take the variance of equal or nearly equal values just below 0.
    mSD = variance > 0 ? std::sqrt(variance) : 0.0;
    mHasSD = true;
}

void StandardDeviation::customNotify(indicore::StudyValueEvent& ev) {
    // Converted before anything changes, so a value that is no number leaves the study as it was; compared
    // as numbers, an empty value counting as 0, as values of the same bar are.
    const bool empty = ev.value.isEmpty();
    take(ev, empty, empty ? 0.0 : platform::CDbl(ev.value));
}

void StandardDeviation::take(const indicore::StudyValueEvent& ev, bool empty, double x) {
    const bool newBar = foundation().isNewBar();
    if (!newBar && x == mPrevValue) return;

    if (newBar) {
        if (!mWindow.full()) {
            if (!empty) {
                mWindow.add(x);
                mSum += x;
                mSumOfSquares += x * x;
            }
            if (mWindow.count() == mPeriods) computeSD();
        } else if (!empty) {
            const double o = mWindow.oldest();
            mWindow.add(x);
            mSum = x + (mSum - o);
            mSumOfSquares = x * x + (mSumOfSquares - o * o);
            computeSD();
        }
        mPrevValue = x;
        mPrevEmpty = empty;
    } else {
        if (!empty) {
            if (mPrevEmpty) {
                if (mWindow.full()) {
                    const double o = mWindow.oldest();
                    mSum -= o;
                    mSumOfSquares -= o * o;
                }
                mWindow.add(x);
            } else {
                const double p = mPrevValue;
                mWindow.replaceNewest(x);
                mSum -= p;
                mSumOfSquares -= p * p;
            }
            mSum += x;
            mSumOfSquares += x * x;
            mPrevValue = x;
            mPrevEmpty = false;
        }
        if (mWindow.count() >= mPeriods) computeSD();
    }
    // The first value taken opens the cache's first row also when no bar has begun: a raw value (bar
    // number 0) before any bar is not new, and has no row to replace.
    const bool addRow = newBar || mSDCache->count() == 0;
    // A number goes to the cache and the receivers without a Variant; nothing yet is kept as Empty.
    if (!mHasSD) {
        if (addRow)
            mSDCache->addValue(platform::Variant(), ev.barNumber, ev.timestamp, ev.barStartTime);
        else
            mSDCache->updateValue(platform::Variant(), ev.barNumber, ev.timestamp, 0, 0);
        mHasLatest = false;
        mLatest = mSD;
        return;
    }
    if (addRow)
        mSDCache->addValue(mSD, ev.barNumber, ev.timestamp, ev.barStartTime);
    else
        mSDCache->updateValue(mSD, ev.barNumber, ev.timestamp, 0, 0);
    mHasLatest = true;
    mLatest = mSD;
    notifyValue(*mSDCache, mSD, ev);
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
