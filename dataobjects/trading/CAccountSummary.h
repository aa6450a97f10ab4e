// One account as a picker lists it: id, name, balance and currency code, each written once by the factory
// that fills the row (a second write raises 0x80040001); read-only for clients. Columns: 1 the name
// ("Account name", 50 %), 2 the balance as currency text ("Balance", 25 %), 3 the currency code
// ("Currency code", 25 %); any other column is "" with an empty heading and a width of 0. The balance
// starts at the sentinel -999999999999, which also marks it as not yet written. One thread.
#pragma once
#include "dataobjects/framework/IKeyedList.h"
#include "platform/Currency.h"
#include "platform/Passkey.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ledgerly {

class CAccountSummary : public scaffa::IKeyedList {
public:
    static constexpr const char* ListClassName = "CAccountSummaries";
    static constexpr int32_t NumberOfValues = 3;
    static constexpr platform::Currency BalanceSentinel = platform::Currency::fromScaled(-9999999999990000);
    static std::string heading(int32_t index);
    static float rowWidth(int32_t index);
    static float listWidth(int32_t index) { return rowWidth(index); }

    explicit CAccountSummary(platform::Passkey<CAccountSummary>) {}

    std::string IKeyedList_value(int32_t index) const { return value(index); }
    std::string IKeyedList_valueHeading(int32_t index) const { return valueHeading(index); }
    int32_t id() const { return id_; }
    const std::string& name() const { return name_; }
    platform::Currency balance() const { return balance_; }
    const std::string& currencyCode() const { return currencyCode_; }

    std::string key() const override { return std::to_string(id_); }
    std::string value(int32_t index) const override;
    std::string valueHeading(int32_t index) const override { return heading(index); }
    float valueWidthPercent(int32_t index) const override { return rowWidth(index); }

    // library-only
    void id(platform::LibraryKey, int32_t value);
    void name(platform::LibraryKey, std::string value);
    void balance(platform::LibraryKey, platform::Currency value);
    void currencyCode(platform::LibraryKey, std::string value);

private:
    friend std::shared_ptr<CAccountSummary> createAccountSummary(platform::LibraryKey);
    static platform::Passkey<CAccountSummary> key_() { return {}; }

    int32_t id_ = 0;
    std::string name_;
    platform::Currency balance_ = BalanceSentinel;
    std::string currencyCode_;
};

// library-only
std::shared_ptr<CAccountSummary> createAccountSummary(platform::LibraryKey);

} // namespace ledgerly
