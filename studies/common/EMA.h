// The exponential moving average ("Exponential Moving Average", "EMA"): input x constant + (1 - constant)
// x the previous bar's average, the constant being 2 / (Periods + 1); within a bar every new value is
// averaged again from the same previous average. Publishes "MA", empty while the input's bar number is
// below Periods. Needs no window. Created by StudyLib or createMA, initialised by its creator;
// user-interface thread only.
#pragma once
#include "studies/common/Averagers.h"
#include "studies/common/MovingAverage.h"

#include <cstdint>
#include <memory>

namespace indicata {

class EMA : public MovingAverage {
public:
    EMA() = default;

protected:
    // Periods below 1 (an absent "Periods" included) are refused with 0x80040402.
    void customInitialise(const std::string& id, const std::shared_ptr<knobbox::Parameters>& params,
                          int32_t numberOfValuesToCache, const std::vector<std::string>& valueNames,
                          const std::shared_ptr<indicore::Study>& underlyingStudy,
                          const std::shared_ptr<periodix::Session>& pSession) override;
    void customNotify(indicore::StudyValueEvent& ev) override;
    void take(const indicore::StudyValueEvent& ev, bool empty, double x) final;
    // Twice Periods plus the size of the average's ring (0 for a growing cache).
    int32_t customNumberOfBarsRequired() const override;
    std::shared_ptr<indicore::StudyDefinition> customStudyDefinition() const override;

private:
    detail::ExponentialAverager mAverager;
};

} // namespace indicata
