// The record of every Notification event of the library: who raises it, an ApiNotifyCodes value (or a
// provider's code where the raiser passes one through) and a text.
#pragma once
#include "platform/Object.h"
#include "platform/Variant.h"

#include <cstdint>
#include <memory>

namespace korvane {

struct NotificationEvent {
    std::shared_ptr<platform::Object> source;
    int32_t eventCode = 0;
    platform::Variant eventMessage;
};

} // namespace korvane
