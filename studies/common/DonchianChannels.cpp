#include "studies/common/DonchianChannels.h"

#include "parameters/Parameters.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Text.h"
#include "studies/common/DefinitionModules.h"
#include "studies/common/StudyParameters.h"
#include "studies/framework/Globals.h"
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
    mHighsCache = indicore::CreateStudyValueCache(mPeriods, "highs");
    mLowsCache = indicore::CreateStudyValueCache(mPeriods, "lows");
    mLowerCache = valueCache("Lower");
    mUpperCache = valueCache("Upper");
}

std::shared_ptr<indicore::StudyDefinition> DonchianChannels::customStudyDefinition() const {
    return GDonchianChannels().studyDefinition();
}

int32_t DonchianChannels::customNumberOfBarsRequired() const {
    return mPeriods + (mHighsCache ? mHighsCache->cyclicSize() : 0);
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
    if (!newBar && ev.value == mPrevValue) return;
    const double v = platform::CDbl(ev.value);
    mPrevValue = ev.value;

    if (newBar) {
        ++mBarCount;
        mHigh = mLow = v;
        mHighsCache->addValue(mHigh, ev.barNumber, ev.timestamp, ev.barStartTime);
        mLowsCache->addValue(mLow, ev.barNumber, ev.timestamp, ev.barStartTime);
        if (mBarCount < mPeriods) {
            mUpperCache->addValue(platform::Variant(), ev.barNumber, ev.timestamp, ev.barStartTime);
            mLowerCache->addValue(platform::Variant(), ev.barNumber, ev.timestamp, ev.barStartTime);
        } else {
            // The bars before this one; this bar's own value is compared below, as every later value is.
            mUpper = -kMax;
            for (int32_t ref = 1; ref < mPeriods; ++ref) {
                const double x = platform::CDbl(mHighsCache->getValue(ref));
                if (x > mUpper) mUpper = x;
            }
            mUpperCache->addValue(mUpper, ev.barNumber, ev.timestamp, ev.barStartTime);
            notifyValue(*mUpperCache, mUpper, ev);
            mLower = kMax;
            for (int32_t ref = 1; ref < mPeriods; ++ref) {
                const double x = platform::CDbl(mLowsCache->getValue(ref));
                if (x < mLower) mLower = x;
            }
            mLowerCache->addValue(mLower, ev.barNumber, ev.timestamp, ev.barStartTime);
            notifyValue(*mLowerCache, mLower, ev);
        }
    }

    if (v > mHigh) {
        mHigh = v;
        mHighsCache->updateValue(mHigh, ev.barNumber, ev.timestamp);
    }
    if (v < mLow) {
        mLow = v;
        mLowsCache->updateValue(mLow, ev.barNumber, ev.timestamp);
    }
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
