/*
 * Keeps a running sum in which each bar adds its volume, weighted by its close less its open over
 * its range. mPrevAccDist holds the sum up to the last finished bar, and every new price or volume
 * works out mAccDist again from it, so the current bar is never counted twice. Prices and volumes
 * may come in either order within a bar; mBarHasPrice tells whether there is a bar to calculate
 * on.
 */
#include "studies/common/AccDist.h"

#include "studies/common/DefinitionModules.h"
#include "studies/framework/Bar.h"
#include "studies/framework/Bars.h"
#include "studies/framework/GlobalsClass.h"
#include "studies/framework/StudyFoundation.h"
#include "studies/framework/StudyValueCache.h"

namespace indicata {

void AccDist::customInitialise(const std::string&, const std::shared_ptr<knobbox::Parameters>&, int32_t,
                               const std::vector<std::string>&, const std::shared_ptr<indicore::Study>&,
                               const std::shared_ptr<periodix::Session>& pSession) {
    mSession = pSession;
    mAccDistCache = valueCache("AccDist");
    mBars = indicore::CreateBars(0, velmora::TimePeriodUnits(0), mSession, 0, 1);
}

std::shared_ptr<indicore::StudyDefinition> AccDist::customStudyDefinition() const {
    return GAccDist().studyDefinition();
}

int32_t AccDist::customNumberOfBarsRequired() const {
    return mAccDistCache->cyclicSize();
}

indicore::StudyValue AccDist::accDist(int32_t ref) const {
    return mAccDistCache->getStudyValue(ref);
}

void AccDist::calculateAccDist() {
    const double high = mBar->highValue();
    const double low = mBar->lowValue();
    // Avoids a division by zero. A bar without a range has added nothing yet, so the sum stays at
    // the previous bar's.
    if (high == low) return;
    // Open 10, close 11, high 12, low 10 and volume 100 add 1 * 100 / 2 = 50 to the previous sum.
    mAccDist = (mBar->closeValue() - mBar->openValue()) * mVolume / (high - low) + mPrevAccDist;
}

void AccDist::publish(const indicore::StudyValueEvent& ev) {
    notifyValue(*mAccDistCache, foundation().localBarNumber() == 1 ? platform::Variant() : platform::Variant(mAccDist),
                ev);
}

void AccDist::customNotify(indicore::StudyValueEvent& ev) {
    if (foundation().isNewBar()) {
        // Must come before any calculation for the new bar: it fixes the finished bar's share in
        // the sum.
        mPrevAccDist = mAccDist;
        mVolume = 0;
        mBarHasPrice = false;
    }

    if (ev.valueName == "Volume") {
        mVolume = platform::CLng(ev.value);
        // Before the bar's first price there is no bar to weigh it on yet: the price will use it.
        if (!mBarHasPrice) return;
        calculateAccDist();
        mAccDistCache->updateValue(mAccDist, foundation().barNumber(), ev.timestamp);
        publish(ev);
        return;
    }

    if (ev.value.isEmpty()) return;
    // A repeat is dropped only once the bar has a price; otherwise a bar opening at the last price
    // would never get its cache entry.
    if (mBarHasPrice && ev.value == mPrevValue) return;
    mBars->notify(ev);
    mPrevValue = ev.value;
    if (!mBarHasPrice) {
        // Taken after the bars have heard the price, so that Bar(0) is the new bar and not the one
        // before.
        mBar = mBars->Bar(0);
        mBarHasPrice = true;
        calculateAccDist();
        mAccDistCache->addValue(mAccDist, ev.barNumber, ev.timestamp, ev.barStartTime);
    } else {
        calculateAccDist();
        mAccDistCache->updateValue(mAccDist, ev.barNumber, ev.timestamp);
    }
    publish(ev);
}

} // namespace indicata
