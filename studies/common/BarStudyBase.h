// What the three bar studies share: their bars, their current bar, the accumulated-volume bookkeeping
// (the base at which the current bar began and the latest total), the two volume caches, the tick sizes
// of their inputs, the publishing of the current bar's values, the session handling and the BarStudy
// role. A bar study derives from it and writes how it forms its bars: processParameters (which makes
// the bars), the price input, and what else it does at a session start; the volume inputs are shared
// unless a class handles them itself. Library-only; user-interface thread only.
//
// Volume that arrives while there is no bar to hold it (before the first price, or after a session
// start before that session's first price) is kept: the total is noted and the next bar counts it.
#pragma once
#include "platform/Event.h"
#include "studies/framework/Bar.h"
#include "studies/framework/BarStudy.h"
#include "studies/framework/StudyBase.h"
#include "studies/framework/StudyRecords.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace periodix {
class Session;
}

namespace indicata {

class BarStudyBase : public indicore::StudyBase, public indicore::BarStudy {
public:
    // BarStudy
    std::shared_ptr<indicore::Bars> Bars() const override;
    std::string closeValueName() const override { return "Close"; }
    std::string highValueName() const override { return "High"; }
    std::string lowValueName() const override { return "Low"; }
    std::string openValueName() const override { return "Open"; }
    void switchUnderlyingStudy(std::shared_ptr<indicore::InputStudy> newUnderlyingStudy) override;

    // Study members that the bar studies answer from their bars
    // A value of the bar at ref, by name without regard to case; "Volume" and "Total volume" are the
    // caches' entries at ref. Any other name gives an empty value with the bar's number and time.
    indicore::StudyValue getStudyValue(const std::string& valueName, int32_t ref) const override;
    // "Open", "High", "Low", "Close": the price tick size; "Volume": the volume tick size; "Tick Volume": 1.
    double getValueTicksize(const std::string& valueName) const override;
    using indicore::StudyBase::numberOfCachedValues;
    // The number of bars, whatever the name.
    int32_t numberOfCachedValues(const std::string& valueName) const override;
    // "Price" and "Total volume" (any case) keep their tick sizes; the bars keep the one they were made with.
    void setInputTicksize(const std::string& inputName, double tickSize) override;

protected:
    // initialBase is -1 (to be set by the first accumulated volume) or 0; errorSource is the source of
    // the invalid-input error.
    BarStudyBase(int32_t initialBase, const char* errorSource);

    void customInitialise(const std::string& id, const std::shared_ptr<knobbox::Parameters>& params,
                          int32_t numberOfValuesToCache, const std::vector<std::string>& valueNames,
                          const std::shared_ptr<indicore::Study>& underlyingStudy,
                          const std::shared_ptr<periodix::Session>& pSession) override;
    // Checks the input's name (exactly, with case) and hands it to the class; an empty value is ignored.
    void customNotify(indicore::StudyValueEvent& ev) override;
    int32_t customNumberOfBarsRequired() const override { return 0; }

    // What each class supplies.
    // Reads the class's bar parameters and makes mBars.
    virtual void processParameters(const std::shared_ptr<knobbox::Parameters>& params) = 0;
    virtual void priceInput(indicore::StudyValueEvent& ev) = 0;
    virtual void totalVolumeInput(indicore::StudyValueEvent& ev);
    virtual void tickVolumeInput(indicore::StudyValueEvent& ev);
    // Runs after the shared part (total and base to 0).
    virtual void onSessionStarted() {}
    // Whether a move to a session that started later sets the total to 0.
    virtual bool restartsTotalOnLaterSession() const { return true; }
    // Whether volume inputs may be written into the current bar now.
    virtual bool barTakesVolume() const { return mCurrentBar != nullptr; }

    // The eleven values, in definition order.
    enum BarValue : int {
        ValueBar,
        ValueOpen,
        ValueHigh,
        ValueLow,
        ValueClose,
        ValueVolume,
        ValueTotalVolume,
        ValueTickVolume,
        ValueHL2,
        ValueHLC3,
        ValueOHLC4,
        kBarValues
    };

    // Publishes one value stamped with the current bar's number and start and the given timestamp.
    void publish(BarValue which, const platform::Variant& value, platform::Date timestamp);
    // The same for a Double, whose Variant is made only when someone takes the value.
    void publish(BarValue which, double value, platform::Date timestamp);
    // The same for a Long.
    void publish(BarValue which, int32_t value, platform::Date timestamp);
    // The newest entries of the two volume caches.
    void publishVolume(platform::Date timestamp);
    void publishTotalVolume(platform::Date timestamp);
    // Publishes what the current bar's last price changed (the bar's change flags), in the fixed order.
    void notifyBarValues(platform::Date timestamp);
    // The shared accumulated-volume step for a bar that takes volume: rebase if asked, then the bar's
    // volume is total - base; publishes "Volume", then "Total volume".
    void applyTotalVolume(platform::Date timestamp);
    // For a new bar: where its volume starts, unless volume was kept for it.
    void rebaseForNewBar();
    // After a new bar's own publishing: the volume kept while there was no bar goes into it.
    void releaseHeldVolume(platform::Date timestamp);

    std::shared_ptr<periodix::Session> mSession;
    std::shared_ptr<indicore::Bars> mBars;
    std::shared_ptr<indicore::Bar> mCurrentBar;
    bool mBaseKnown;
    int32_t mBase;
    int32_t mTotal = 0;
    // Volume arrived while no bar could take it; the next bar counts it from the base.
    bool mVolumeHeld = false;
    std::shared_ptr<indicore::StudyValueCache> mVolumeCache;
    std::shared_ptr<indicore::StudyValueCache> mTotalVolumeCache;
    double mPriceTickSize = 0;
    double mVolumeTickSize = 0;

private:
    void connectSession();
    void handleSessionStarted();

    int32_t initialBase_;
    const char* errorSource_;
    // The foundation's cache of each value: what the values are published under.
    std::array<std::shared_ptr<indicore::StudyValueCache>, kBarValues> outputs_;
    platform::Connection sessionStarted_;
    // The stamp of published values: bar number, bar start and timestamp only.
    indicore::StudyValueEvent stamp_;
};

} // namespace indicata
