// library-only: the population standard deviation of the last Periods values, one value per bar, the
// bar's latest value replacing its earlier ones (an empty value counts as 0 where values of the same bar
// are compared), kept with a running sum and sum of squares so that each value costs the same whatever
// the period count. For the deviation study and the studies that build on it; the framework keeps it,
// with the inlining the deviation's path of every value relies on, so that a study calling it needs no
// hint.
#pragma once
#include "studies/framework/Inlining.h"
#include "studies/framework/ValueWindow.h"

#include <cmath>
#include <cstdint>

namespace indicore::detail {

class MovingDeviation final {
public:
    // periods: 1 or more, its square a Long; 0 holds no window until the next reset.
    void reset(int32_t periods) {
        mPeriods = periods;
        mWindow.reset(periods);
        mHasSD = false;
        mSD = 0;
        mSum = 0;
        mSumOfSquares = 0;
        mPrevValue = 0;
        mPrevEmpty = true;
    }
    // One value; false when it changes nothing (the bar's value again). Inline where the value is fed,
    // so that what follows need not wait for the square root at a return.
    INDICORE_INLINING(always) bool take(bool newBar, bool empty, double x) {
        if (!newBar && x == mPrevValue) return false;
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
                    // The bar's first value that counts: it takes a place of its own in the window.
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
        return true;
    }
    // The current deviation; none until the window first holds Periods values.
    bool has() const { return mHasSD; }
    double value() const { return mSD; }

private:
    INDICORE_INLINING(always) void computeSD() {
        const double n = mPeriods;
        const double nSquared = static_cast<double>(mPeriods * mPeriods);
        const double variance = (n * mSumOfSquares - mSum * mSum) / nSquared;
        // Rounding can take the variance of equal or nearly equal values just below 0.
        mSD = variance > 0 ? std::sqrt(variance) : 0.0;
        mHasSD = true;
    }

    int32_t mPeriods = 0;
    bool mHasSD = false;
    double mSD = 0;
    double mSum = 0;
    double mSumOfSquares = 0;
    ValueWindow mWindow;
    // The value last taken for the current bar, empty as 0 (mPrevEmpty tells the two apart).
    double mPrevValue = 0;
    bool mPrevEmpty = true;
};

} // namespace indicore::detail
