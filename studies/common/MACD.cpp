#include "studies/common/MACD.h"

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

double num(const platform::Variant& v) {
    return platform::CDbl(v);
}

} // namespace

void MACD::customInitialise(const std::string&, const std::shared_ptr<knobbox::Parameters>& params, int32_t,
                            const std::vector<std::string>&, const std::shared_ptr<indicore::Study>&,
                            const std::shared_ptr<periodix::Session>&) {
    detail::forEachParameter(params, [&](const std::string& name, const std::string& value) {
        if (platform::iequals(name, "Short periods"))
            mShortPeriods = detail::wholeNumber(value);
        else if (platform::iequals(name, "Long periods"))
            mLongPeriods = detail::wholeNumber(value);
        else if (platform::iequals(name, "Smoothing periods"))
            mSmoothingPeriods = detail::wholeNumber(value);
        else if (platform::iequals(name, "Mov avg type"))
            mMovAvgType = value;
    });
    mShortMA.reset(mMovAvgType, mShortPeriods);
    mLongMA.reset(mMovAvgType, mLongPeriods);
    mSignalMA.reset(mMovAvgType, mSmoothingPeriods);
    mLongMAStudy = createMA(mMovAvgType, mLongPeriods, 1);
    mMACDCache = valueCache("MACD");
    mSignalCache = valueCache("MACD signal");
    mHistCache = valueCache("MACD hist");
    mUpperBalanceCache = valueCache("MACD upper balance");
    mLowerBalanceCache = valueCache("MACD lower balance");
    mStrengthCache = valueCache("Strength");
    mStrengthCountCache = valueCache("Strength count");
}

std::shared_ptr<indicore::StudyDefinition> MACD::customStudyDefinition() const {
    return GMACD().studyDefinition();
}

int32_t MACD::customNumberOfBarsRequired() const {
    return mSmoothingPeriods + mLongMAStudy->numberOfBarsRequired() + mMACDCache->cyclicSize();
}

void MACD::setInputTicksize(const std::string& inputName, double tickSize) {
    if (inputName == "Input") mTickSize = tickSize;
}

inline MACD::Outcome MACD::calculateMACD(int32_t barNumber, const platform::Variant& value) {
    // Converted as the short average converts it, once it has seen the bar: a value that is no number
    // leaves the short average's bar begun and the long average's not.
    const bool shortNewBar = mShortMA.enter(barNumber);
    const bool empty = value.isEmpty();
    const double x = empty ? 0.0 : platform::CDbl(value);
    const detail::InnerAverage::Latest shortMA = mShortMA.take(shortNewBar, barNumber, empty, x);
    return detail::converge<Outcome>(mLongMA, mSignalMA, mMACD, mSignal, mHist, barNumber, empty, x, shortMA);
}

void MACD::calculateMACD(int32_t barNumber, bool empty, double value) {
    const detail::InnerAverage::Latest shortMA = mShortMA.feed(barNumber, empty, value);
    detail::converge<Outcome>(mLongMA, mSignalMA, mMACD, mSignal, mHist, barNumber, empty, value, shortMA);
}

void MACD::trial(double price, const indicore::StudyValueEvent& ev) {
    ++mBalanceTrials;
    calculateMACD(ev.barNumber, false, price);
}

// A search ends only where MACD rises with the price (short shorter than long), the histogram rises with
// MACD (smoothing over more than one bar) and the step is positive; otherwise it would never end. The
// trials also need a number to stand for: an empty input would leave the last trial price in the
// averages for the rest of the bar.
inline bool MACD::canSearch(const indicore::StudyValueEvent& ev) const {
    return mTickSize > 0 && mShortPeriods < mLongPeriods && mSmoothingPeriods > 1 && !ev.value.isEmpty();
}

