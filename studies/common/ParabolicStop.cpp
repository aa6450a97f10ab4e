/*
 * Moves a stop along behind one input stream and turns it round when a value crosses it. On a new
 * bar customNotify first carries the stop on from mPrevPS, where the last bar left it, then tests
 * the value, which tightens the stop, pulls it back or reverses the move. customInitialise must
 * have fetched mPSCache before a value or setStop arrives.
 */
#include "studies/common/ParabolicStop.h"

#include "parameters/Parameters.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Text.h"
#include "studies/common/DefinitionModules.h"
#include "studies/common/StudyParameters.h"
#include "studies/framework/StudyFoundation.h"
#include "studies/framework/StudyValueCache.h"

#include <algorithm>
#include <cmath>

namespace indicata {

namespace {
const char* const kNotifySource = "Indicata.ParabolicStop:customNotify";
}

void ParabolicStop::customInitialise(const std::string&, const std::shared_ptr<knobbox::Parameters>& params, int32_t,
                                     const std::vector<std::string>&, const std::shared_ptr<indicore::Study>&,
                                     const std::shared_ptr<periodix::Session>&) {
    detail::forEachParameter(params, [&](const std::string& name, const std::string& value) {
        if (platform::iequals(name, "Start factor"))
            mStartFactor = detail::realNumber(value);
        else if (platform::iequals(name, "Increment"))
            mIncrement = detail::realNumber(value);
        else if (platform::iequals(name, "Max factor"))
            mMaxFactor = detail::realNumber(value);
    });
    mPSCache = valueCache("PS");
}

std::shared_ptr<indicore::StudyDefinition> ParabolicStop::customStudyDefinition() const {
    return GParabolicStop().studyDefinition();
}

indicore::StudyValue ParabolicStop::ps(int16_t ref) const {
    return mPSCache->getStudyValue(ref);
}

void ParabolicStop::setStop(double stopValue, bool isLong, double extremePoint) {
    mPSCache->updateValue(stopValue);
    mIsLong = isLong;
    mPS = mPrevPS = stopValue;
    mAF = 0;
    mEP = mTrendExtreme = extremePoint;
}

// Capped at the maximum: steps that do not land on it exactly would otherwise carry the factor past it.
void ParabolicStop::stepAccelerationFactor() {
    // A factor of 0, left by reverse or setStop, waits for the next bar to put in the start
    // factor; until then a new extreme leaves the stop at mPrevPS.
    if (mAF == 0 || mAFIncrementedThisBar) return;
    mAF = std::min(mAF + mIncrement, mMaxFactor);
    mAFIncrementedThisBar = true;
}

double ParabolicStop::checked(double stop) {
    if (!std::isfinite(stop)) platform::raiseRuntimeError(platform::vberr::Overflow, kNotifySource);
    return stop;
}

void ParabolicStop::setStopValue(double stop, const indicore::StudyValueEvent& ev) {
    mPS = checked(stop);
    mPSCache->updateValue(mPS, ev.barNumber, ev.timestamp);
}

// The old extreme becomes the stop before v takes its place as the new one. Turning mIsLong is
// left to the caller.
void ParabolicStop::reverse(double v, const indicore::StudyValueEvent& ev) {
    mPS = mPrevPS = mTrendExtreme;
    mPSCache->updateValue(mPS, ev.barNumber, ev.timestamp);
    mAF = 0;
    mEP = mTrendExtreme = v;
}

void ParabolicStop::customNotify(indicore::StudyValueEvent& ev) {
    if (ev.value.isEmpty()) return;
    const bool newBar = foundation().isNewBar();
    if (!newBar && ev.value == mPrevValue) return;
    const double v = platform::CDbl(ev.value);
    if (!std::isfinite(v))
        throw platform::Error(platform::errors::InvalidArgument, kNotifySource, "Value must be a finite number");

    mPrevValue = ev.value;
    // The first value sets up a long move: 100 gives a stop of 99.9 and an extreme of 101.
    if (mPS == std::numeric_limits<double>::max()) {
        const double ep = checked(v * 1.01);
        mPS = mPrevPS = v * 0.999;
        mEP = mTrendExtreme = ep;
    }
    if (newBar) {
        mAFIncrementedThisBar = false;
        mPrevPS = mPS;
        // Read before addValue, while entry 0 is still the bar just ended.
        if (mBarsCached > 0) mPreviousBarStop = platform::CDbl(mPSCache->getValue(0));
        mPSCache->addValue(mPS, ev.barNumber, ev.timestamp, ev.barStartTime);
        ++mBarsCached;
        if (mAF == 0) mAF = mStartFactor;
        // With a start factor of 0.02 the first bar goes from 99.9 to 99.9 + 0.02 * 1.1 = 99.922,
        // and the second to 99.922 + 0.02 * 1.078 = 99.94356.
        mPS = checked(mIsLong ? mPrevPS + mAF * (mEP - mPrevPS) : mPrevPS - mAF * (mPrevPS - mEP));
        mPSCache->updateValue(mPS, ev.barNumber, ev.timestamp);
    }
    if (mBarsCached < 2) return;

    if (mIsLong) {
        if (v > mPS) {
            if (v > mEP) {
                mEP = v;
                stepAccelerationFactor();
                // Worked from mPrevPS, not mPS, so that several new highs in one bar do not pile
                // up.
                setStopValue(mPrevPS + (mEP - mPrevPS) * mAF, ev);
            }
            if (v > mTrendExtreme) mTrendExtreme = v;
        } else if (v > mPreviousBarStop) {
            // Between the two stops the move goes on with the earlier one: with 99.922 before and
            // 99.94356 now, 99.93 sets 99.922, while 99.92 reverses.
            setStopValue(mPreviousBarStop, ev);
        } else {
            mIsLong = false;
            reverse(v, ev);
        }
    } else {
        if (v < mPS) {
            if (v < mEP) {
                mEP = v;
                stepAccelerationFactor();
                setStopValue(mPrevPS - (mPrevPS - mEP) * mAF, ev);
            }
            if (v < mTrendExtreme) mTrendExtreme = v;
        } else if (v < mPreviousBarStop) {
            setStopValue(mPreviousBarStop, ev);
        } else {
            mIsLong = true;
            reverse(v, ev);
        }
    }
    // Sent even when the value has not moved the stop.
    notifyValue(*mPSCache, mPS, ev);
}

} // namespace indicata
