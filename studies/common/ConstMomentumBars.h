// The study "Constant momentum bars" ("CM Bars"): bars of equal price movement. A bar's high and low lie
// at most "Ticks move per bar" ticks apart; a price beyond that closes the bar at its range limit and
// opens new bars one tick further on, as many as the move needs. The range is counted in whole ticks of
// the price tick size given before initialise, so that prices a whole number of ticks apart never differ
// by a rounding error. The study numbers the bars and hands its Bars object (which follows those numbers)
// every price, learning of each new bar as the bars' collection-change listener. Created by StudyLib; a
// timeframe or chart host initialises it through the study manager. User-interface thread only.
#pragma once
#include "studies/common/BarStudyBase.h"
#include "velmora/CollectionChangeListener.h"

namespace indicata {

class ConstMomentumBars : public BarStudyBase, public velmora::CollectionChangeListener {
public:
    ConstMomentumBars();

    // The bars' report of a new bar (change type 1; others are ignored).
    void Change(const velmora::CollectionChangeEvent& ev) override;

protected:
    // Ticks move per bar below 0, or a price tick size that is not above 0, are refused with 0x80040402:
    // the bars could not be formed.
    void processParameters(const std::shared_ptr<knobbox::Parameters>& params) override;
    void priceInput(indicore::StudyValueEvent& ev) override;
    void onSessionStarted() override;
    bool restartsTotalOnLaterSession() const override { return false; }
    std::shared_ptr<indicore::StudyDefinition> customStudyDefinition() const override;

private:
    void feed(double price, int32_t barNumber, platform::Date t);

    int32_t mTicksMovePerBar = 0;
    int32_t mBarNumber = 0;
    platform::Date mLastInputTime = 0;
    // The tick size and range the bars were made with; a later tick size changes only what is reported.
    double mBarTickSize = 0;
    double mRange = 0;
    // The price handed to the bars.
    indicore::StudyValueEvent mFeed;
};

} // namespace indicata
