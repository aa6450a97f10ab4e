// The slow stochastic: a stochastic smoothed once more. An inner stochastic over "%K periods" bars,
// smoothed over "%KD periods", gives the slow %K; a simple moving average of it over "%D periods" gives
// the slow %D. The study framework attaches the study through its base study, the inner stochastic, so
// every input value goes there; each "%D" the inner study publishes comes back here, and "%K" and "%D"
// are published, empty or not, for every one. Made by the library entry; user-interface thread only.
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

class Stochastic;

class SlowStochastic : public indicore::StudyBase {
public:
    indicore::StudyValue percentD(int16_t ref = 0) const;
    indicore::StudyValue percentK(int16_t ref = 0) const;

    // Study
    // The inner stochastic, which takes the input values in this study's place.
    std::shared_ptr<indicore::Study> baseStudy() override;

protected:
    void customInitialise(const std::string& id, const std::shared_ptr<knobbox::Parameters>& params,
                          int32_t numberOfValuesToCache, const std::vector<std::string>& valueNames,
                          const std::shared_ptr<indicore::Study>& underlyingStudy,
                          const std::shared_ptr<periodix::Session>& pSession) override;
    // Nothing: the computation runs on the values of the inner study.
    void customNotify(indicore::StudyValueEvent&) override {}
    // "%KD periods" included: the slow values need that many bars more. Raises 6 beyond a Long.
    int32_t customNumberOfBarsRequired() const override;
    std::shared_ptr<indicore::StudyDefinition> customStudyDefinition() const override;

private:
    // Hears the inner study's "%D" on this study's behalf, holding it weakly: the inner study's listener
    // list would otherwise keep its own owner alive.
    class InnerListener;

    // One "%D" of the inner study.
    void innerValue(indicore::StudyValueEvent& ev);

    int32_t mKPeriods = 0;
    int32_t mKdPeriods = 0;
    int32_t mDPeriods = 0;
    std::shared_ptr<indicore::StudyValueCache> mKCache;
    std::shared_ptr<indicore::StudyValueCache> mDCache;
    std::shared_ptr<Stochastic> mStochastic;
    std::shared_ptr<indicore::Study> mMA;
    std::shared_ptr<InnerListener> mListener;
    platform::Variant mSlowK;
    platform::Variant mSlowD;
    platform::Variant mPrevValue;
    indicore::StudyValueEvent mInner;
};

} // namespace indicata
