// Many pending expiries at the cost of one timer. Items are kept in ascending order of expiry (among equal
// expiries the last added first); when an item is due it raises Expired and then the list raises
// ItemExpired with it. Time is either the list's own (an internal IntervalTimer compares the items with
// gNow() at every interval) or supplied by the caller through SetTime, as when recorded data is replayed.
// Used on the event loop's thread only; listeners may Add and Remove during a pass.
#pragma once
#include "platform/Date.h"
#include "platform/Event.h"
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "platform/Variant.h"
#include "runtime/IntervalTimer.h"
#include "runtime/TimerListItem.h"

#include <cstdint>
#include <memory>

namespace chronel {

class TimerList : public platform::Object, public std::enable_shared_from_this<TimerList> {
public:
    ~TimerList() override;

    TimerStates State() const { return state_; }
    std::shared_ptr<TimerListItem> Add(const platform::Variant& data, const platform::Variant& expiryTime,
                                       ExpiryTimeUnits units = ExpiryTimeUnitSeconds);
    // An item that is not in this list is ignored.
    void Remove(const std::shared_ptr<TimerListItem>& theTimer);
    void SetTime(platform::Date theTime);
    void StartTiming();
    void StopTiming();

    platform::Event<const std::shared_ptr<TimerListItem>&> ItemExpired;

    // library-only
    explicit TimerList(platform::Passkey<TimerList>) {}

private:
    void initialise(int32_t timerIntervalMillisecs, bool useCallerSuppliedTime);
    void processExpiries(platform::Date theTime);
    friend std::shared_ptr<TimerList> createTimerList(int32_t, bool);
    static platform::Passkey<TimerList> key() { return {}; }
    void onTimerExpired();
    bool empty() const { return !firstItem_; }

    std::shared_ptr<IntervalTimer> mTimer;
    platform::Connection timerConnection_;
    std::shared_ptr<TimerListItem> firstItem_;
    int32_t timerIntervalMillisecs_ = 0;
    bool useCallerSuppliedTime_ = false;
    TimerStates state_ = TimerStopped;
    platform::Date currentTime_ = 0;
};

std::shared_ptr<TimerList> createTimerList(int32_t timerIntervalMillisecs, bool useCallerSuppliedTime = false);

} // namespace chronel
