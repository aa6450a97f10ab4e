// The only way to make and drive a Session: it sets the session's times and pushes current times into
// it and into every session linked to it. A dependent study's session is made linkable on its own
// builder (which locks that builder) and is then fed by the source's builder through linkSession. The
// builder holds its session and the linked sessions; one thread.
#pragma once
#include "platform/Date.h"
#include "platform/ListenerList.h"
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "sessions/Session.h"

#include <memory>
#include <vector>

namespace periodix {

class SessionBuilder : public platform::Object, public std::enable_shared_from_this<SessionBuilder> {
public:
    std::shared_ptr<periodix::Session> Session() const { return session_; }
    // Store the time of day of value; no recompute, no events, nothing reaches linked sessions. Raise
    // 0x80040403 once setLinkable was called, and 6 for a value that is not a finite date.
    void sessionStartTime(Date value);
    void sessionEndTime(Date value);
    // Pushes timestamp into the session, then into each linked session in the order of linking (twice
    // for a session linked twice). Raises 0x80040403 once setLinkable was called.
    void setSessionCurrentTime(Date timestamp) {
        // One push per data value, and nearly all of them cross no session boundary: then no event is
        // raised and nothing can let this builder go (a time that quiet is a valid date), the sessions are
        // asked once, all together, while none of their quiet times has moved, and each follows the latest
        // time, which is all that changes.
        if (timestamp >= quietFrom_ && timestamp < quietUntil_ && quietAt_ == Session::quietChanges()) [[likely]] {
            latestTime_ = timestamp;
            return;
        }
        pushAsked(timestamp);
    }
    // Copies this builder's session times into a linkable session, pushes the latest time into it and
    // feeds it from now on. Raises 0x80040403 "Target session not linkable" for any other session.
    void linkSession(const std::shared_ptr<periodix::Session>& objectToLink);
    // Makes this builder's session linkable and locks this builder for good.
    void setLinkable();
    // Stops feeding objectToUnlink (every link to it); nothing happens when it is not linked.
    void unlinkSession(const std::shared_ptr<periodix::Session>& objectToUnlink);

private:
    static platform::Passkey<SessionBuilder> key() { return {}; }
    friend std::shared_ptr<SessionBuilder> createSessionBuilder();

public:
    explicit SessionBuilder(platform::Passkey<SessionBuilder>);
    // The sessions that follow the latest time keep it.
    ~SessionBuilder() override;

private:
    void checkNotLinkable(const char* procedure) const;

    // Stores timestamp in the sessions while a push of it would change nothing else in them; says
    // whether that held for every one.
    bool pushQuietly(Date timestamp) {
        if (!session_->storeIfQuiet(timestamp)) return false;
        for (const auto& link : links_)
            if (!link->storeIfQuiet(timestamp)) return false;
        return true;
    }
    // The push that may cross a boundary, raise events or be refused.
    void pushLoudly(Date timestamp);
    // The push when the times all the sessions are quiet between are not known to take it: they are
    // worked out again if they may have moved, and otherwise each session is asked in turn. A session
    // stored on the way before one that is not quiet sees the same time again, which changes nothing for
    // it.
    [[gnu::noinline]] void pushAsked(Date timestamp);
    // A push quiet for every session: each follows the latest time from now on.
    void pushQuietlyToAll(Date timestamp) noexcept;
    // The sessions that follow the latest time take it as their own again.
    void stopBeingFollowed() noexcept;
    // Works out the times between which a push is quiet for every session, as they stand now.
    void findQuietTimes() noexcept;
    void forgetQuietTimes() noexcept { quietAt_ = ~uint64_t{0}; }

    std::shared_ptr<periodix::Session> session_;
    platform::ListenerList<periodix::Session> linkedSessions_;
    // The same links, for the push that raises nothing and so needs none of the list's guards.
    std::vector<std::shared_ptr<periodix::Session>> links_;
    // The current time of the sessions that follow it.
    Date latestTime_ = 0;
    // Between these a push is quiet for the session and every link, all of which follow latestTime_,
    // while Session::quietChanges is quietAt_ and the links stay; quietFrom_ above quietUntil_ when no push
    // is known to be.
    Date quietFrom_ = 1;
    Date quietUntil_ = 0;
    uint64_t quietAt_ = ~uint64_t{0};
};

std::shared_ptr<SessionBuilder> createSessionBuilder();

} // namespace periodix