void MACD::findUpperBalance(double start, const indicore::StudyValueEvent& ev) {
    if (mMACDCache->count() == 0) return;
    trial(start, ev);
    const platform::Variant prevMACD = mMACDCache->getValue(0);
    const platform::Variant prevHist = mHistCache->getValue(0);
    if (!mMACD.has || !mHist.has || prevMACD.isEmpty() || prevHist.isEmpty()) return;
    const double m0 = num(prevMACD);
    const double h0 = num(prevHist);
    const auto bothUp = [&] { return mMACD.value > m0 && mHist.value > h0; };
    double price = start;
    if (bothUp()) {
        for (int32_t n = 1; n < kMaximumTrialsPerSearch; ++n) {
            price -= mTickSize;
            trial(price, ev);
            if (mMACD.value < m0 || mHist.value < h0) {
                mUpperBalance = price + mTickSize;
                return;
            }
        }
    } else {
        for (int32_t n = 1; n < kMaximumTrialsPerSearch; ++n) {
            price += mTickSize;
            trial(price, ev);
            if (bothUp()) {
                mUpperBalance = price;
                return;
            }
        }
    }
}

void MACD::findLowerBalance(double start, const indicore::StudyValueEvent& ev) {
    if (mMACDCache->count() == 0) return;
    trial(start, ev);
    const platform::Variant prevMACD = mMACDCache->getValue(0);
    const platform::Variant prevHist = mHistCache->getValue(0);
    if (!mMACD.has || !mHist.has || prevMACD.isEmpty() || prevHist.isEmpty()) return;
    const double m0 = num(prevMACD);
    const double h0 = num(prevHist);
    const auto bothDown = [&] { return mMACD.value < m0 && mHist.value < h0; };
    double price = start;
    if (bothDown()) {
        for (int32_t n = 1; n < kMaximumTrialsPerSearch; ++n) {
            price += mTickSize;
            trial(price, ev);
            if (mMACD.value > m0 || mHist.value > h0) {
                mLowerBalance = price - mTickSize;
                return;
            }
        }
    } else {
        for (int32_t n = 1; n < kMaximumTrialsPerSearch; ++n) {
            price -= mTickSize;
            trial(price, ev);
            if (bothDown()) {
                mLowerBalance = price;
                return;
            }
        }
    }
}

