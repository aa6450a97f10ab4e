// A contract as providers fill and read it. Only the library's Contract implements it; the Specifier
// write refuses a specifier of any other making with a type mismatch. The MinimumTick write derives the
// number of decimals and the price format; the session-time writes keep the time of day only.
#pragma once
#include "platform/Date.h"
#include "platform/Object.h"
#include "spinterfaces/ProviderRecords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvanesp {

class IContractSpecifier;

class IContract : public virtual platform::Object {
public:
    virtual int32_t ContractID() const = 0;
    virtual void ContractID(int32_t value) = 0;
    virtual int32_t DaysBeforeExpiryToSwitch() const = 0;
    virtual void DaysBeforeExpiryToSwitch(int32_t value) = 0;
    virtual std::string Description() const = 0;
    virtual void Description(const std::string& value) = 0;
    virtual platform::Date ExpiryDate() const = 0;
    virtual void ExpiryDate(platform::Date value) = 0;
    virtual std::string Key() const = 0;
    virtual std::string MarketName() const = 0;
    virtual void MarketName(const std::string& value) = 0;
    virtual double MinimumTick() const = 0;
    virtual void MinimumTick(double value) = 0;
    virtual int32_t Multiplier() const = 0;
    virtual void Multiplier(int32_t value) = 0;
    virtual int32_t NumberOfDecimals() const = 0;
    // The contract's symbol at that provider; the specifier's local symbol when it has none of its own.
    virtual std::string ProviderID(const std::string& providerKey) const = 0;
    virtual void ProviderIDs(const std::vector<ProviderIdentifier>& value) = 0;
    virtual platform::Date SessionEndTime() const = 0;
    virtual void SessionEndTime(platform::Date value) = 0;
    virtual platform::Date SessionStartTime() const = 0;
    virtual void SessionStartTime(platform::Date value) = 0;
    virtual std::shared_ptr<IContractSpecifier> Specifier() const = 0;
    virtual void Specifier(const std::shared_ptr<IContractSpecifier>& value) = 0;
    virtual std::string TradingClass() const = 0;
    virtual void TradingClass(const std::string& value) = 0;
    virtual std::vector<std::string> ValidExchanges() const = 0;
    virtual void ValidExchanges(const std::vector<std::string>& value) = 0;
    virtual std::shared_ptr<IContract> Clone() const = 0;
    virtual void FromXML(const std::string& contractXML) = 0;
    virtual std::string ToString() const = 0;
    virtual std::string ToXML() const = 0;
};

} // namespace korvanesp
