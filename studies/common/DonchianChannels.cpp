/*
 * Tracks a channel of highest and lowest values in customNotify, which works in two stages. The
 * first value of a bar takes over the oldest ring slot and sets the channel from the other slots;
 * then that value, like each later one that differs from its predecessor, is compared with the
 * bar's extremes and the channel's. customInitialise must run first, as it sizes the rings and
 * fetches the caches.
 */
#include "studies/common/DonchianChannels.h"

#include "parameters/Parameters.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Text.h"
#include "studies/common/DefinitionModules.h"
#include "studies/common/StudyParameters.h"
#include "studies/framework/StudyFoundation.h"
#include "studies/framework/StudyValueCache.h"

#include <limits>

namespace indicata {

namespace {
constexpr double kMax = std::numeric_limits<double>::max();
}

void DonchianChannels::customInitialise(const std::string&, const std::shared_ptr<knobbox::Parameters>& params, int32_t,
                                        const std::vector<std::string>&, const std::shared_ptr<indicore::Study>&,
                                        const std::shared_ptr<periodix::Session>&) {
    detail::forEachParameter(params, [&](const std::string& name, const std::string& value) {
        if (platform::iequals(name, "Periods")) mPeriods = detail::wholeNumber(value);
    });
    if (mPeriods < 1)
        throw platform::Error(platform::errors::InvalidArgument, "Indicata.DonchianChannels:processParameters",
                              "Periods must be 1 or more");
    mHighs.assign(static_cast<size_t>(mPeriods), 0.0);
    mLows.assign(static_cast<size_t>(mPeriods), 0.0);
    // Starts on the last slot so that the first bar, which steps on before it writes, lands in
    // slot 0. The size is at least 1 after the check above.
    mNewest = mHighs.size() - 1;
    mLowerCache = valueCache("Lower");
    mUpperCache = valueCache("Upper");
}

std::shared_ptr<indicore::StudyDefinition> DonchianChannels::customStudyDefinition() const {
    return GDonchianChannels().studyDefinition();
}

int32_t DonchianChannels::customNumberOfBarsRequired() const {
    return 2 * mPeriods;
}

indicore::StudyValue DonchianChannels::lower(int32_t ref) const {
    return mLowerCache->getStudyValue(ref);
}

indicore::StudyValue DonchianChannels::upper(int32_t ref) const {
    return mUpperCache->getStudyValue(ref);
}

void DonchianChannels::customNotify(indicore::StudyValueEvent& ev) {
    if (ev.value.isEmpty()) return;
    const bool newBar = foundation().isNewBar();
    // A repeated value cannot move the channel within a bar, but on a new bar it must still pass,
    // to fill the ring slot and add the cache entries.
    if (!newBar && ev.value == mPrevValue) return;
    const double v = platform::CDbl(ev.value);
    mPrevValue = ev.value;

    if (newBar) {
        ++mBarCount;
        mHigh = mLow = v;
        // With Periods 3 the bars use slots 0, 1, 2 and then 0 again, so the fourth bar overwrites
        // the first, which has just left the window.
        mNewest = mNewest + 1 == mHighs.size() ? 0 : mNewest + 1;
        mHighs[mNewest] = mHigh;
        mLows[mNewest] = mLow;
        // Empty entries are added during the warm-up, so that the caches have an entry for these
        // bars too.
        if (mBarCount < mPeriods) {
            mUpperCache->addValue(platform::Variant(), ev.barNumber, ev.timestamp, ev.barStartTime);
            mLowerCache->addValue(platform::Variant(), ev.barNumber, ev.timestamp, ev.barStartTime);
        } else {
            // The bars before this one (the rings are full by now); this bar's own value is compared below,
            // as every later value is.
            mUpper = -kMax;
            // With Periods 3, earlier highs of 10 and 12 and a first value of 13, the upper value
            // is added as 12 and then raised to 13 by the comparison below; receivers are told of
            // both.
            for (size_t i = 0; i < mHighs.size(); ++i)
                if (i != mNewest && mHighs[i] > mUpper) mUpper = mHighs[i];
            mUpperCache->addValue(mUpper, ev.barNumber, ev.timestamp, ev.barStartTime);
            notifyValue(*mUpperCache, mUpper, ev);
            mLower = kMax;
            for (size_t i = 0; i < mLows.size(); ++i)
                if (i != mNewest && mLows[i] < mLower) mLower = mLows[i];
            mLowerCache->addValue(mLower, ev.barNumber, ev.timestamp, ev.barStartTime);
            notifyValue(*mLowerCache, mLower, ev);
        }
    }

    // The ring slot is kept equal to mHigh, because the next bar's scan reads the ring and not
    // mHigh.
    if (v > mHigh) {
        mHigh = v;
        mHighs[mNewest] = mHigh;
    }
    if (v < mLow) {
        mLow = v;
        mLows[mNewest] = mLow;
    }
    // Until enough bars have come mUpper and mLower are not set from the rings, and comparing with
    // them would put numbers over the Empty entries.
    if (mBarCount < mPeriods) return;
    if (v > mUpper) {
        mUpper = v;
        mUpperCache->updateValue(mUpper, ev.barNumber, ev.timestamp);
        notifyValue(*mUpperCache, mUpper, ev);
    }
    if (v < mLower) {
        mLower = v;
        mLowerCache->updateValue(mLower, ev.barNumber, ev.timestamp);
        notifyValue(*mLowerCache, mLower, ev);
    }
}

} // namespace indicata
