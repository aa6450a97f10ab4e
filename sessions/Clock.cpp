#include "sessions/Clock.h"

#include "platform/Calendar.h"
#include "platform/Error.h"
#include "velmora/UtilityGlobals.h"

namespace periodix {

platform::Date Clock::timestamp() const {
    if (!simulated_) return velmora::getTimestamp();
    if (paused_) return baseTime_;
    const platform::Date t = baseTime_ + (velmora::getTimestamp() - realBase_) * static_cast<double>(rate_);
    if (!platform::calendar::isValidDateValue(t))
        platform::raiseRuntimeError(platform::vberr::Overflow, "Periodix25.Clock:timestamp");
    return t;
}

void Clock::resumeTime(platform::LibraryKey) {
    baseTime_ = timestamp();
    realBase_ = velmora::getTimestamp();
    paused_ = false;
}

void Clock::setTime(platform::LibraryKey, platform::Date timestamp) {
    baseTime_ = timestamp;
    realBase_ = velmora::getTimestamp();
}

} // namespace periodix
