#include "studies/common/ConstVolumeBars.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Text.h"
#include "studies/common/DefinitionModules.h"
#include "studies/common/StudyParameters.h"
#include "studies/framework/Bars.h"
#include "studies/framework/Globals.h"
#include "studies/framework/StudyValueCache.h"

#include <cmath>

namespace indicata {

ConstVolumeBars::ConstVolumeBars() : BarStudyBase(-1, "Indicata.ConstVolBars:customNotify") {
    mOpening.valueName = "Price";
}

std::shared_ptr<indicore::StudyDefinition> ConstVolumeBars::customStudyDefinition() const {
    return GConstVolumeBars().studyDefinition();
}

void ConstVolumeBars::processParameters(const std::shared_ptr<knobbox::Parameters>& params) {
    detail::forEachParameter(params, [this](const std::string& name, const std::string& value) {
        if (platform::iequals(name, "Volume per bar")) mVolumePerBar = detail::wholeNumber(value);
    });
    if (mVolumePerBar < 1)
        throw platform::Error(platform::errors::InvalidArgument, "Indicata.ConstVolBars:processParameters",
                              "Volume per bar must be 1 or more");
    mBars = indicore::CreateBars(0, velmora::TimePeriodVolume, mSession, mPriceTickSize, 0);
}

void ConstVolumeBars::onSessionStarted() {
    mCurrentBar.reset();
}

void ConstVolumeBars::startNewBar(platform::Date t) {
    ++mBarCount;
    mBarStartTime = t;
    mOpening.value = mLastPrice;
    mOpening.timestamp = t;
    mOpening.barNumber = mBarCount;
    mOpening.barStartTime = t;
    mBars->notify(mOpening);
    mCurrentBar = mBars->Bar(0);
    mVolumeCache->addValue(platform::Variant(int32_t{0}), mBarCount, t, t);
    mTotalVolumeCache->addValue(platform::Variant(int32_t{0}), mBarCount, t, mCurrentBar->datetime());
}

void ConstVolumeBars::setBarVolume(int32_t volume, int32_t total) {
    mVolumeCache->updateValue(platform::Variant(volume));
    mTotalVolumeCache->updateValue(platform::Variant(total));
}

void ConstVolumeBars::priceInput(indicore::StudyValueEvent& ev) {
    const double price = platform::CDbl(ev.value);
    // Refused before it becomes the price that later bars open at.
    if (!std::isfinite(price))
        throw platform::Error(platform::errors::InvalidArgument, "Indicata.ConstVolBars:customNotify",
                              "Value must be a finite number");
    mLastPrice = price;
    mHasPrice = true;
    if (!mCurrentBar) {
        startNewBar(ev.timestamp);
    } else {
        // The caller's record takes the bar's number and start, as the bars follow the study's numbers.
        ev.barNumber = mBarCount;
        ev.barStartTime = mBarStartTime;
        mBars->notify(ev);
    }
    notifyBarValues(ev.timestamp);
}

void ConstVolumeBars::tickVolumeInput(indicore::StudyValueEvent& ev) {
    const int32_t tickVolume = platform::CLng(ev.value);
    if (!mCurrentBar) {
        if (!mHasPrice) {
            mBars->incrementTickVolume(tickVolume);
            return;
        }
        startNewBar(ev.timestamp);
    }
    ev.barNumber = mBarCount;
    ev.barStartTime = mBarStartTime;
    mBars->incrementTickVolume(tickVolume);
    publish(ValueTickVolume, platform::Variant(mCurrentBar->tickVolume()), ev.timestamp);
    notifyBarValues(ev.timestamp);
}

void ConstVolumeBars::totalVolumeInput(indicore::StudyValueEvent& ev) {
    mTotal = platform::CLng(ev.value);
    if (!mHasPrice) {
        // Traded before any price reached the study: no bar can hold it, so it only sets the base.
        mBase = mTotal;
        mBaseKnown = true;
        return;
    }
    if (!mBaseKnown) {
        mBase = mCurrentBar ? mTotal - platform::CLng(mVolumeCache->getValue(0)) : mTotal;
        mBaseKnown = true;
    }
    fillBars(ev.timestamp);
}

void ConstVolumeBars::fillBars(platform::Date t) {
    const int32_t v = mVolumePerBar;
    if (!mCurrentBar) {
        startNewBar(t);
        notifyBarValues(t);
    }
    if (mTotal - mBase < v) {
        setBarVolume(mTotal - mBase, mTotal);
        publishVolume(t);
        return;
    }
    setBarVolume(v, mBase + v);
    for (;;) {
        publishVolume(t);
        publishTotalVolume(t);
        mBase += v;
        if (mTotal - mBase < v) break;
        startNewBar(t);
        setBarVolume(v, mBase + v);
        notifyBarValues(t);
    }
    const int32_t remainder = mTotal - mBase;
    if (remainder == 0) {
        // Ended exactly at a bar's limit: the next input begins a new bar.
        mCurrentBar.reset();
        return;
    }
    startNewBar(t);
    setBarVolume(remainder, mTotal);
    notifyBarValues(t);
    publishVolume(t);
    publishTotalVolume(t);
}

} // namespace indicata
