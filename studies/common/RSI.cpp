#include "studies/common/RSI.h"

#include "parameters/Parameters.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/Text.h"
#include "sessions/Session.h"
#include "studies/common/DefinitionModules.h"
#include "studies/common/InnerEvent.h"
#include "studies/common/StudyParameters.h"
#include "studies/framework/Bars.h"
#include "studies/framework/StudyFoundation.h"
#include "studies/framework/StudyValueCache.h"

#include <cmath>
#include <limits>

namespace indicata {

void RSI::customInitialise(const std::string&, const std::shared_ptr<knobbox::Parameters>& params, int32_t,
                           const std::vector<std::string>&, const std::shared_ptr<indicore::Study>&,
                           const std::shared_ptr<periodix::Session>& pSession) {
    mSession = pSession;
    detail::forEachParameter(params, [&](const std::string& name, const std::string& value) {
        if (platform::iequals(name, "Periods"))
            mPeriods = detail::wholeNumber(value);
        else if (platform::iequals(name, "Mov avg type"))
            mMovAvgType = value;
    });
    mGainMA.reset(mMovAvgType, mPeriods);
    mLossMA.reset(mMovAvgType, mPeriods);
    mRSICache = valueCache("Rsi");
    mHasBar = false;
    mBarOpen = false;
    mBarSourceNumber = 0;
    mSessionStarted = platform::Connection();
    if (mSession) {
        std::weak_ptr<indicore::StudyBase> weak = weak_from_this();
        mSessionStarted = mSession->SessionStarted.connect([weak](auto&&...) {
            if (auto self = weak.lock()) static_cast<RSI&>(*self).mBarOpen = false;
        });
    }
}

std::shared_ptr<indicore::StudyDefinition> RSI::customStudyDefinition() const {
    return GRSI().studyDefinition();
}

inline bool RSI::takeIntoBar(const indicore::StudyValueEvent& ev) {
    // Refused as a series of bars refuses them, leaving the bar as it was.
    if (ev.value.isEmpty()) return false;
    if (ev.value.isNull()) indicore::Bars::refuseNull(platform::libraryKey);
    const double value = platform::CDbl(ev.value);
    if (!std::isfinite(value)) indicore::Bars::refuseNotFinite(platform::libraryKey);
    // A first value with bar number 0, or a value after a session start closed the bar, finds no open
    // bar even though the input's number has not changed: it starts one.
    if (ev.barNumber != mBarSourceNumber || !mBarOpen) {
        mBarSourceNumber = ev.barNumber;
        mHasBar = mBarOpen = true;
        mOpen = value;
        mClose = std::numeric_limits<double>::max();
        mBarValues = 0;
    } else if (mBarValues == std::numeric_limits<int32_t>::max()) {
        indicore::Bars::refuseOverflow(platform::libraryKey);
    }
    // As a bar keeps its close: a value equal to it (0 and -0 included) leaves it.
    if (value != mClose) mClose = value;
    ++mBarValues;
    return true;
}

void RSI::customNotify(indicore::StudyValueEvent& ev) {
    if (!foundation().isNewBar() && detail::sameValue(ev.value, mPrevValue)) return;
    mPrevValue = ev.value;
    takeIntoBar(ev);
    // Empty values before the first number leave no bar to take a gain or a loss from.
    if (!mHasBar) return;

    const double up = mClose - mOpen;
    const double down = mOpen - mClose;
    // The averages as they hand them back, not read again from where they were just stored.
    const detail::InnerAverage::Latest gain = mGainMA.feed(ev.barNumber, false, up >= 0 ? up : 0);
    const detail::InnerAverage::Latest losses = mLossMA.feed(ev.barNumber, false, down >= 0 ? down : 0);
    // A number goes to the cache and the receivers without a Variant; nothing yet is kept as Empty.
    if (!gain.has || !losses.has) {
        if (mCachedBar != ev.barNumber || mRSICache->count() == 0) {
            mRSICache->addValue(platform::Variant(), ev.barNumber, ev.timestamp, ev.barStartTime);
            mCachedBar = ev.barNumber;
        } else {
            mRSICache->updateValue(platform::Variant(), ev.barNumber, ev.timestamp);
        }
        return;
    }
    const double loss = losses.value;
    const double rsi = loss == 0 ? 100.0 : 100.0 - 100.0 / (1.0 + gain.value / loss);
    if (mCachedBar != ev.barNumber || mRSICache->count() == 0) {
        mRSICache->addValue(rsi, ev.barNumber, ev.timestamp, ev.barStartTime);
        mCachedBar = ev.barNumber;
    } else {
        mRSICache->updateValue(rsi, ev.barNumber, ev.timestamp);
    }
    notifyValue(*mRSICache, rsi, ev);
}

} // namespace indicata
