/*
 * Turns an accumulated volume into bars of equal volume. Prices and tick volumes update the open
 * bar, or open one when none is open, while an accumulated volume goes to fillBars, which
 * completes bars and opens the next. The input methods share two pieces of state: an empty
 * mCurrentBar means that the next input must open a bar, and mBase is the accumulated volume at
 * which the open bar began, so a bar's volume is mTotal less mBase. No bar can open until a price
 * has come, since startNewBar opens it at mLastPrice.
 */
#include "studies/common/ConstVolumeBars.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Text.h"
#include "studies/common/DefinitionModules.h"
#include "studies/common/StudyParameters.h"
#include "studies/framework/Bars.h"
#include "studies/framework/GlobalsClass.h"
#include "studies/framework/StudyValueCache.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace indicata {

ConstVolumeBars::ConstVolumeBars() : BarStudyBase(-1, "Indicata.ConstVolBars:customNotify") {
    mOpening.valueName = "Price";
}

std::shared_ptr<indicore::StudyDefinition> ConstVolumeBars::customStudyDefinition() const {
    return GConstVolumeBars().studyDefinition();
}

void ConstVolumeBars::processParameters(const std::shared_ptr<knobbox::Parameters>& params) {
    // Cleared first, so that a second initialise without the parameter is refused instead of
    // keeping the earlier volume.
    mVolumePerBar = 0;
    mBarCount = 0;
    mBarStartTime = 0;
    mLastPrice = 0;
    mHasPrice = false;
    detail::forEachParameter(params, [this](const std::string& name, const std::string& value) {
        if (platform::iequals(name, "Volume per bar")) mVolumePerBar = detail::wholeNumber(value);
    });
    if (mVolumePerBar < 1)
        throw platform::Error(platform::errors::InvalidArgument, "Indicata.ConstVolBars:processParameters",
                              "Volume per bar must be 1 or more");
    mBars = indicore::CreateBars(0, velmora::TimePeriodVolume, mSession, mPriceTickSize, 0);
}

void ConstVolumeBars::onSessionStarted() {
    // Only the open bar is dropped. The bar count and last price stay, so the next input opens a
    // bar under the next number.
    mCurrentBar.reset();
}

// Needs mHasPrice to be true. The bars are given the opening before Bar(0) is read, because that
// notification with the raised number is what makes the new bar.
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

// Overwrites the newest entry of both caches, so startNewBar must already have added the entries
// of the bar meant.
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
        // The opening carries this price already, through mLastPrice, so ev is not handed to the
        // bars as well.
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
        // With a total of 1000 and 30 already shown in the open bar, the base becomes 970 and the
        // bar still holds 30. The subtraction is done in 64 bits so that the range can be tested
        // before the cast.
        const int64_t base = mCurrentBar ? int64_t{mTotal} - platform::CLng(mVolumeCache->getValue(0)) : mTotal;
        if (base < std::numeric_limits<int32_t>::min())
            platform::raiseRuntimeError(platform::vberr::Overflow, "Indicata.ConstVolBars:customNotify");
        mBase = static_cast<int32_t>(base);
        mBaseKnown = true;
    }
    fillBars(ev.timestamp);
}

// With 100 per bar, a base of 1000 and a total of 1250, the open bar is filled at 1100, a second
// full bar ends at 1200 and a third opens with 50. A total of 1200 would end with no bar open.
void ConstVolumeBars::fillBars(platform::Date t) {
    const int32_t v = mVolumePerBar;
    // What the bars still have to take; the base never passes the total inside the loop, so both stay
    // within a Long.
    const auto left = [this] { return int64_t{mTotal} - mBase; };
    if (!mCurrentBar) {
        startNewBar(t);
        notifyBarValues(t);
    }
    if (left() < v) {
        if (left() < std::numeric_limits<int32_t>::min())
            platform::raiseRuntimeError(platform::vberr::Overflow, "Indicata.ConstVolBars:customNotify");
        setBarVolume(static_cast<int32_t>(left()), mTotal);
        publishVolume(t);
        return;
    }
    // At least v is left here, so mBase + v does not exceed mTotal and the cast cannot overflow.
    setBarVolume(v, static_cast<int32_t>(int64_t{mBase} + v));
    for (;;) {
        publishVolume(t);
        publishTotalVolume(t);
        // The base moves on by one full bar before the test, so left() now counts only what later
        // bars have to take.
        mBase += v;
        if (left() < v) break;
        startNewBar(t);
        setBarVolume(v, static_cast<int32_t>(int64_t{mBase} + v));
        notifyBarValues(t);
    }
    const auto remainder = static_cast<int32_t>(left());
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
