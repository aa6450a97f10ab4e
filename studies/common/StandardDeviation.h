// The standard deviation ("Standard Deviation", "SD") of the last Periods input values, one value per
// bar, the bar's latest value replacing its earlier ones: the population deviation, kept with a running
// sum and sum of squares so that each value costs the same whatever the period count. Publishes
// "Standard Deviation" once the window has first been full; silent before. Created by StudyLib (and by
// the Bollinger bands), initialised by its creator; user-interface thread only.
#pragma once
#include "platform/Passkey.h"
#include "studies/common/ValueWindow.h"
#include "studies/framework/Inlining.h"
#include "studies/framework/StudyBase.h"
#include "studies/framework/StudyValueCache.h"

#include <cmath>
#include <cstdint>
#include <memory>

namespace indicata {

class StandardDeviation : public indicore::StudyBase {
public:
    StandardDeviation() = default;

    // The cached deviation at ref: 0 the latest, -1 the one before, 1 the oldest held.
    indicore::StudyValue SD(int32_t ref = 0) const;

    // library-only: a value from the study that owns this one, taken as notify takes a copy of ev with its
    // value replaced (empty, or the number x), without the copy (see MovingAverage::feed).
    void feed(platform::LibraryKey, const indicore::StudyValueEvent& ev, bool empty, double x) {
        takeInput(ev);
        take(ev, empty, x);
    }
    void feed(platform::LibraryKey, const indicore::StudyValueEvent& ev, const platform::Variant& value) {
        takeInput(ev);
        const bool empty = value.isEmpty();
        take(ev, empty, empty ? 0.0 : platform::CDbl(value));
    }
    // library-only: the newest cached deviation, read without a lookup; none before the first value.
    bool hasLatest(platform::LibraryKey) const { return mHasLatest; }
    double latest(platform::LibraryKey) const { return mLatest; }

protected:
    // Periods below 1 (an absent "Periods" included) are refused with 0x80040402; above 46340, whose
    // square leaves the range of a Long, with 6 "Overflow".
    void customInitialise(const std::string& id, const std::shared_ptr<knobbox::Parameters>& params,
                          int32_t numberOfValuesToCache, const std::vector<std::string>& valueNames,
                          const std::shared_ptr<indicore::Study>& underlyingStudy,
                          const std::shared_ptr<periodix::Session>& pSession) override;
    void customNotify(indicore::StudyValueEvent& ev) override;
    // Periods plus the size of the deviation's ring (0 for a growing cache).
    int32_t customNumberOfBarsRequired() const override;
    std::shared_ptr<indicore::StudyDefinition> customStudyDefinition() const override;

private:
    // Inline where the value is fed, so that what follows need not wait for the square root at a return.
    INDICORE_INLINING(always) inline void take(const indicore::StudyValueEvent& ev, bool empty, double x);
    INDICORE_INLINING(always) inline void computeSD();

    int32_t mPeriods = 0;
    // The current deviation; empty until the window first holds Periods values.
    bool mHasSD = false;
    double mSD = 0;
    double mSum = 0;
    double mSumOfSquares = 0;
    std::shared_ptr<indicore::StudyValueCache> mSDCache;
    detail::ValueWindow mWindow;
    // The value last taken for the current bar, empty as 0 (mPrevEmpty tells the two apart).
    double mPrevValue = 0;
    bool mPrevEmpty = true;
    // The newest cached value.
    bool mHasLatest = false;
    double mLatest = 0;
};

inline void StandardDeviation::computeSD() {
    const double n = mPeriods;
    const double nSquared = static_cast<double>(mPeriods * mPeriods);
    const double variance = (n * mSumOfSquares - mSum * mSum) / nSquared;
    // Rounding can take the variance of equal or nearly equal values just below 0.
    mSD = variance > 0 ? std::sqrt(variance) : 0.0;
    mHasSD = true;
}

inline void StandardDeviation::take(const indicore::StudyValueEvent& ev, bool empty, double x) {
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

} // namespace indicata
