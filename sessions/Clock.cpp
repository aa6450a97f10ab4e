/*
 * Derives a simulated time from a base time plus the real time elapsed since, scaled by the rate,
 * or passes the real clock through while not simulating. Setting or resuming the time renews the
 * base that later reads start from.
 */
#include "sessions/Clock.h"

#include "platform/Calendar.h"
#include "platform/Error.h"
#include "velmora/UtilityGlobals.h"

namespace periodix {

void Clock::Rate(float value) {
    if (value != 0 && !realBaseTaken_) {
        realBase_ = velmora::getTimestamp();
        realBaseTaken_ = true;
    }
    rate_ = value;
}

platform::Date Clock::timestamp() const {
    if (!simulated_) return velmora::getTimestamp();
    if (paused_) return baseTime_;
    // Not taken: the rate has been 0 since the time was set, and nothing has elapsed on the line.
    const double elapsed = realBaseTaken_ ? (velmora::getTimestamp() - realBase_) * static_cast<double>(rate_) : 0.0;
    // Dates count in days: base noon, rate 60 and one real second elapsed give 12:01.
    const platform::Date t = baseTime_ + elapsed;
    if (!platform::calendar::isValidDateValue(t))
        platform::raiseRuntimeError(platform::vberr::Overflow, "Periodix25.Clock:timestamp");
    return t;
}

void Clock::resumeTime(platform::LibraryKey) {
    // Read before paused_ clears, so the pause itself adds no time.
    baseTime_ = timestamp();
    realBase_ = velmora::getTimestamp();
    realBaseTaken_ = true;
    paused_ = false;
}

void Clock::setTime(platform::LibraryKey, platform::Date timestamp) {
    baseTime_ = timestamp;
    realBaseTaken_ = rate_ != 0;
    if (realBaseTaken_) realBase_ = velmora::getTimestamp();
}

} // namespace periodix
