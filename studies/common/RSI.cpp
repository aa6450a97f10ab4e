#include "studies/common/RSI.h"

#include "parameters/Parameters.h"
#include "platform/Text.h"
#include "studies/common/DefinitionModules.h"
#include "studies/common/Globals.h"
#include "studies/common/InnerEvent.h"
#include "studies/common/StudyParameters.h"
#include "studies/framework/Bars.h"
#include "studies/framework/GlobalsClass.h"
#include "studies/framework/StudyFoundation.h"
#include "studies/framework/StudyValueCache.h"

namespace indicata {

namespace {
const std::string kDefault = "$default";
}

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
    mGainMA = createMA(mMovAvgType, mPeriods, 1);
    mLossMA = createMA(mMovAvgType, mPeriods, 1);
    mRSICache = valueCache("Rsi");
    mBars = indicore::CreateBars(0, velmora::TimePeriodUnits(0), mSession, 0, 1);
}

std::shared_ptr<indicore::StudyDefinition> RSI::customStudyDefinition() const {
    return GRSI().studyDefinition();
}

void RSI::customNotify(indicore::StudyValueEvent& ev) {
    if (!foundation().isNewBar() && ev.value == mPrevValue) return;
    mPrevValue = ev.value;
    mBars->notify(ev);
    // Empty values before the first number leave no bar to take a gain or a loss from.
    if (mBars->count() == 0) return;

    detail::feedInner(*mGainMA, mInner, ev, mBars->gain(0));
    detail::feedInner(*mLossMA, mInner, ev, mBars->loss(0));
    const platform::Variant g = detail::latestValue(*mGainMA, kDefault);
    const platform::Variant l = detail::latestValue(*mLossMA, kDefault);
    platform::Variant rsi;
    if (!g.isEmpty() && !l.isEmpty()) {
        const double loss = platform::CDbl(l);
        rsi = loss == 0 ? 100.0 : 100.0 - 100.0 / (1.0 + platform::CDbl(g) / loss);
    }

    if (mCachedBar != ev.barNumber || mRSICache->count() == 0) {
        mRSICache->addValue(rsi, ev.barNumber, ev.timestamp, ev.barStartTime);
        mCachedBar = ev.barNumber;
    } else {
        mRSICache->updateValue(rsi, ev.barNumber, ev.timestamp);
    }
    if (!rsi.isEmpty()) notifyValue(*mRSICache, rsi, ev);
}

} // namespace indicata
