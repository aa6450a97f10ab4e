// library-only: the arithmetic of the simple and the exponential moving average on one value at a time,
// for the average studies and for the studies that average inside themselves, so that both give the
// same numbers by the same operations. A value of the current bar replaces the bar's earlier one; an
// empty value counts as 0 where values of the same bar are compared. The framework keeps them, with the
// inlining their owners' paths of every value rely on, so that a study calling them needs no hint.
#pragma once
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "studies/framework/Inlining.h"
#include "studies/framework/ValueWindow.h"

#include <cstdint>
#include <string>

namespace indicore::detail {

class SimpleAverager {
public:
    void reset(int32_t periods) {
        mPeriods = periods;
        mWindow.reset(periods >= 1 ? periods : 0);
        mTotal = 0;
        mHasMA = false;
        mMA = 0;
        mPrevValue = 0;
        mPrevEmpty = true;
    }
    // One value; false when it changes nothing (the bar's value again).
    bool take(bool newBar, bool empty, double x) {
        if (!newBar && x == mPrevValue) return false;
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
        return true;
    }
    // The current average; none until the window first holds Periods values.
    bool has() const { return mHasMA; }
    double value() const { return mMA; }

private:
    void setMA() {
        mMA = mTotal / mPeriods;
        mHasMA = true;
    }

    int32_t mPeriods = 0;
    ValueWindow mWindow;
    double mTotal = 0;
    bool mHasMA = false;
    double mMA = 0;
    // The value last taken for the current bar, empty as 0 (mPrevEmpty tells the two apart).
    double mPrevValue = 0;
    bool mPrevEmpty = true;
};

class ExponentialAverager {
public:
    void reset(int32_t periods) {
        mSmoothingConstant = 2.0 / (periods + 1.0);
        mHasPrevEMA = false;
        mPrevEMA = 0;
        mHasEMA = false;
        mEMA = 0;
        mPrevValue = 0;
    }
    // One value; false when it changes nothing (the bar's value again). Within a bar every new value is
    // averaged again from the same previous average.
    bool take(bool newBar, bool empty, double x) {
        if (newBar && !empty && mHasEMA) [[likely]] {
            takeSteady(x);
            return true;
        }
        return takeUnsteady(newBar, empty, x);
    }
    // take for a value that is not the steady case.
    bool takeUnsteady(bool newBar, bool empty, double x) {
        if (!newBar && x == mPrevValue) return false;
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
        return true;
    }
    // The steady case of take, one number a bar once averaging (newBar, a number, has()): the general
    // path with its flags known. Gives the new average.
    double takeSteady(double x) {
        const double previous = mEMA;
        mPrevValue = x;
        mPrevEMA = previous;
        const double ema = x * mSmoothingConstant + (1 - mSmoothingConstant) * previous;
        mEMA = ema;
        return ema;
    }
    // The current average (published only once the input's bar number reaches Periods).
    bool has() const { return mHasEMA; }
    double value() const { return mEMA; }

private:
    double mSmoothingConstant = 0;
    // The average at the end of the previous bar (the seed before that); unset until the first value.
    bool mHasPrevEMA = false;
    double mPrevEMA = 0;
    bool mHasEMA = false;
    double mEMA = 0;
    // The value last taken for the current bar, empty as 0.
    double mPrevValue = 0;
};

// An average of createMA's kind held inside another study, with its own bar bookkeeping and the value
// its one-row cache would hold, but neither the study nor the cache: nothing outside the owner sees it.
// It takes each value as the average study fed with the owner's event would, errors included.
class InnerAverage {
public:
    // As createMA: "EMA" in any case gives an exponential average, any other text a simple one; a
    // period count below 1 is refused as the average refuses it.
    void reset(const std::string& maType, int32_t periods);
    // What hasLatest and latest give.
    struct Latest {
        double value;
        bool has;
    };
    // Each gives the newest value after x, as hasLatest and latest then would.
    INDICORE_INLINING(always) Latest feed(int32_t barNumber, bool empty, double x) {
        return take(enter(barNumber), barNumber, empty, x);
    }
    // The two halves of feed: the bar bookkeeping (whether barNumber opens a new bar), then the value.
    bool enter(int32_t barNumber) {
        // As a study's bar bookkeeping: a new bar whenever the bar number changes.
        const bool newBar = barNumber != mBarNumber;
        mBarNumber = barNumber;
        return newBar;
    }
    INDICORE_INLINING(always) Latest take(bool newBar, int32_t barNumber, bool empty, double x) {
        // What the average's newest row would hold. A value within the bar before any bar began (bar
        // number 0 first) is taken as a new bar's is when there is no row yet: there is none to replace.
        if (mExponential) {
            // The bar asked first: a value within a bar (a balance search's trial) goes on at once.
            if (newBar) {
                if (!empty && mEMA.has()) [[likely]] {
                    // The steady bar: the path below with its flags known, the value given back as made
                    // rather than read again from where it was just stored (its owner waits on it).
                    const double ema = mEMA.takeSteady(x);
                    const bool has = barNumber >= mPeriods;
                    mHasLatest = has;
                    mLatest = ema;
                    return Latest{ema, has};
                }
            }
            return takeExponential(newBar, barNumber, empty, x);
        }
        if (mSMA.take(newBar, empty, x)) {
            mHasLatest = mSMA.has();
            mLatest = mSMA.value();
        }
        return Latest{mLatest, mHasLatest};
    }
    // The newest value, what the average's cache would give at ref 0.
    bool hasLatest() const { return mHasLatest; }
    double latest() const { return mLatest; }

private:
    // take for an exponential average, the steady bar aside.
    INDICORE_INLINING(always) Latest takeExponential(bool newBar, int32_t barNumber, bool empty, double x) {
        if (!mEMA.takeUnsteady(newBar, empty, x)) return Latest{mLatest, mHasLatest};
        // Within a bar of the warm-up the cached row is left as the bar opened it.
        if (!newBar && barNumber < mPeriods) return Latest{mLatest, mHasLatest};
        mHasLatest = barNumber >= mPeriods && mEMA.has();
        mLatest = mEMA.value();
        return Latest{mLatest, mHasLatest};
    }

