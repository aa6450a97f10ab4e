// The library's side of the handshake, handed to a provider in Link. A provider passes its handle as the
// last argument of its error calls; the library checks it against the provider the consumer was made for.
// Errors raised here (a refused role, a client's handler) reach the provider's call.
#pragma once
#include "platform/Object.h"
#include "platform/Variant.h"

#include <cstdint>
#include <memory>
#include <string>

namespace korvanesp {

class IContract;
class IContracts;
class IContractSpecifier;
class IExecution;

class ICommonServiceConsumer : public virtual platform::Object {
public:
    // An unexpected error the provider cannot recover from: the library reports it and then terminates and
    // removes every provider.
    virtual void FatalServiceProviderError(int32_t errorCode, const std::string& source,
                                           const std::string& errorMessage, int32_t spHandle) = 0;
    virtual std::shared_ptr<IContract> NewContract() = 0;
    virtual std::shared_ptr<IContracts> NewContracts() = 0;
    virtual std::shared_ptr<IContractSpecifier> NewContractSpecifier() = 0;
    virtual std::shared_ptr<IExecution> NewExecution() = 0;
    // A log or trace value: valueType 1 log, 2 trace, 3 debug, or a provider's own number above them.
    virtual void NotifyListeners(const platform::Variant& value, int32_t valueType,
                                 const std::shared_ptr<platform::Object>& source) = 0;
    // Declares one role (ServiceProviderRoles).
    virtual void RegisterServiceProvider(int32_t handle, int32_t spType) = 0;
    // A recoverable error: the library stores it and notifies its clients.
    virtual void ServiceProviderError(int32_t errorCode, const std::string& errorMessage, int32_t spHandle) = 0;
};

} // namespace korvanesp
