// The simple moving average ("Simple Moving Average", "SMA"): the mean of the last Periods input values,
// one value per bar, the bar's latest value replacing its earlier ones. Publishes "MA", empty until
// Periods values have been taken, with a running total so that each value costs the same whatever the
// period count. Created by StudyLib or createMA, initialised by its creator; user-interface thread only.
#pragma once
#include "studies/common/Averagers.h"
#include "studies/common/MovingAverage.h"
#include "studies/framework/Inlining.h"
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
        SMA::take(ev, empty, x);
    }

protected:
    // Periods below 1 (an absent "Periods" included) are refused with 0x80040402: there would be no
    // window to average.
    void customInitialise(const std::string& id, const std::shared_ptr<knobbox::Parameters>& params,
                          int32_t numberOfValuesToCache, const std::vector<std::string>& valueNames,
                          const std::shared_ptr<indicore::Study>& underlyingStudy,
                          const std::shared_ptr<periodix::Session>& pSession) override;
    void customNotify(indicore::StudyValueEvent& ev) override;
    INDICORE_INLINING(always) inline void take(const indicore::StudyValueEvent& ev, bool empty, double x) final;
    // Periods plus the size of the average's ring (0 for a growing cache).
    int32_t customNumberOfBarsRequired() const override;
    std::shared_ptr<indicore::StudyDefinition> customStudyDefinition() const override;

private:
    detail::SimpleAverager mAverager;
};

inline void SMA::take(const indicore::StudyValueEvent& ev, bool empty, double x) {
    const bool newBar = foundation().isNewBar();
    if (!mAverager.take(newBar, empty, x)) return;
    const bool has = mAverager.has();
    const double ma = mAverager.value();
    // The first value taken opens the cache's first row also when no bar has begun: a raw value (bar
    // number 0) before any bar is not new, and has no row to replace.
    const bool addRow = newBar || mMACache->count() == 0;
    // A number goes to the cache and the receivers without a Variant; nothing yet goes as Empty.
    if (!has) {
        const platform::Variant nothing;
        if (addRow)
            mMACache->addValue(nothing, ev.barNumber, ev.timestamp, ev.barStartTime);
        else
            mMACache->updateValue(nothing, ev.barNumber, ev.timestamp, 0, 0);
        cached(false, ma);
        notifyValue(*mMACache, nothing, ev);
        return;
    }
    if (addRow)
        mMACache->addValue(ma, ev.barNumber, ev.timestamp, ev.barStartTime);
    else
        mMACache->updateValue(ma, ev.barNumber, ev.timestamp, 0, 0);
    cached(true, ma);
    notifyValue(*mMACache, ma, ev);
}

} // namespace indicata
