// One trading day's timetable (a session start and end time of day) following a current time that its
// owner pushes in. It knows the session window holding the current time, answers bar-time questions
// with its own times, and raises SessionStarted and sessionEnded synchronously, inside the push, as the
// current time crosses window boundaries. Its state is committed before each event is raised, so a
// handler that throws (the exception reaches the pusher) leaves no event to be announced again. Made and driven only by
// a SessionBuilder; lives while anything references it. One thread.
#pragma once
#include "platform/Date.h"
#include "platform/Event.h"
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "sessions/SessionEvent.h"
#include "velmora/TimePeriodUnits.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace periodix {

using platform::Date;

class SessionBuilder;

class Session : public platform::Object, public std::enable_shared_from_this<Session> {
public:
    Date currentSessionEndTime() const { return currentEnd_; }
    Date currentSessionStartTime() const { return currentStart_; }
    Date sessionEndTime() const { return sessionEnd_; }
    Date sessionStartTime() const { return sessionStart_; }
    Date BarEndTime(Date timestamp, int32_t barLength, velmora::TimePeriodUnits units) const;
    Date BarStartTime(Date timestamp, int32_t barLength, velmora::TimePeriodUnits units) const;
    // Whether timestamp lies in the current window (start inclusive, end exclusive).
    bool isTimeInSession(Date timestamp) const;
    // Without the unit checks of the global functions: a unit without a bar length raises 11.
    int32_t NumberOfBarsInSession(int32_t barLength, velmora::TimePeriodUnits units) const;
    Date OffsetBarStartTime(Date timestamp, int32_t barLength, velmora::TimePeriodUnits units, int32_t offset) const;
    // The window for timestamp (with the weekend rule), independent of the current window.
    void SessionTimes(Date timestamp, Date& sessionStartTime, Date& sessionEndTime) const;
    bool isLinkable() const { return linkable_; }
    // The last current time pushed in; 0 before any.
    Date sessionCurrentTime() const { return follows_ ? *follows_ : currentTime_; }

    platform::Event<SessionEvent&> SessionStarted;
    platform::Event<SessionEvent&> sessionEnded;

    // Made only by a SessionBuilder.
    explicit Session(platform::Passkey<SessionBuilder>);

private:
    friend class SessionBuilder;
    // library-only: the builder's side; the times are finite (the builder checks them).
    void sessionStartTime(Date value);
    void sessionEndTime(Date value);
    void isLinkable(bool value) { linkable_ = value; }
    void setSessionCurrentTime(Date timestamp);
    // Stores timestamp when that is all a push of it would do; says whether it did.
    bool storeIfQuiet(Date timestamp) {
        if (!isQuiet(timestamp)) return false;
        stopFollowing();
        currentTime_ = timestamp;
        return true;
    }

    // Whether a push of timestamp can change anything but the current time: below the next boundary and
    // not behind the last recompute, a push only stores the time.
    bool isQuiet(Date timestamp) const { return timestamp >= lastWindowTime_ && timestamp < nextBoundary_; }
    // The times from which and until which a push is quiet (isQuiet), for a builder that asks once for all
    // its sessions; they hold while quietChanges stays.
    Date quietFrom() const noexcept { return lastWindowTime_; }
    Date quietUntil() const noexcept { return nextBoundary_; }
    // From a push of *latest that a builder found quiet for this session on, its current time is *latest,
    // the builder's latest time, which the builder's later quiet pushes move: then they need not reach the
    // session at all. Any other push, and the builder's letting go of the session, ends that.
    void follow(const Date* latest) noexcept {
        follows_ = latest;
        changed();
    }
    bool follows(const Date* latest) const noexcept { return follows_ == latest; }
    void stopFollowing() noexcept {
        if (!follows_) return;
        currentTime_ = *follows_;
        follows_ = nullptr;
        changed();
    }
    // Moves on whenever any session's quiet times change, or a session starts or stops following a
    // builder, on any thread: a builder's own answer for all its sessions holds while it stays.
    static uint64_t quietChanges() noexcept { return changes_.load(std::memory_order_relaxed); }
    static void changed() noexcept { changes_.fetch_add(1, std::memory_order_relaxed); }
    // The next time at which a push changes state: the window's end once its start is announced (or when
    // there is no window yet), else its start. Every change of the quiet times ends here, before anything
    // outside the session runs.
    void findNextBoundary() noexcept {
        nextBoundary_ = sessionStartedRaised_ || currentEnd_ <= currentStart_ ? currentEnd_ : currentStart_;
        changed();
    }
    void crossBoundary(Date timestamp);

    Date currentTime_ = 0; // while the session follows no builder
    const Date* follows_ = nullptr;
    Date sessionStart_ = 0;
    Date sessionEnd_ = 0;
    Date currentStart_ = 0;
    Date currentEnd_ = 0;
    Date lastWindowTime_ = 0;
    Date nextBoundary_ = 0;
    bool sessionStartedRaised_ = false;
    bool linkable_ = false;
    static std::atomic<uint64_t> changes_;
};

inline std::atomic<uint64_t> Session::changes_{0};

} // namespace periodix
