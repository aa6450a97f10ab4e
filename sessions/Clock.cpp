#include "sessions/Clock.h"

#include "platform/Error.h"
#include "velmora/UtilityGlobals.h"

namespace periodix {

platform::Date Clock::timestamp() const {
    if (!simulated_) return velmora::getTimestamp();
    if (paused_) return baseTime_;
    const platform::Date t = baseTime_ + (velmora::getTimestamp() - realBase_) * static_cast<double>(rate_);
    // Valid dates run from 1 January 100 to 31 December 9999.
    if (!(t >= -657434.0 && t < 2958466.0))
        platform::raiseRuntimeError(platform::vberr::Overflow, "Periodix25.Clock:timestamp");
    return t;
}

void Clock::resumeTime() {
    baseTime_ = timestamp();
    realBase_ = velmora::getTimestamp();
    paused_ = false;
}

void Clock::setTime(platform::Date timestamp) {
    baseTime_ = timestamp;
    realBase_ = velmora::getTimestamp();
}

} // namespace periodix
