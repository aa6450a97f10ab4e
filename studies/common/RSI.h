// The relative strength index of one input stream, between 0 and 100, from the average gain and the
// average loss per bar: a bar's gain is how far its last value lies above its first, its loss how far
// below. The two averages are inner moving averages of the "Mov avg type" ("EMA" in any case gives
// exponential ones, any other text simple ones). "Rsi" is published once both averages have values.
// Made by the library entry; user-interface thread only.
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

class RSI : public indicore::StudyBase {
protected:
    void customInitialise(const std::string& id, const std::shared_ptr<knobbox::Parameters>& params,
                          int32_t numberOfValuesToCache, const std::vector<std::string>& valueNames,
                          const std::shared_ptr<indicore::Study>& underlyingStudy,
                          const std::shared_ptr<periodix::Session>& pSession) override;
    void customNotify(indicore::StudyValueEvent& ev) override;
    int32_t customNumberOfBarsRequired() const override { return mPeriods; }
    std::shared_ptr<indicore::StudyDefinition> customStudyDefinition() const override;

private:
    std::shared_ptr<periodix::Session> mSession;
    std::shared_ptr<indicore::StudyValueCache> mRSICache;
    int32_t mPeriods = 0;
    std::string mMovAvgType;
    std::shared_ptr<indicore::Study> mGainMA;
    std::shared_ptr<indicore::Study> mLossMA;
    std::shared_ptr<indicore::Bars> mBars;
    platform::Variant mPrevValue;
    int32_t mCachedBar = 0; // the bar the latest cache entry belongs to; 0 before the first
    indicore::StudyValueEvent mInner;
};

} // namespace indicata
