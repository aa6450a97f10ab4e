// A contract for order-side tests: the few figures orders and plexes read (tick size, multiplier, the
// specifier's symbol, exchange, expiry and currency) with every other member a plain store. Not the
// library's own contract, so it is never passed where only that one is accepted.
#pragma once
#include "spinterfaces/IComboLegs.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IContractSpecifier.h"

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// The public strings are the same storage that the setters and getters use, so a test may assign a
// field directly or go through the interface with the same effect.
class FakeOrderSpecifier : public korvanesp::IContractSpecifier {
public:
    std::string symbol = "XYZ", exchange = "GLOBEX", expiry = "202603", currency = "USD", localSymbol = "XYZH6";
    // Legs are dropped, and the getter returns null even after a call of this setter.
    void ComboLegs(const std::shared_ptr<korvanesp::IComboLegs>&) override {}
    std::shared_ptr<korvanesp::IComboLegs> ComboLegs() override { return nullptr; }
    void CurrencyCode(const std::string& v) override { currency = v; }
    std::string CurrencyCode() override { return currency; }
    void Exchange(const std::string& v) override { exchange = v; }
    std::string Exchange() override { return exchange; }
    void Expiry(const std::string& v) override { expiry = v; }
    std::string Expiry() override { return expiry; }
    // Built afresh from the symbol and exchange at each call, so the defaults give "XYZ|GLOBEX".
    // Expiry is not part of it: specifiers for 202603 and 202606 have the same key.
    std::string Key() override { return symbol + "|" + exchange; }
    void LocalSymbol(const std::string& v) override { localSymbol = v; }
    std::string LocalSymbol() override { return localSymbol; }
    // Only the flag is kept; the other setters do not look at it and go on changing a locked
    // specifier.
    void Locked(bool v) override { locked_ = v; }
    bool Locked() override { return locked_; }
    void Right(korvanesp::OptionRights v) override { right_ = v; }
    korvanesp::OptionRights Right() override { return right_; }
    void SecType(korvanesp::SecurityTypes v) override { secType_ = v; }
    korvanesp::SecurityTypes SecType() override { return secType_; }
    void Strike(double v) override { strike_ = v; }
    double Strike() override { return strike_; }
    void Symbol(const std::string& v) override { symbol = v; }
    std::string Symbol() override { return symbol; }
    std::shared_ptr<korvanesp::IContractSpecifier> Clone() override {
        return std::make_shared<FakeOrderSpecifier>(*this);
    }
    // This is identity and not equality of content, so a clone is not equal to its original and
    // null is equal to nothing.
    bool Equals(const std::shared_ptr<korvanesp::IContractSpecifier>& other) override { return other.get() == this; }
    bool FuzzyEquals(const std::shared_ptr<korvanesp::IContractSpecifier>& other) override {
        // Null is ruled out before the symbol is read. Only the symbol counts, so a clone matches
        // its original until one of them is given another symbol.
        return other && other->Symbol() == symbol;
    }
    std::string ToString() override { return "symbol=" + symbol + "; "; }

private:
    bool locked_ = false;
    korvanesp::OptionRights right_{};
    korvanesp::SecurityTypes secType_{};
    double strike_ = 0;
};

// The tick size and multiplier come from the constructor, and everything that names the contract
// is read through its one specifier, so a change there shows at once in Key, ProviderID and
// ToString.
class FakeOrderContract : public korvanesp::IContract {
public:
    FakeOrderContract(double tickSize, int32_t multiplier) : tickSize_(tickSize), multiplier_(multiplier) {}

    // Kept under its concrete type so that tests can set the fields directly. It must not be made
    // null, because Key, ProviderID and ToString use it without a check.
    std::shared_ptr<FakeOrderSpecifier> specifier = std::make_shared<FakeOrderSpecifier>();

    int32_t ContractID() override { return id_; }
    void ContractID(int32_t v) override { id_ = v; }
    int32_t DaysBeforeExpiryToSwitch() override { return days_; }
    void DaysBeforeExpiryToSwitch(int32_t v) override { days_ = v; }
    std::string Description() override { return description_; }
    void Description(const std::string& v) override { description_ = v; }
    platform::Date ExpiryDate() override { return expiryDate_; }
    void ExpiryDate(platform::Date v) override { expiryDate_ = v; }
    std::string Key() override { return specifier->Key(); }
    std::string MarketName() override { return marketName_; }
    void MarketName(const std::string& v) override { marketName_ = v; }
    double MinimumTick() override { return tickSize_; }
    void MinimumTick(double v) override { tickSize_ = v; }
    int32_t Multiplier() override { return multiplier_; }
    void Multiplier(int32_t v) override { multiplier_ = v; }
    // Fixed, and not derived from the tick size: a tick of 0.03125 still reports 2.
    int32_t NumberOfDecimals() override { return 2; }
    // The provider name is ignored, so every provider gets the same local symbol, "XYZH6" by
    // default.
    std::string ProviderID(const std::string&) override { return specifier->localSymbol; }
    void ProviderIDs(const std::vector<korvanesp::ProviderIdentifier>&) override {}
    platform::Date SessionEndTime() override { return sessionEnd_; }
    void SessionEndTime(platform::Date v) override { sessionEnd_ = v; }
    platform::Date SessionStartTime() override { return sessionStart_; }
    void SessionStartTime(platform::Date v) override { sessionStart_ = v; }
    std::shared_ptr<korvanesp::IContractSpecifier> Specifier() override { return specifier; }
    // The argument is ignored and the contract keeps the specifier it has; to change it, assign
    // the specifier field or the fields inside it.
    void Specifier(const std::shared_ptr<korvanesp::IContractSpecifier>&) override {}
    std::string TradingClass() override { return tradingClass_; }
    void TradingClass(const std::string& v) override { tradingClass_ = v; }
    std::vector<std::string> ValidExchanges() override { return exchanges_; }
    void ValidExchanges(const std::vector<std::string>& v) override { exchanges_ = v; }
    // The copy is shallow: the clone has its own tick size, multiplier and texts but points to the
    // same specifier, so a new symbol set through one contract shows in the other.
    std::shared_ptr<korvanesp::IContract> Clone() override { return std::make_shared<FakeOrderContract>(*this); }
    // Nothing is parsed, and ToXML returns an empty string, so a contract cannot be carried
    // through XML with this fake.
    void FromXML(const std::string&) override {}
    std::string ToString() override { return specifier->ToString(); }
    std::string ToXML() override { return {}; }

private:
    double tickSize_;
    int32_t multiplier_;
    int32_t id_ = 0, days_ = 0;
    std::string description_, marketName_, tradingClass_;
    platform::Date expiryDate_ = 0, sessionStart_ = 0, sessionEnd_ = 0;
    std::vector<std::string> exchanges_;
};

} // namespace testsupport
