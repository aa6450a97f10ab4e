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
    virtual std::string CurrencyCode() = 0;
    virtual void Exchange(const std::string& value) = 0;
    virtual std::string Exchange() = 0;
    virtual void Expiry(const std::string& value) = 0;
    virtual std::string Expiry() = 0;
    virtual std::string Key() = 0;
    virtual void LocalSymbol(const std::string& value) = 0;
    virtual std::string LocalSymbol() = 0;
    virtual void Locked(bool value) = 0;
    virtual bool Locked() = 0;
    virtual void Right(OptionRights value) = 0;
    virtual OptionRights Right() = 0;
    virtual void SecType(SecurityTypes value) = 0;
    virtual SecurityTypes SecType() = 0;
    virtual void Strike(double value) = 0;
    virtual double Strike() = 0;
    virtual void Symbol(const std::string& value) = 0;
    virtual std::string Symbol() = 0;
    virtual std::shared_ptr<IContractSpecifier> Clone() = 0;
    virtual bool Equals(const std::shared_ptr<IContractSpecifier>& pContractSpecifier) = 0;
    // Same symbol and security type.
    virtual bool FuzzyEquals(const std::shared_ptr<IContractSpecifier>& pContractSpecifier) = 0;
    virtual std::string ToString() = 0;
};

} // namespace korvanesp
