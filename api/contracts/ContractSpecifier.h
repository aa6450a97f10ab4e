// Names a tradable contract completely or in part: the question a client puts to the system, and the full
// answer every Contract carries. Its key is a contract's identity throughout the library. Clients get
// specifiers from KorvaneAPI::newContractSpecifier (which validates), providers blank ones from the
// registry; clients only read the values, and can add legs until the specifier is locked. The library
// locks a specifier once it has been handed on (a contract load, a ticker, the XML reader); nothing
// unlocks it. The setters store what they get (text fields upper-cased, the expiry as given).
#pragma once
#include "api/common/TradingEnums.h"
#include "platform/Object.h"
#include "platform/Passkey.h"

#include <memory>
#include <string>
#include <string_view>

namespace korvane {

class ComboLegs;
class PropertyBag;

class ContractSpecifier : public virtual platform::Object, public std::enable_shared_from_this<ContractSpecifier> {
public:
    // Made on first use; a collection made while the specifier is locked starts locked.
    std::shared_ptr<korvane::ComboLegs> ComboLegs();
    const std::string& currencyCode() const { return currencyCode_; }
    const std::string& exchange() const { return exchange_; }
    const std::string& expiry() const { return expiry_; }
    // localSymbol|sectype|symbol|first six of expiry|strike|right|exchange|currencyCode
    std::string key() const;
    const std::string& localSymbol() const { return localSymbol_; }
    OptionRights right() const { return right_; }
    SecurityTypes sectype() const { return sectype_; }
    double strike() const { return strike_; }
    const std::string& symbol() const { return symbol_; }
    // Same key, compared exactly. A missing specifier raises 91.
    bool Equals(const std::shared_ptr<ContractSpecifier>& pContractSpecifier) const;
    // Same symbol and security type.
    bool FuyEquals(const std::shared_ptr<ContractSpecifier>& pContractSpecifier) const;
    std::string ToString() const;

    // library-only
    void currencyCode(platform::LibraryKey, std::string_view value);
    void exchange(platform::LibraryKey, std::string_view value);
    void expiry(platform::LibraryKey, std::string_view value) { expiry_ = std::string(value); }
    void localSymbol(platform::LibraryKey, std::string_view value);
    void right(platform::LibraryKey, OptionRights value) { right_ = value; }
    void sectype(platform::LibraryKey, SecurityTypes value) { sectype_ = value; }
    void strike(platform::LibraryKey, double value) { strike_ = value; }
    void symbol(platform::LibraryKey, std::string_view value);
    // Replaces the collection; its lock flag is left as it is.
    void ComboLegs(platform::LibraryKey, std::shared_ptr<korvane::ComboLegs> value) { comboLegs_ = std::move(value); }
    bool hasComboLegs(platform::LibraryKey) const { return comboLegs_ != nullptr; }
    bool Locked(platform::LibraryKey) const { return locked_; }
    // Passes the flag on to the collection when there is one.
    void Locked(platform::LibraryKey, bool value);
    std::shared_ptr<ContractSpecifier> Clone(platform::LibraryKey) const;
    void WriteProperties(platform::LibraryKey, PropertyBag& bag) const;
    // Values are taken as stored (nothing upper-cased); an unreadable "combolegs" leaves none.
    void ReadProperties(platform::LibraryKey, const PropertyBag& bag);

protected:
    ContractSpecifier() = default;

private:
    std::string symbol_;
    SecurityTypes sectype_ = SecTypeNone;
    std::string expiry_;
    double strike_ = 0;
    OptionRights right_ = OptNone;
    std::string exchange_;
    std::string currencyCode_;
    std::string localSymbol_;
    std::shared_ptr<korvane::ComboLegs> comboLegs_;
    bool locked_ = false;
};

} // namespace korvane
