// The Force Index: each bar's change of price from the previous bar's close multiplied by the latest
// volume ("FI"), smoothed by a short and a long exponential average ("FI (short)", "FI (long)"). Two
// inputs, "Price" and "Volume" (the exact names); a volume recomputes "FI" alone. Made by the library
// entry; user-interface thread only.
#pragma once
#include "platform/Variant.h"
#include "studies/framework/StudyBase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace indicore {
class StudyValueCache;
}

namespace indicata {

class ForceIndex : public indicore::StudyBase {
protected:
    // A period parameter that is missing leaves its average out: that smoothed value stays empty.
    void customInitialise(const std::string& id, const std::shared_ptr<knobbox::Parameters>& params,
                          int32_t numberOfValuesToCache, const std::vector<std::string>& valueNames,
                          const std::shared_ptr<indicore::Study>& underlyingStudy,
                          const std::shared_ptr<periodix::Session>& pSession) override;
    // A volume before the first price is passed over; a volume that opens a bar gives the bar its "FI"
    // entry, as a price would.
    void customNotify(indicore::StudyValueEvent& ev) override;
    int32_t customNumberOfBarsRequired() const override { return 1; }
    std::shared_ptr<indicore::StudyDefinition> customStudyDefinition() const override;

private:
    platform::Variant smooth(indicore::Study* average, const indicore::StudyValueEvent& ev,
                             const platform::Variant& fi);
    // Adds the bar's entry when the cache has none for the bar in progress, else replaces it.
    void store(indicore::StudyValueCache& cache, int32_t& cachedBar, const platform::Variant& value,
               const indicore::StudyValueEvent& ev);

    std::shared_ptr<indicore::StudyValueCache> mFICache;
    std::shared_ptr<indicore::StudyValueCache> mFIShortCache;
    std::shared_ptr<indicore::StudyValueCache> mFILongCache;
    std::shared_ptr<indicore::Study> mShortMA;
    std::shared_ptr<indicore::Study> mLongMA;
    platform::Variant mLastPrice;
    platform::Variant mPrevClose;
    platform::Variant mVolume;
    // The bars that the latest entries of "FI" and of the two smoothed values belong to.
    int32_t mFIBar = 0;
    int32_t mSmoothedBar = 0;
    indicore::StudyValueEvent mInner;
};

} // namespace indicata
