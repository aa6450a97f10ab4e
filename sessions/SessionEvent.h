// The record passed (by reference) with a Session's SessionStarted and sessionEnded events.
#pragma once
#include <memory>

namespace periodix {

class Session;

struct SessionEvent {
    std::shared_ptr<Session> source;
};

} // namespace periodix