void MACD::customNotify(indicore::StudyValueEvent& ev) {
    const bool newBar = foundation().isNewBar();
    if (!newBar && detail::sameValue(ev.value, mPrevValue)) return;
    mPrevValue = ev.value;

    if (newBar) {
        mPrevMACD = mMACD;
        mPrevHist = mHist;
        const bool search = canSearch(ev);
        if (search) findLowerBalance(mLowerBalance.has ? mLowerBalance.value : num(ev.value), ev);
        addHeld(*mLowerBalanceCache, mLowerBalance, ev);
        if (search) findUpperBalance(mUpperBalance.has ? mUpperBalance.value : num(ev.value), ev);
        addHeld(*mUpperBalanceCache, mUpperBalance, ev);
    }

    const Outcome now = calculateMACD(ev.barNumber, ev.value);

    if (!now.macd.has || !mPrevMACD.has || !now.hist.has || !mPrevHist.has) {
        mStrength = Whole{};
    } else {
        const double m = now.macd.value, pm = mPrevMACD.value, h = now.hist.value, ph = mPrevHist.value;
        // Looked up rather than branched on: the moves follow the prices, which no predictor guesses.
        // Row: MACD level, up, down; column: the histogram's. A level (or unordered) move has no strength.
        static constexpr int8_t kStrengths[3][3] = {
            {MACDNoStrength, MACDNoStrength, MACDNoStrength},
            {MACDNoStrength, MACDConfirmedStrength, MACDPotentialWeakness},
            {MACDNoStrength, MACDPotentialStrength, MACDConfirmedWeakness},
        };
        // The table held in the nibbles of one word and read by shifts: no load between the moves and
        // the count, which waits on them.
        static constexpr uint64_t kPacked = [] {
            uint64_t word = 0;
            for (unsigned i = 0; i < 9; ++i)
                word |= uint64_t{static_cast<uint8_t>(kStrengths[i / 3][i % 3]) & 0xFu} << (4 * i);
            return word;
        }();
        const auto macdMove = static_cast<unsigned>(m > pm) + 2 * static_cast<unsigned>(m < pm);
        const auto histMove = static_cast<unsigned>(h > ph) + 2 * static_cast<unsigned>(h < ph);
        const unsigned at = 4 * (3 * macdMove + histMove);
        mStrength = static_cast<int32_t>(static_cast<int64_t>((kPacked >> at) << 60) >> 60);
    }

    if (mStrengthCache->count() > 1) {
        // The cache's newest row (ref 0) for a new bar, else the one before it (ref -1).
        // An empty row counts as 0, as an Empty compares with a Long and converts to one. The row's
        // count goes on or starts again at 1 by a mask, not a branch (which the compiler would make of a
        // choice here): whether the strength held follows the prices, as the strength itself.
        const CountedRow& row = mCountedRows[newBar ? 0 : 1];
        if (!mStrength.has) {
            mStrengthCount = Whole{};
        } else {
            const int32_t held = -static_cast<int32_t>(row.strength == mStrength.value);
            mStrengthCount = (row.count & held) + 1;
        }
    }

    // The first value opens the first rows also when no bar has begun (a raw value, bar number 0).
    if (newBar || mMACDCache->count() == 0) {
        addHeld(*mMACDCache, mMACD, ev);
        addHeld(*mHistCache, mHist, ev);
        addHeld(*mSignalCache, mSignal, ev);
        addHeld(*mStrengthCache, mStrength, ev);
        addHeld(*mStrengthCountCache, mStrengthCount, ev);
        mCountedRows[1] = mCountedRows[0];
    } else {
        updateHeld(*mMACDCache, mMACD, ev);
        updateHeld(*mHistCache, mHist, ev);
        updateHeld(*mSignalCache, mSignal, ev);
        updateHeld(*mStrengthCache, mStrength, ev);
        updateHeld(*mStrengthCountCache, mStrengthCount, ev);
    }
    // Nothing holds 0: the row as counted.
    mCountedRows[0] = CountedRow{mStrength.value, mStrengthCount.value};

    // A study no one receives from (an inner one, most of a chart's) skips its seven checks on one.
    if (publishesToNoOne()) return;
    notifyHeld(*mMACDCache, mMACD, ev);
    notifyHeld(*mSignalCache, mSignal, ev);
    notifyHeld(*mHistCache, mHist, ev);
    if (newBar) {
        notifyHeld(*mUpperBalanceCache, mUpperBalance, ev);
        notifyHeld(*mLowerBalanceCache, mLowerBalance, ev);
        notifyHeld(*mStrengthCache, mStrength, ev);
        notifyHeld(*mStrengthCountCache, mStrengthCount, ev);
    }
}

// ---- public members ----

indicore::StudyValue MACD::compared(const indicore::StudyValueCache& cache, int32_t ref, int sign) const {
    indicore::StudyValue record = cache.getStudyValue(ref);
    const double now = num(record.value);
    const double before = num(cache.getValue(ref - 1));
    record.value = sign > 0 ? now > before : now < before;
    return record;
}

indicore::StudyValue MACD::macd(int32_t ref) const {
    return mMACDCache->getStudyValue(ref);
}
indicore::StudyValue MACD::MACDDown(int32_t ref) const {
    return compared(*mMACDCache, ref, -1);
}
indicore::StudyValue MACD::MACDHist(int32_t ref) const {
    return mHistCache->getStudyValue(ref);
}
indicore::StudyValue MACD::MACDHistDown(int32_t ref) const {
    return compared(*mHistCache, ref, -1);
}
indicore::StudyValue MACD::MACDHistUp(int32_t ref) const {
    return compared(*mHistCache, ref, +1);
}
indicore::StudyValue MACD::MACDLowerBalance(int32_t ref) const {
    return mLowerBalanceCache->getStudyValue(ref);
}
indicore::StudyValue MACD::MACDSignal(int32_t ref) const {
    return mSignalCache->getStudyValue(ref);
}
indicore::StudyValue MACD::MACDUp(int32_t ref) const {
    return compared(*mMACDCache, ref, +1);
}
indicore::StudyValue MACD::MACDUpperBalance(int32_t ref) const {
    return mUpperBalanceCache->getStudyValue(ref);
}
indicore::StudyValue MACD::strength(int32_t ref) const {
    return mStrengthCache->getStudyValue(ref);
}
indicore::StudyValue MACD::strengthCount(int32_t ref) const {
    return mStrengthCountCache->getStudyValue(ref);
}

} // namespace indicata
