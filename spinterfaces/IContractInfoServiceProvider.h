// Role 64: contract information. The registry sets itself as the consumer when the provider registers the
// role. RequestContractDetails reads the list's specifier, adds every matching contract (made with the
// consumer's NewContract) and ends with LoadComplete on the consumer, at once or later.
#pragma once
#include "platform/Object.h"

#include <cstdint>
#include <memory>

namespace korvanesp {

class IContract;
class IContractInfoServiceConsumer;
class IContracts;

class IContractInfoServiceProvider : public virtual platform::Object {
public:
    virtual void ContractInfoServiceConsumer(const std::shared_ptr<IContractInfoServiceConsumer>& value) = 0;
    virtual void RequestContractDetails(const std::shared_ptr<IContracts>& pContracts) = 0;
    virtual void StoreContractDetails(const std::shared_ptr<IContract>& pContract) = 0;
    virtual bool Supports(int32_t capabilities) = 0;
};

} // namespace korvanesp
