#include "sessions/Session.h"

#include "platform/Error.h"
#include "sessions/BarTimeArithmetic.h"

#include <cmath>

namespace periodix {

Session::Session(Token) {
    // Rate 0: the clock always reads the last time pushed in.
    clock_.simulateTime(true);
}

Date Session::BarEndTime(Date timestamp, int32_t barLength, velmora::TimePeriodUnits units) const {
    return bartime::BarEndTime(timestamp, barLength, units, sessionStart_, sessionEnd_);
}

Date Session::BarStartTime(Date timestamp, int32_t barLength, velmora::TimePeriodUnits units) const {
    return bartime::BarStartTime(timestamp, barLength, units, sessionStart_);
}

bool Session::isTimeInSession(Date timestamp) const {
    return currentStart_ <= timestamp && timestamp < currentEnd_;
}

int32_t Session::NumberOfBarsInSession(int32_t barLength, velmora::TimePeriodUnits units) const {
    return bartime::NumberOfBarsInSession(barLength, units, sessionStart_, sessionEnd_);
}

Date Session::OffsetBarStartTime(Date timestamp, int32_t barLength, velmora::TimePeriodUnits units,
                                 int32_t offset) const {
    return bartime::OffsetBarStartTime(timestamp, barLength, units, offset, sessionStart_, sessionEnd_);
}

void Session::SessionTimes(Date timestamp, Date& sessionStartTime, Date& sessionEndTime) const {
    const bartime::Window w = bartime::SessionTimes(timestamp, sessionStart_, sessionEnd_);
    sessionStartTime = w.start;
    sessionEndTime = w.end;
}

void Session::sessionStartTime(Date value) {
    sessionStart_ = bartime::timeOfDay(value, "sessionStartTime");
}

void Session::sessionEndTime(Date value) {
    sessionEnd_ = bartime::timeOfDay(value, "sessionEndTime");
}

void Session::setSessionCurrentTime(Date timestamp) {
    if (!bartime::isValidDate(timestamp))
        platform::raiseRuntimeError(platform::vberr::Overflow, "Periodix25.Session:setSessionCurrentTime");
    auto self = shared_from_this();
    clock_.setTime(timestamp);
    // Both tests look at the window as it stood on entry.
    const bool ended = timestamp >= currentEnd_;
    const bool movedBack = timestamp < lastWindowTime_;
    if (ended) {
        SessionEvent ev{self};
        sessionEnded(ev);
        sessionStartedRaised_ = false;
    }
    if (ended || movedBack) {
        lastWindowTime_ = timestamp;
        const bartime::Window w = bartime::SessionTimes(timestamp, sessionStart_, sessionEnd_);
        currentStart_ = w.start;
        currentEnd_ = w.end;
    }
    if (timestamp >= currentStart_ && !sessionStartedRaised_) {
        SessionEvent ev{self};
        SessionStarted(ev);
        sessionStartedRaised_ = true;
    }
}

} // namespace periodix
