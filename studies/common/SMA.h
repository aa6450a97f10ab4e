// The simple moving average ("Simple Moving Average", "SMA"): the mean of the last Periods input values,
// one value per bar, the bar's latest value replacing its earlier ones. Publishes "MA", empty until
// Periods values have been taken, with a running total so that each value costs the same whatever the
// period count. Created by StudyLib or createMA, initialised by its creator; user-interface thread only.
#pragma once
#include "studies/common/Averagers.h"
#include "studies/common/MovingAverage.h"
#include "studies/framework/StudyValueCache.h"

#include <cstdint>
#include <memory>

namespace indicata {

class SMA : public MovingAverage {
public:
    SMA() = default;

    // library-only: feed, with the average's step inline, for an owner that knows its average is simple.
    void feedSimple(platform::LibraryKey, const indicore::StudyValueEvent& ev, bool empty, double x) {
        takeInput(ev);
        takeOneABar<true>(mAverager, mMACache, mHasLatest, mLatest, ev, empty, x);
    }

protected:
    // Periods below 1 (an absent "Periods" included) are refused with 0x80040402: there would be no
    // window to average.
    void customInitialise(const std::string& id, const std::shared_ptr<knobbox::Parameters>& params,
                          int32_t numberOfValuesToCache, const std::vector<std::string>& valueNames,
                          const std::shared_ptr<indicore::Study>& underlyingStudy,
                          const std::shared_ptr<periodix::Session>& pSession) override;
    void customNotify(indicore::StudyValueEvent& ev) override;
    void take(const indicore::StudyValueEvent& ev, bool empty, double x) final {
        takeOneABar<true>(mAverager, mMACache, mHasLatest, mLatest, ev, empty, x);
    }
    // Periods plus the size of the average's ring (0 for a growing cache).
    int32_t customNumberOfBarsRequired() const override;
    std::shared_ptr<indicore::StudyDefinition> customStudyDefinition() const override;

private:
    detail::SimpleAverager mAverager;
};

} // namespace indicata
