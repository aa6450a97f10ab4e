// The study "Constant volume bars" ("CV Bars"): bars of "Volume per bar" units of accumulated volume
// each. The study itself decides where a bar ends: it numbers its bars and hands its Bars object (which
// follows those numbers) each bar's opening at the last price; one accumulated volume that passes the
// limit fills the bar and as many further full bars as the excess holds. Created by StudyLib; a timeframe
// or chart host initialises it through the study manager. User-interface thread only.
#pragma once
#include "studies/common/BarStudyBase.h"

namespace indicata {

class ConstVolumeBars : public BarStudyBase {
public:
    ConstVolumeBars();

protected:
    // A volume per bar below 1 (an absent parameter included) is refused with 0x80040402: no volume
    // could ever fill a bar.
    void processParameters(const std::shared_ptr<knobbox::Parameters>& params) override;
    void priceInput(indicore::StudyValueEvent& ev) override;
    void totalVolumeInput(indicore::StudyValueEvent& ev) override;
    void tickVolumeInput(indicore::StudyValueEvent& ev) override;
    void onSessionStarted() override;
    std::shared_ptr<indicore::StudyDefinition> customStudyDefinition() const override;

private:
    void startNewBar(platform::Date t);
    void setBarVolume(int32_t volume, int32_t total);
    void fillBars(platform::Date t);

    int32_t mVolumePerBar = 0;
    int32_t mBarCount = 0;
    platform::Date mBarStartTime = 0;
    double mLastPrice = 0;
    // No bar opens before the first price: there is no price to open it at.
    bool mHasPrice = false;
    // The opening price handed to the bars for each new bar.
    indicore::StudyValueEvent mOpening;
};

} // namespace indicata
