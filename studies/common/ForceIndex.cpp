/*
 * Turns price and volume events into the Force Index and its two smoothed values, each kept in its
 * own cache by bar. customInitialise makes the averages and fetches the caches that customNotify
 * dereferences, so it has to run first. A price event computes the raw value, passes it through
 * both averages, stores all three results and only then notifies; a volume event stops after the
 * raw value.
 */
#include "studies/common/ForceIndex.h"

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

const std::string kDefault = "$default";

// A price of 101.5 after a close of 100 with volume 200 gives 1.5 x 200 = 300; a fall gives a
// negative value. Throughout the first bar the previous close is empty, and so is the result.
platform::Variant force(const platform::Variant& price, const platform::Variant& prevClose,
                        const platform::Variant& volume) {
    if (price.isEmpty() || prevClose.isEmpty() || volume.isEmpty()) return {};
    return (platform::CDbl(price) - platform::CDbl(prevClose)) * platform::CDbl(volume);
}

} // namespace

void ForceIndex::customInitialise(const std::string&, const std::shared_ptr<knobbox::Parameters>& params, int32_t,
                                  const std::vector<std::string>&, const std::shared_ptr<indicore::Study>&,
                                  const std::shared_ptr<periodix::Session>&) {
    detail::forEachParameter(params, [&](const std::string& name, const std::string& value) {
        if (platform::iequals(name, "Short EMA periods"))
            mShortMA = createMA("EMA", detail::wholeNumber(value), 1);
        else if (platform::iequals(name, "Long EMA periods"))
            mLongMA = createMA("EMA", detail::wholeNumber(value), 1);
    });
    mFICache = valueCache("FI");
    mFIShortCache = valueCache("FI (short)");
    mFILongCache = valueCache("FI (long)");
}

std::shared_ptr<indicore::StudyDefinition> ForceIndex::customStudyDefinition() const {
    return GForceIndex().studyDefinition();
}

// Reads the average back straight after feeding it, so the result already includes fi. Both
// averages are fed through the one mInner event.
platform::Variant ForceIndex::smooth(indicore::Study* average, const indicore::StudyValueEvent& ev,
                                     const platform::Variant& fi) {
    if (!average) return {};
    detail::feedInner(*average, mInner, ev, fi);
    return detail::latestValue(*average, kDefault, foundation().localBarNumber());
}

void ForceIndex::store(indicore::StudyValueCache& cache, int32_t& cachedBar, const platform::Variant& value,
                       const indicore::StudyValueEvent& ev) {
    const int32_t bar = foundation().barNumber();
    // cachedBar starts at 0, so the count test makes a bar numbered 0 add its first entry instead
    // of updating an empty cache.
    if (cachedBar != bar || cache.count() == 0) {
        cache.addValue(value, bar, ev.timestamp, ev.barStartTime);
        cachedBar = bar;
    } else {
        cache.updateValue(value, bar, ev.timestamp);
    }
}

void ForceIndex::customNotify(indicore::StudyValueEvent& ev) {
    // Must come before either input is handled: mLastPrice still holds the old bar's final price
    // here.
    if (foundation().isNewBar()) mPrevClose = mLastPrice;

    if (ev.valueName == "Volume") {
        // Until a price has come there is nothing to weigh a volume with, nor a bar to file it under.
        if (mLastPrice.isEmpty()) return;
        const platform::Variant fi = force(mLastPrice, mPrevClose, ev.value);
        mVolume = ev.value;
        store(*mFICache, mFIBar, fi, ev);
        if (!fi.isEmpty()) notifyValue(*mFICache, fi, ev);
        return;
    }

    // The bar's first price is never a repeat, also when a volume opened the bar.
    if (mSmoothedBar == foundation().barNumber() && ev.value == mLastPrice) return;
    const platform::Variant fi = force(ev.value, mPrevClose, mVolume);
    mLastPrice = ev.value;
    const platform::Variant fiShort = smooth(mShortMA.get(), ev, fi);
    const platform::Variant fiLong = smooth(mLongMA.get(), ev, fi);
    store(*mFICache, mFIBar, fi, ev);
    // Both smoothed caches must be compared with the old bar number. Going from bar 4 to 5, the
    // first store moves only this copy to 5, so the second still sees 4 and adds its own entry.
    int32_t smoothedBar = mSmoothedBar;
    store(*mFIShortCache, smoothedBar, fiShort, ev);
    store(*mFILongCache, mSmoothedBar, fiLong, ev);
    if (!fi.isEmpty()) notifyValue(*mFICache, fi, ev);
    if (!fiShort.isEmpty()) notifyValue(*mFIShortCache, fiShort, ev);
    if (!fiLong.isEmpty()) notifyValue(*mFILongCache, fiLong, ev);
}

} // namespace indicata
