// A contract list as contract-information providers fill it. AddContract appends a contract of the
// library's own making under its specifier's key (a key already present is refused); ServiceProviderCantHandle
// tells the list's clients to try later. An index is a position counted from 1 or a key.
#pragma once
#include "platform/Object.h"
#include "platform/Variant.h"

#include <cstdint>
#include <memory>
#include <string>

namespace korvanesp {

class IContract;
class IContractSpecifier;

class IContracts : public virtual platform::Object {
public:
    virtual void ContractSpecifier(const std::shared_ptr<IContractSpecifier>& value) = 0;
    virtual std::shared_ptr<IContractSpecifier> ContractSpecifier() const = 0;
    virtual int32_t Count() const = 0;
    virtual void AddContract(const std::shared_ptr<IContract>& pContract) = 0;
    virtual std::shared_ptr<IContract> Item(const platform::Variant& index) const = 0;
    virtual void Remove(const platform::Variant& index) = 0;
    virtual void ServiceProviderCantHandle(const std::string& reason, const std::string& serviceProviderName) = 0;
};

} // namespace korvanesp
