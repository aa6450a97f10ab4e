// The handshake every provider object implements. The registry calls, in this order: Name (write, only for
// a name the client gave), Name (read), Link, LogLevel; Terminate once, at removal. Inside Link the
// provider keeps its consumer and handle and registers every role it plays. Everything runs on the
// user-interface thread.
#pragma once
#include "platform/Object.h"
#include "spinterfaces/ProviderRecords.h"
#include "spinterfaces/ServiceProviderRoles.h"

#include <cstdint>
#include <memory>
#include <string>

namespace korvanesp {

class ICommonServiceConsumer;

class ICommonServiceProvider : public virtual platform::Object {
public:
    virtual void Name(const std::string& value) = 0;
    // A provider keeps a default name of its own for when none is set.
    virtual std::string Name() const = 0;
    virtual ServiceProviderDetails Details() const = 0;
    virtual void LogLevel(LogLevels value) = 0;
    // The consumer is the provider's own: calls through it speak for this provider only.
    virtual void Link(const std::shared_ptr<ICommonServiceConsumer>& commonServiceConsumer, int32_t handle) = 0;
    // Stop all work, release connections and drop the consumer; no call follows.
    virtual void Terminate() = 0;
};

} // namespace korvanesp
