/*
 * Folds a stream of prices into the high, low and close of the bar in progress and averages the
 * bars' true ranges. Each accepted price goes through customNotify, which updates the bar, feeds
 * its true range to the inner average and stores the answer in the cache before publishing it. The
 * previous close must be saved before a new bar overwrites the prices.
 */
#include "studies/common/ATR.h"

#include "parameters/Parameters.h"
#include "platform/Text.h"
#include "studies/common/DefinitionModules.h"
#include "studies/common/Globals.h"
#include "studies/common/InnerEvent.h"
#include "studies/common/StudyParameters.h"
#include "studies/framework/StudyFoundation.h"
#include "studies/framework/StudyValueCache.h"

namespace indicata {

namespace {
const std::string kMA = "MA";
}

void ATR::customInitialise(const std::string&, const std::shared_ptr<knobbox::Parameters>& params, int32_t,
                           const std::vector<std::string>&, const std::shared_ptr<indicore::Study>&,
                           const std::shared_ptr<periodix::Session>&) {
    std::string movAvgType;
    detail::forEachParameter(params, [&](const std::string& name, const std::string& value) {
        if (platform::iequals(name, "Periods"))
            mPeriods = detail::wholeNumber(value);
        else if (platform::iequals(name, "Mov avg type"))
            movAvgType = value;
    });
    mTrueRangeMA = createMA(movAvgType, mPeriods, 1);
    mATRCache = valueCache("ATR");
}

std::shared_ptr<indicore::StudyDefinition> ATR::customStudyDefinition() const {
    return GATR().studyDefinition();
}

int32_t ATR::customNumberOfBarsRequired() const {
    // One bar more than the average and the cache take, because the first bar yields no true
    // range.
    return mPeriods + mATRCache->cyclicSize() + 1;
}

indicore::StudyValue ATR::atr(int32_t ref) const {
    return mATRCache->getStudyValue(ref);
}

double ATR::trueRange() const {
    // No absolute values are needed: if one distance from the previous close is negative, another
    // term is larger. High 12, low 10 and previous close 9 give 2, 3 and -1, so 3.
    const double a = mHigh - mLow;
    const double b = mHigh - mPrevClose;
    const double c = mPrevClose - mLow;
    const double m = a >= b ? a : b;
    return m >= c ? m : c;
}

void ATR::average(const indicore::StudyValueEvent& ev) {
    mTrueRange = trueRange();
    detail::feedInner(*mTrueRangeMA, mInner, ev, mTrueRange);
    mATR = detail::latestValue(*mTrueRangeMA, kMA);
}

void ATR::customNotify(indicore::StudyValueEvent& ev) {
    const bool newBar = foundation().isNewBar();
    // A repeated price changes nothing within a bar, but the first price of a new bar must open it
    // even if it equals the last.
    if (!newBar && ev.value == mPrevValue) return;
    const double x = platform::CDbl(ev.value);
    // Remembered only after the conversion, so a value that cannot be converted is not taken for
    // the last price.
    mPrevValue = ev.value;
    // The first bar only records its prices: there is no close before it to measure from. Raw values
    // (bar number 0) that come before any bar began are of that first bar too, and the first of them
    // opens it: there is no row to replace yet.
    const bool firstBar = foundation().localBarNumber() <= 1;
    if (newBar || mATRCache->count() == 0) {
        // mClose still belongs to the bar before; the next line overwrites it.
        mPrevClose = mClose;
        mHigh = mLow = mClose = x;
        if (!firstBar) average(ev);
        mATRCache->addValue(mATR, ev.barNumber, ev.timestamp, ev.barStartTime);
    } else {
        if (x > mHigh) mHigh = x;
        if (x < mLow) mLow = x;
        mClose = x;
        if (!firstBar) {
            average(ev);
            mATRCache->updateValue(mATR, ev.barNumber, ev.timestamp);
        }
    }
    notifyValue(*mATRCache, mATR, ev);
}

} // namespace indicata
