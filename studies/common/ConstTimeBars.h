// The study "Constant time bars" ("Bars"): bars of "Bar length" "Time units", laid on the session's bar
// grid by its Bars object; the study feeds it the prices, notices each new bar, keeps the bar volumes
// and publishes the bar values. Without "Bar length" the bars follow the input's bar numbers instead.
// Created by StudyLib; a timeframe or chart host initialises it through the study manager.
// User-interface thread only.
#pragma once
#include "studies/common/BarStudyBase.h"
#include "velmora/TimePeriodUnits.h"

namespace indicata {

class ConstTimeBars : public BarStudyBase {
public:
    ConstTimeBars();

protected:
    void processParameters(const std::shared_ptr<knobbox::Parameters>& params) override;
    void priceInput(indicore::StudyValueEvent& ev) override;
    void onSessionStarted() override;
    bool barTakesVolume() const override;
    std::shared_ptr<indicore::StudyDefinition> customStudyDefinition() const override;

private:
    int32_t mBarLength = 0;
    velmora::TimePeriodUnits mTimeUnits{};
    int32_t mLastBarNumber = 0;
    int32_t mLastBarCount = 0;
    // A session has started and its first price has not come yet: the bar on show is the last one of
    // the session before, and volume of the new session must not go into it.
    bool mAwaitingSessionBar = false;
};

} // namespace indicata
