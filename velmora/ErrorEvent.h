// An error reported to a listener or through an event rather than raised to a caller.
#pragma once
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>

namespace velmora {

struct ErrorEvent {
    std::shared_ptr<platform::Object> source;
    int32_t errorCode = 0;
    std::string errorMessage;
};

} // namespace velmora
