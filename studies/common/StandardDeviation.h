// The standard deviation ("Standard Deviation", "SD") of the last Periods input values, one value per
// bar, the bar's latest value replacing its earlier ones: the population deviation, kept with a running
// sum and sum of squares so that each value costs the same whatever the period count. Publishes
// "Standard Deviation" once the window has first been full; silent before. Created by StudyLib (and by
// the Bollinger bands), initialised by its creator; user-interface thread only.
#pragma once
#include "platform/Passkey.h"
#include "studies/framework/MovingDeviation.h"
#include "studies/framework/StudyBase.h"
#include "studies/framework/StudyValueCache.h"

#include <cstdint>
#include <memory>

namespace indicata {

class StandardDeviation : public indicore::StudyBase {
public:
    StandardDeviation() = default;

    // The cached deviation at ref: 0 the latest, -1 the one before, 1 the oldest held.
    indicore::StudyValue SD(int32_t ref = 0) const;

    // library-only: a value from the study that owns this one, taken as notify takes a copy of ev with its
    // value replaced (empty, or the number x), without the copy (see MovingAverage::feed).
    void feed(platform::LibraryKey, const indicore::StudyValueEvent& ev, bool empty, double x) {
        takeInput(ev);
        takeOneABar<false>(mDeviation, mSDCache, mHasLatest, mLatest, ev, empty, x);
    }
    void feed(platform::LibraryKey, const indicore::StudyValueEvent& ev, const platform::Variant& value) {
        takeInput(ev);
        const bool empty = value.isEmpty();
        takeOneABar<false>(mDeviation, mSDCache, mHasLatest, mLatest, ev, empty, empty ? 0.0 : platform::CDbl(value));
    }
    // library-only: the newest cached deviation, read without a lookup; none before the first value.
    bool hasLatest(platform::LibraryKey) const { return mHasLatest; }
    double latest(platform::LibraryKey) const { return mLatest; }

protected:
    // Periods below 1 (an absent "Periods" included) are refused with 0x80040402; above 46340, whose
    // square leaves the range of a Long, with 6 "Overflow".
    void customInitialise(const std::string& id, const std::shared_ptr<knobbox::Parameters>& params,
                          int32_t numberOfValuesToCache, const std::vector<std::string>& valueNames,
                          const std::shared_ptr<indicore::Study>& underlyingStudy,
                          const std::shared_ptr<periodix::Session>& pSession) override;
    void customNotify(indicore::StudyValueEvent& ev) override;
    // Periods plus the size of the deviation's ring (0 for a growing cache).
    int32_t customNumberOfBarsRequired() const override;
    std::shared_ptr<indicore::StudyDefinition> customStudyDefinition() const override;

private:
    int32_t mPeriods = 0;
    // The deviation, nothing published before the window is first full.
    indicore::detail::MovingDeviation mDeviation;
    std::shared_ptr<indicore::StudyValueCache> mSDCache;
    // The newest cached value.
    bool mHasLatest = false;
    double mLatest = 0;
};

} // namespace indicata
