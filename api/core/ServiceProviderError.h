// A recoverable error that a provider reported: its code and text, the name the provider registered
// under, and when the library recorded it. Made by the library, read by clients; never changes.
#pragma once
#include "platform/Date.h"
#include "platform/Object.h"

#include <cstdint>
#include <string>

namespace korvane {

class ServiceProviderError : public platform::Object {
public:
    ServiceProviderError(int32_t errorCode, std::string message, std::string serviceProviderName,
                         platform::Date timestamp)
        : errorCode_(errorCode), message_(std::move(message)), serviceProviderName_(std::move(serviceProviderName)),
          timestamp_(timestamp) {}

    int32_t errorCode() const { return errorCode_; }
    const std::string& message() const { return message_; }
    // Empty when the provider gave no handle.
    const std::string& serviceProviderName() const { return serviceProviderName_; }
    platform::Date timestamp() const { return timestamp_; }

private:
    int32_t errorCode_;
    std::string message_;
    std::string serviceProviderName_;
    platform::Date timestamp_;
};

} // namespace korvane
