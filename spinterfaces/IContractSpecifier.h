// A contract specifier as providers fill and read it. Only the library's ContractSpecifier implements it:
// Equals, FuzzyEquals and the ComboLegs write refuse objects of any other making with a type mismatch.
// The text setters store upper-cased values (Expiry excepted); no setter checks the lock.
#pragma once
#include "platform/Object.h"
#include "spinterfaces/ContractEnums.h"

#include <memory>
#include <string>

namespace korvanesp {

class IComboLegs;

class IContractSpecifier : public virtual platform::Object {
public:
    virtual void ComboLegs(const std::shared_ptr<IComboLegs>& value) = 0;
    // Makes the collection on first use.
    virtual std::shared_ptr<IComboLegs> ComboLegs() = 0;
    virtual void CurrencyCode(const std::string& value) = 0;
    virtual std::string CurrencyCode() const = 0;
    virtual void Exchange(const std::string& value) = 0;
    virtual std::string Exchange() const = 0;
    virtual void Expiry(const std::string& value) = 0;
    virtual std::string Expiry() const = 0;
    virtual std::string Key() const = 0;
    virtual void LocalSymbol(const std::string& value) = 0;
    virtual std::string LocalSymbol() const = 0;
    virtual void Locked(bool value) = 0;
    virtual bool Locked() const = 0;
    virtual void Right(OptionRights value) = 0;
    virtual OptionRights Right() const = 0;
    virtual void SecType(SecurityTypes value) = 0;
    virtual SecurityTypes SecType() const = 0;
    virtual void Strike(double value) = 0;
    virtual double Strike() const = 0;
    virtual void Symbol(const std::string& value) = 0;
    virtual std::string Symbol() const = 0;
    virtual std::shared_ptr<IContractSpecifier> Clone() const = 0;
    virtual bool Equals(const std::shared_ptr<IContractSpecifier>& pContractSpecifier) const = 0;
    // Same symbol and security type.
    virtual bool FuzzyEquals(const std::shared_ptr<IContractSpecifier>& pContractSpecifier) const = 0;
    virtual std::string ToString() const = 0;
};

} // namespace korvanesp
