#include "sessions/SessionBuilder.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "sessions/BarTimeArithmetic.h"

#include <cmath>
#include <string>

namespace periodix {

namespace {

std::string source(const char* procedure) {
    return platform::errorSource("Periodix25", "SessionBuilder", procedure, ":");
}

void checkFinite(Date value, const char* procedure) {
    if (!std::isfinite(value)) platform::raiseRuntimeError(platform::vberr::Overflow, source(procedure));
}

} // namespace

SessionBuilder::SessionBuilder(platform::Passkey<SessionBuilder>)
    : session_(std::make_shared<periodix::Session>(platform::Passkey<SessionBuilder>{})) {}

SessionBuilder::~SessionBuilder() {
    stopBeingFollowed();
}

std::shared_ptr<SessionBuilder> createSessionBuilder() {
    return std::make_shared<SessionBuilder>(SessionBuilder::key());
}

void SessionBuilder::checkNotLinkable(const char* procedure) const {
    if (session_->isLinkable())
        throw platform::Error(
            platform::errors::InvalidState, source(procedure),
            "Session has been made linkable, so no further modification is allowed via this SessionBuilder");
}

void SessionBuilder::sessionStartTime(Date value) {
    checkNotLinkable("sessionStartTime");
    checkFinite(value, "sessionStartTime");
    session_->sessionStartTime(value);
}

void SessionBuilder::sessionEndTime(Date value) {
    checkNotLinkable("sessionEndTime");
    checkFinite(value, "sessionEndTime");
    session_->sessionEndTime(value);
}

void SessionBuilder::stopBeingFollowed() noexcept {
    if (session_->follows(&latestTime_)) session_->stopFollowing();
    for (const auto& link : links_)
        if (link->follows(&latestTime_)) link->stopFollowing();
}

void SessionBuilder::pushQuietlyToAll(Date timestamp) noexcept {
    latestTime_ = timestamp;
    if (!session_->follows(&latestTime_)) session_->follow(&latestTime_);
    for (const auto& link : links_)
        if (!link->follows(&latestTime_)) link->follow(&latestTime_);
    // Taken once they all follow: a session that starts following here leaves any builder it followed.
    quietAt_ = Session::quietChanges();
}

void SessionBuilder::findQuietTimes() noexcept {
    // A locked builder refuses every push; a session whose times are not ordered numbers is never quiet.
    Date from = session_->quietFrom();
    Date until = session_->quietUntil();
    bool known = !session_->isLinkable() && from == from && until == until;
    for (const auto& link : links_) {
        const Date linkFrom = link->quietFrom();
        const Date linkUntil = link->quietUntil();
        known = known && linkFrom == linkFrom && linkUntil == linkUntil;
        if (linkFrom > from) from = linkFrom;
        if (linkUntil < until) until = linkUntil;
    }
    if (!known) {
        from = 1;
        until = 0;
    }
    quietFrom_ = from;
    quietUntil_ = until;
}

void SessionBuilder::pushAsked(Date timestamp) {
    if (quietAt_ != Session::quietChanges()) {
        findQuietTimes();
        if (timestamp >= quietFrom_ && timestamp < quietUntil_) {
            pushQuietlyToAll(timestamp);
            return;
        }
        forgetQuietTimes();
    }
    if (!session_->isLinkable() && pushQuietly(timestamp)) {
        latestTime_ = timestamp;
        return;
    }
    pushLoudly(timestamp);
}

void SessionBuilder::pushLoudly(Date timestamp) {
    checkNotLinkable("setSessionCurrentTime");
    // A session not yet reached keeps the time it has until its turn.
    stopBeingFollowed();
    // Committed before any event: a handler that throws stops the push, and a session linked afterwards
    // still starts from the latest time. A time that is not a valid date is refused below and kept from.
    if (bartime::isValidDate(timestamp)) latestTime_ = timestamp;
    // Handlers of the sessions' events may let this builder go.
    auto self = shared_from_this();
    session_->setSessionCurrentTime(timestamp);
    // A handler may link or unlink sessions while we push: the list walks the links present now, and a
    // push allocates nothing.
    linkedSessions_.notify([timestamp](periodix::Session& s) { s.setSessionCurrentTime(timestamp); });
}

void SessionBuilder::linkSession(const std::shared_ptr<periodix::Session>& objectToLink) {
    if (!objectToLink) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, source("linkSession"));
    if (!objectToLink->isLinkable())
        throw platform::Error(platform::errors::InvalidState, source("linkSession"), "Target session not linkable");
    objectToLink->sessionStartTime(session_->sessionStartTime());
    objectToLink->sessionEndTime(session_->sessionEndTime());
    // Linked before the push, whose handlers may throw: the link is made either way.
    linkedSessions_.add(objectToLink);
    links_.push_back(objectToLink);
    forgetQuietTimes();
    auto self = shared_from_this();
    objectToLink->setSessionCurrentTime(latestTime_);
}

void SessionBuilder::setLinkable() {
    session_->isLinkable(true);
    forgetQuietTimes();
}

void SessionBuilder::unlinkSession(const std::shared_ptr<periodix::Session>& objectToUnlink) {
    if (objectToUnlink && objectToUnlink->follows(&latestTime_)) objectToUnlink->stopFollowing();
    linkedSessions_.remove(objectToUnlink);
    std::erase(links_, objectToUnlink);
    forgetQuietTimes();
}

} // namespace periodix
