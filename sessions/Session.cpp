#include "sessions/Session.h"

#include "platform/Error.h"
#include "platform/ScopeGuard.h"
#include "sessions/BarTimeArithmetic.h"

#include <cmath>

namespace periodix {

Session::Session(platform::Passkey<SessionBuilder>) {}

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
    stopFollowing();
    currentTime_ = timestamp;
    // One push per data value: most change nothing but the time.
    if (!isQuiet(timestamp)) crossBoundary(timestamp);
}

void Session::crossBoundary(Date timestamp) {
    auto self = shared_from_this(); // a handler may let the session go
    // Both tests look at the window as it stood on entry.
    const bool ended = timestamp >= currentEnd_;
    const bool moves = ended || timestamp < lastWindowTime_;
    // Worked out before anything is announced: a window beyond the valid dates fails the push unchanged.
    const bartime::Window next = moves ? bartime::SessionTimes(timestamp, sessionStart_, sessionEnd_)
                                       : bartime::Window{currentStart_, currentEnd_};
    auto moveWindow = [&]() noexcept {
        if (!moves) return;
        lastWindowTime_ = timestamp;
        currentStart_ = next.start;
        currentEnd_ = next.end;
        findNextBoundary();
    };
    if (ended) {
        // sessionEnded's handlers still see the window that ends; should one throw, the window moves
        // all the same, so that the next push does not announce the same end again.
        sessionStartedRaised_ = false;
        findNextBoundary();
        platform::ScopeGuard finish(moveWindow);
        SessionEvent ev{self};
        sessionEnded(ev);
    } else {
        moveWindow();
    }
    if (timestamp >= currentStart_ && !sessionStartedRaised_) {
        sessionStartedRaised_ = true;
        findNextBoundary();
        SessionEvent ev{self};
        SessionStarted(ev);
    }
}

} // namespace periodix
