/*
 * Last stop for errors met while a provider is failing: what the consumer throws on hearing a
 * fatal error is logged rather than passed on, so failMade still goes on to stop and leave.
 */
#include "spinterfaces/ServiceProviderBase.h"

#include "platform/Log.h"
#include "spinterfaces/ICommonServiceConsumer.h"

namespace korvanesp {

void reportFatal(const std::shared_ptr<ICommonServiceConsumer>& consumer, int32_t number, const std::string& source,
                 const std::string& description, int32_t handle) {
    if (!consumer) return;
    try {
        consumer->FatalServiceProviderError(number, source, description, handle);
    } catch (const std::exception& e) {
        logStopError(source, e);
    }
}

void logStopError(const std::string& source, const std::exception& e) {
    platform::log(platform::LogLevel::Error, source, e.what());
}

} // namespace korvanesp
