#include "studies/common/ConstTimeBars.h"

#include "platform/Text.h"
#include "studies/common/DefinitionModules.h"
#include "studies/common/StudyParameters.h"
#include "studies/framework/Bars.h"
#include "studies/framework/GlobalsClass.h"
#include "studies/framework/StudyValueCache.h"
#include "velmora/UtilityGlobals.h"

namespace indicata {

ConstTimeBars::ConstTimeBars() : BarStudyBase(-1, "Indicata.ConstTimeBars:customNotify") {}

std::shared_ptr<indicore::StudyDefinition> ConstTimeBars::customStudyDefinition() const {
    return GConstTimeBars().studyDefinition();
}

void ConstTimeBars::processParameters(const std::shared_ptr<knobbox::Parameters>& params) {
    mBarLength = 0;
    mTimeUnits = velmora::TimePeriodUnits{};
    mLastBarNumber = 0;
    mLastBarCount = 0;
    mAwaitingSessionBar = false;
    detail::forEachParameter(params, [this](const std::string& name, const std::string& value) {
        if (platform::iequals(name, "Bar length"))
            mBarLength = detail::wholeNumber(value);
        else if (platform::iequals(name, "Time units"))
            mTimeUnits = velmora::timePeriodUnitsFromString(value);
    });
    mBars = indicore::CreateBars(mBarLength, mTimeUnits, mSession, mPriceTickSize, 0);
}

bool ConstTimeBars::barTakesVolume() const {
    return mCurrentBar && !mAwaitingSessionBar;
}

void ConstTimeBars::onSessionStarted() {
    if (mCurrentBar) mAwaitingSessionBar = true;
}

void ConstTimeBars::priceInput(indicore::StudyValueEvent& ev) {
    mBars->notify(ev);
    // The count of bars tells a new bar, also one that the bars began after a session start under the
    // number they had (the bars keep every bar, so the count only grows).
    if (mBars->count() != mLastBarCount) {
        mLastBarCount = mBars->count();
        mCurrentBar = mBars->Bar(0);
        mLastBarNumber = mBars->currentBarNumber();
        mAwaitingSessionBar = false;
        rebaseForNewBar();
        mVolumeCache->addValue(platform::Variant(int32_t{0}), mCurrentBar->barNumber(), ev.timestamp,
                               mCurrentBar->datetime());
        mTotalVolumeCache->addValue(platform::Variant(mTotal), mCurrentBar->barNumber(), ev.timestamp,
                                    mCurrentBar->datetime());
    } else if (mAwaitingSessionBar) {
        // The bar goes on across the session start: the new session's volume adds to what it holds.
        mAwaitingSessionBar = false;
        if (mBaseKnown) mBase -= platform::CLng(mVolumeCache->getValue(0));
    }
    notifyBarValues(ev.timestamp);
    releaseHeldVolume(ev.timestamp);
}

} // namespace indicata
