/*
 * Turns each input value into %K and %D. A value first goes into mBars, which supplies the highs
 * and lows of the window; the resulting %K is sent through a moving average held by the study,
 * whose latest value becomes %D, and both are then stored in their caches and published. The
 * window extremes and the last percentages persist between calls, so an input that yields no new
 * %K republishes the previous one. Both period parameters must have been read before the first
 * input arrives.
 */
#include "studies/common/Stochastic.h"

#include "parameters/Parameters.h"
#include "platform/Error.h"
#include "platform/Text.h"
#include "studies/common/DefinitionModules.h"
#include "studies/common/Globals.h"
#include "studies/common/InnerEvent.h"
#include "studies/common/StudyParameters.h"
#include "studies/framework/Bar.h"
#include "studies/framework/Bars.h"
#include "studies/framework/GlobalsClass.h"
#include "studies/framework/StudyFoundation.h"
#include "studies/framework/StudyValueCache.h"

#include <limits>

namespace indicata {

namespace {

const std::string kMA = "MA";

// The callers add in 64 bits, so the true sum reaches this range test before it is narrowed.
int32_t checkedSum(int64_t sum, const char* procedure) {
    if (sum > std::numeric_limits<int32_t>::max() || sum < std::numeric_limits<int32_t>::min())
        platform::raiseRuntimeError(platform::vberr::Overflow,
                                    platform::errorSource("Indicata", "Stochastic", procedure, ":"));
    return static_cast<int32_t>(sum);
}

} // namespace

void Stochastic::customInitialise(const std::string&, const std::shared_ptr<knobbox::Parameters>& params, int32_t,
                                  const std::vector<std::string>&, const std::shared_ptr<indicore::Study>&,
                                  const std::shared_ptr<periodix::Session>& pSession) {
    mSession = pSession;
    detail::forEachParameter(params, [&](const std::string& name, const std::string& value) {
        if (platform::iequals(name, "%K periods")) {
            mKPeriods = detail::wholeNumber(value);
            // One bar more than the window, because customNotify starts calculating only when the
            // count exceeds mKPeriods.
            mBars = indicore::CreateBars(0, velmora::TimePeriodUnits(0), mSession, 0,
                                         checkedSum(int64_t{mKPeriods} + 1, "customInitialise"));
        } else if (platform::iequals(name, "%D periods")) {
            mDPeriods = detail::wholeNumber(value);
            mMA = createMA("Simple Moving Average", mDPeriods, 1);
        }
    });
    mKCache = valueCache("%K");
    mDCache = valueCache("%D");
}

std::shared_ptr<indicore::StudyDefinition> Stochastic::customStudyDefinition() const {
    return GStochastic().studyDefinition();
}

int32_t Stochastic::customNumberOfBarsRequired() const {
    return checkedSum(int64_t{mKCache->cyclicSize()} + mKPeriods + mDPeriods, "customNumberOfBarsRequired");
}

indicore::StudyValue Stochastic::percentD(int16_t ref) const {
    return mDCache->getStudyValue(ref);
}

indicore::StudyValue Stochastic::percentK(int16_t ref) const {
    return mKCache->getStudyValue(ref);
}

void Stochastic::scanWindow() {
    // Reference 0 is the newest bar, so 5 periods read -4 to 0; the bar at -4 seeds both extremes
    // and the loop begins at -3.
    const auto first = mBars->Bar(1 - mKPeriods);
    double high = first->highValue();
    double low = first->lowValue();
    for (int32_t ref = 2 - mKPeriods; ref <= 0; ++ref) {
        const auto bar = mBars->Bar(ref);
        if (bar->highValue() > high) high = bar->highValue();
        if (bar->lowValue() < low) low = bar->lowValue();
    }
    mHighestHigh = high;
    mLowestLow = low;
    mScannedBar = mBars->currentBarNumber();
}

void Stochastic::customNotify(indicore::StudyValueEvent& ev) {
    // Without both period parameters there is no window or no average to work with.
    if (!mBars || !mMA) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, "Indicata.Stochastic:customNotify");
    // A repeat within the bar changes nothing, but a new bar's first value must pass even when
    // equal, since it opens a new cache entry.
    if (!foundation().isNewBar() && ev.value == mPrevValue) return;
    mPrevValue = ev.value;
    mBars->notify(ev);

    if (mKPeriods > 0 && mBars->count() > mKPeriods) {
        // The window is scanned once a bar, when its first value arrives; later values of the bar can only
        // widen it.
        if (mScannedBar != mBars->currentBarNumber()) {
            scanWindow();
        } else if (!ev.value.isEmpty()) {
            const double v = platform::CDbl(ev.value);
            if (v > platform::CDbl(mHighestHigh)) mHighestHigh = v;
            if (v < platform::CDbl(mLowestLow)) mLowestLow = v;
        }
    }
    if (!mHighestHigh.isEmpty() && !mLowestLow.isEmpty()) {
        const double high = platform::CDbl(mHighestHigh);
        const double low = platform::CDbl(mLowestLow);
        // With a low of 10, a high of 20 and a close of 15 this is 50. A flat window would divide
        // by zero, so the previous %K stands.
        if (high != low) mPercentK = (platform::CDbl(mBars->closeValue(0)) - low) * 100 / (high - low);
    }

    mInner.value = mPercentK;
    mInner.timestamp = ev.timestamp;
    mInner.barNumber = ev.barNumber;
    // The average must take the new %K before its latest value is read as %D.
    mMA->notify(mInner);
    mPercentD = detail::latestValue(*mMA, kMA, foundation().localBarNumber());

    // A new bar adds an entry to both caches and later values overwrite it; an empty cache also
    // gets an entry, as there is none to update.
    if (foundation().isNewBar() || mKCache->count() == 0) {
        mKCache->addValue(mPercentK, ev.barNumber, ev.timestamp, ev.barStartTime);
        mDCache->addValue(mPercentD, ev.barNumber, ev.timestamp, ev.barStartTime);
    } else {
        mKCache->updateValue(mPercentK, ev.barNumber, ev.timestamp);
        mDCache->updateValue(mPercentD, ev.barNumber, ev.timestamp);
    }
    notifyValue(*mKCache, mPercentK, ev);
    notifyValue(*mDCache, mPercentD, ev);
}

} // namespace indicata
