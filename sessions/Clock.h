// The current time, read either from the real clock or from a simulated time line that was set from
// outside and runs on at Rate seconds per real second (Rate 0: it stands at the last time set). Owned by
// one object (a Session, a ticker) and used on that object's thread. The real time comes from
// velmora::getTimestamp, so on a test's virtual clock the simulated line follows that clock.
//
// At Rate 0 the simulated line does not move between the times set, so setting one reads no real clock: a
// replay at full speed sets the time on every tick, and a read of the system's local time per tick would
// cost more than the tick. The real time is taken when it comes to matter, when the rate leaves 0; the line
// then runs on from the last time set.
#pragma once
#include "platform/Date.h"
#include "platform/Passkey.h"

namespace periodix {

class Clock {
public:
    float Rate() const { return rate_; }
    // Applies to the whole span since the last setTime or resumeTime, so it rescales time already
    // elapsed since then.
    void Rate(float value);
    // A time outside the valid dates raises 6 "Overflow".
    platform::Date timestamp() const;

    // library-only
    void pauseTime(platform::LibraryKey) { paused_ = true; }
    void resumeTime(platform::LibraryKey);
    void setTime(platform::LibraryKey, platform::Date timestamp);
    void simulateTime(platform::LibraryKey, bool value) { simulated_ = value; }

private:
    bool simulated_ = false;
    bool paused_ = false;
    platform::Date baseTime_ = 0;
    platform::Date realBase_ = 0;
    bool realBaseTaken_ = true; // false: set at Rate 0, realBase_ not read
    float rate_ = 0;
};

} // namespace periodix
