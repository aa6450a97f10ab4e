// A timer that fires once after a first delay, or repeatedly at a regular or random interval.
// Made only by createIntervalTimer(); expiries are raised on the event loop's thread. An armed timer is
// kept alive by the timer table until it stops, even when its clients let it go.
#pragma once
#include "platform/Date.h"
#include "platform/Event.h"
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "platform/Variant.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace chronel {

// A source of random numbers r with 0 <= r < 1, drawn once for each random interval. Empty: the
// library's own generator (one per thread, seeded once from the system's entropy).
using RandomSource = std::function<double()>;

enum ExpiryTimeUnits : int32_t {
    ExpiryTimeUnitDateTime = 0,
    ExpiryTimeUnitSeconds = 1,
    ExpiryTimeUnitMilliseconds = 2
};
enum TimerStates : int32_t { TimerRunning = 1, TimerStopped = 2 };

class TimerTable;

class IntervalTimer : public platform::Object, public std::enable_shared_from_this<IntervalTimer> {
public:
    ~IntervalTimer() override;

    bool RepeatNotifications() const { return repeatNotifications_; }
    TimerStates State() const { return state_; }
    // Arms the timer, discarding a pending expiry; raises 0x80040407 when it cannot be armed.
    void StartTimer();
    void StopTimer();

    // Raised after the timer has re-armed itself or stopped, so State() tells whether more will come.
    platform::Event<> TimerExpired;

    // library-only
    explicit IntervalTimer(platform::Passkey<IntervalTimer>) {}
    // The timer's entry in the thread's timer table; 0 when it has none.
    int32_t timerNumber(platform::LibraryKey) const { return timerNumber_; }

private:
    void initialise(int32_t firstExpiryMillisecs, int32_t repeatIntervalMillisecs, bool useRandomIntervals,
                    RandomSource randomSource);
    friend class TimerTable;
    friend std::shared_ptr<IntervalTimer> createIntervalTimer(const platform::Variant&, ExpiryTimeUnits, int32_t, bool,
                                                              RandomSource);
    static platform::Passkey<IntervalTimer> key() { return {}; }
    void fire();
    void arm(int32_t delayMillisecs, bool periodic);
    void endEntry();
    int32_t randomDelay() const;

    int32_t firstExpiryMillisecs_ = 0;
    int32_t repeatIntervalMillisecs_ = 0;
    bool repeatNotifications_ = false;
    bool useRandomIntervals_ = false;
    TimerStates state_ = TimerStopped;
    int32_t timerNumber_ = 0;
    bool firstExpiryPending_ = false;
    RandomSource randomSource_;
    std::weak_ptr<TimerTable> table_; // the table holding timerNumber_
};

std::shared_ptr<IntervalTimer> createIntervalTimer(const platform::Variant& firstExpiryTime,
                                                   ExpiryTimeUnits firstExpiryUnits = ExpiryTimeUnitMilliseconds,
                                                   int32_t repeatIntervalMillisecs = 0,
                                                   bool useRandomIntervals = false,
                                                   RandomSource randomSource = {});

// The library's current time: the event loop's wall clock (the system clock when the thread has no loop),
// with its sub-second part.
platform::Date gNow();

} // namespace chronel