    bool mExponential = false;
    int32_t mPeriods = 0;
    SimpleAverager mSMA;
    ExponentialAverager mEMA;
    int32_t mBarNumber = 0;
    bool mHasLatest = false;
    double mLatest = 0;
};

// The convergence and divergence of two inner averages of one series, once the short average has taken
// value (and gave shortMA): the long average takes it too; line becomes the short average less the long,
// signal an average of the line (signalMA's), hist the line less its signal, each nothing yet (Number{})
// until its averages have values; hist is left as it was while the line has none. Number holds a number
// or nothing yet (has, value; assigning a double holds it); Outcome is an aggregate of two Numbers, the
// line and the histogram as they now stand, handed back as made rather than read again.
template <class Outcome, class Number>
INDICORE_INLINING(always)
inline Outcome converge(InnerAverage& longMA, InnerAverage& signalMA, Number& line, Number& signal, Number& hist,
                        int32_t barNumber, bool empty, double value, InnerAverage::Latest shortMA) {
    const InnerAverage::Latest longLatest = longMA.feed(barNumber, empty, value);
    if (!shortMA.has || !longLatest.has) {
        line = Number{};
        return Outcome{Number{}, hist};
    }
    const double difference = shortMA.value - longLatest.value;
    line = difference;
    const InnerAverage::Latest signalLatest = signalMA.feed(barNumber, false, difference);
    if (signalLatest.has) {
        const double signalValue = signalLatest.value;
        const double histogram = difference - signalValue;
        signal = signalValue;
        hist = histogram;
        return Outcome{Number{difference, true}, Number{histogram, true}};
    }
    signal = Number{};
    hist = Number{};
    return Outcome{Number{difference, true}, Number{}};
}

} // namespace indicore::detail
