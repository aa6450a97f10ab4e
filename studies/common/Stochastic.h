// The stochastic of one input stream: %K places the current close inside the span between the highest
// high and the lowest low of the last "%K periods" bars, on a scale of 0 to 100; %D is a simple moving
// average of %K over "%D periods" bars. Both are published, empty or not, for every processed input.
// Made by the library entry, or privately by the slow stochastic; user-interface thread only.
#pragma once
#include "platform/Variant.h"
#include "studies/framework/StudyBase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace indicore {
class Bars;
class StudyValueCache;
} // namespace indicore

namespace indicata {

class Stochastic : public indicore::StudyBase {
public:
    indicore::StudyValue percentD(int16_t ref = 0) const;
    indicore::StudyValue percentK(int16_t ref = 0) const;

protected:
    void customInitialise(const std::string& id, const std::shared_ptr<knobbox::Parameters>& params,
                          int32_t numberOfValuesToCache, const std::vector<std::string>& valueNames,
                          const std::shared_ptr<indicore::Study>& underlyingStudy,
                          const std::shared_ptr<periodix::Session>& pSession) override;
    void customNotify(indicore::StudyValueEvent& ev) override;
    // Raises 6 when the sum leaves the range of a Long.
    int32_t customNumberOfBarsRequired() const override;
    std::shared_ptr<indicore::StudyDefinition> customStudyDefinition() const override;

private:
    // The extremes of the window of "%K periods" bars ending at the newest, each started from the window's
    // first bar, so that a series below zero has extremes too.
    void scanWindow();

    std::shared_ptr<periodix::Session> mSession;
    int32_t mKPeriods = 0;
    int32_t mDPeriods = 0;
    std::shared_ptr<indicore::StudyValueCache> mKCache;
    std::shared_ptr<indicore::StudyValueCache> mDCache;
    std::shared_ptr<indicore::Bars> mBars;
    std::shared_ptr<indicore::Study> mMA;
    platform::Variant mPercentK;
    platform::Variant mPercentD;
    platform::Variant mHighestHigh;
    platform::Variant mLowestLow;
    platform::Variant mPrevValue;
    int32_t mScannedBar = 0; // the bar number the window was last scanned at
    indicore::StudyValueEvent mInner;
};

} // namespace indicata
