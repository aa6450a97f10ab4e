// The relative strength index of one input stream, between 0 and 100, from the average gain and the
// average loss per bar: a bar's gain is how far its last value lies above its first, its loss how far
// below. The two averages are inner moving averages of the "Mov avg type" ("EMA" in any case gives
// exponential ones, any other text simple ones). "Rsi" is published once both averages have values.
// The input's bars are kept as a series of bars of no length keeps them (a bar per input bar number, a
// new one too for the first value after a session start), but only as the current bar's first and last
// values. Made by the library entry; user-interface thread only.
#pragma once
#include "platform/Event.h"
#include "platform/Variant.h"
#include "studies/common/Averagers.h"
#include "studies/framework/StudyBase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace indicore {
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
    // The input value into the current bar; false for an empty value, which no bar takes.
    bool takeIntoBar(const indicore::StudyValueEvent& ev);

    std::shared_ptr<periodix::Session> mSession;
    platform::Connection mSessionStarted;
    std::shared_ptr<indicore::StudyValueCache> mRSICache;
    int32_t mPeriods = 0;
    std::string mMovAvgType;
    detail::InnerAverage mGainMA;
    detail::InnerAverage mLossMA;
    // The input's bars: whether there has been one, whether the current one is still open (a session
    // start closes it), the input bar number it belongs to, its first and last values and their count.
    bool mHasBar = false;
    bool mBarOpen = false;
    int32_t mBarSourceNumber = 0;
    double mOpen = 0;
    double mClose = 0;
    int32_t mBarValues = 0;
    platform::Variant mPrevValue;
    int32_t mCachedBar = 0; // the bar the latest cache entry belongs to; 0 before the first
};

} // namespace indicata
