// A trading account: name (rule 10001: 1 to the defined size of Name, 50), currency code (rule 10002: 1 to
// the defined size of Currency, 3), opening balance and notes, which the entity writes, and the running
// balance, the money limits and the trading times, maintained outside and only read here. An entity of
// the pattern of EntityBase.h, made and loaded by CAccountFactory, or created bare by createAccount() for
// a strategy host that loads it by name through IAccount.
//
// The account's own getters and its IAccount differ in one place: balance() of a null balance is 0, while
// IAccount's balance raises 94, as every IAccount getter does on null. The two cannot share one C++
// member, so iAccount() hands out the account seen as IAccount (it keeps the account alive). One thread.
#pragma once
#include "dataobjects/base/IAccount.h"
#include "dataobjects/trading/EntityBase.h"
#include "platform/Currency.h"
#include "platform/Passkey.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ledgerly {

class cAccount : public EntityBase {
public:
    // The stored account of exactly this name: the name is bound to the statement. A name that matches
    // nothing leaves an empty row set, on which every column getter raises 3021; flags, rules and events
    // are left alone.
    void IAccount_load(const std::string& name);

    int32_t id() const;
    std::string name() const;
    void name(const std::string& value);
    // Null reads as 0.
    platform::Currency openingBalance() const;
    void openingBalance(platform::Currency value);
    // Not trimmed; null raises 94.
    std::string currencyCode() const;
    void currencyCode(const std::string& value);
    std::string notes() const;
    void notes(const std::string& value);
    // Null reads as 0.
    platform::Currency balance() const;
    // The limits: null raises 94.
    platform::Currency maxDailyDrawdown() const;
    platform::Currency maxDailyLoss() const;
    platform::Currency maxTradeDrawdown() const;
    int32_t maxSize() const;
    float dailyProfitLockinFactor() const;
    platform::Currency dailyProfitLockinTrigger() const;
    platform::Currency maxTradeLoss() const;
    float tradeProfitLockinFactor() const;
    platform::Currency tradeProfitLockinTrigger() const;
    platform::Currency dailyProfitTarget() const;
    platform::Currency tradeProfitTarget() const;
    // The stored "from-to;from-to" ranges in stored order, new objects at each call; null or empty is the
    // whole day (0.0 to 1.0). A piece without "-" (a trailing ";" leaves an empty one) raises 5, a side
    // that is not a time of day ("9:30", "09:30", "09:30:15") raises 13; no partial list is returned.
    std::vector<std::shared_ptr<fundara::ITimeRange>> tradingTimes() const;

    // The account as IAccount: its getters without null defaults, load as IAccount_load.
    std::shared_ptr<fundara::IAccount> iAccount();

    int32_t ID() const override { return id(); }
    std::string Name() const override { return name(); }
    void Name(const std::string& value) override { name(value); }

    // library-only
    explicit cAccount(platform::Passkey<cAccount>);

private:
    friend std::shared_ptr<cAccount> createAccount();
    static platform::Passkey<cAccount> key() { return {}; }
    class AccountInterface;

    void readDefinedSizes() override;
    void breakNewRecordRules() override;
    platform::Currency currency(const char* column) const;
    float single(const char* column) const;

    int32_t maxNameLength_ = 0;
    int32_t maxCurrencyLength_ = 0;
    std::shared_ptr<AccountInterface> interface_;
};

// An account without a row: for its factory to initialise, or for IAccount_load.
std::shared_ptr<cAccount> createAccount();

} // namespace ledgerly
