#include "sessions/SessionBuilder.h"

#include "platform/Error.h"

#include <cmath>
#include <string>

namespace periodix {

namespace {

constexpr auto kInvalidState = static_cast<int32_t>(0x80040403u);

std::string source(const char* procedure) {
    return std::string("Periodix25.SessionBuilder:") + procedure;
}

void checkFinite(Date value, const char* procedure) {
    if (!std::isfinite(value)) platform::raiseRuntimeError(platform::vberr::Overflow, source(procedure));
}

} // namespace

SessionBuilder::SessionBuilder(Token) : session_(std::make_shared<periodix::Session>(periodix::Session::Token{})) {}

std::shared_ptr<SessionBuilder> createSessionBuilder() {
    return std::make_shared<SessionBuilder>(SessionBuilder::Token{});
}

void SessionBuilder::checkNotLinkable(const char* procedure) const {
    if (session_->isLinkable())
        throw platform::Error(
            kInvalidState, source(procedure),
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

void SessionBuilder::setSessionCurrentTime(Date timestamp) {
    checkNotLinkable("setSessionCurrentTime");
    // Handlers of the sessions' events may let this builder go.
    auto self = shared_from_this();
    session_->setSessionCurrentTime(timestamp);
    // A handler may link or unlink sessions while we push: the list walks the links present now, and a
    // push allocates nothing (one happens per data value).
    linkedSessions_.notify([timestamp](periodix::Session& s) { s.setSessionCurrentTime(timestamp); });
    latestTime_ = timestamp;
}

void SessionBuilder::linkSession(const std::shared_ptr<periodix::Session>& objectToLink) {
    if (!objectToLink) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, source("linkSession"));
    if (!objectToLink->isLinkable())
        throw platform::Error(kInvalidState, source("linkSession"), "Target session not linkable");
    objectToLink->sessionStartTime(session_->sessionStartTime());
    objectToLink->sessionEndTime(session_->sessionEndTime());
    auto self = shared_from_this();
    objectToLink->setSessionCurrentTime(latestTime_);
    linkedSessions_.add(objectToLink);
}

void SessionBuilder::setLinkable() {
    session_->isLinkable(true);
}

void SessionBuilder::unlinkSession(const std::shared_ptr<periodix::Session>& objectToUnlink) {
    linkedSessions_.remove(objectToUnlink);
}

} // namespace periodix
