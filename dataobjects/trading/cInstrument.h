// One tradable instrument as the information base describes it: an entity of the pattern of EntityBase.h
// bound to a row of the view vInstrumentDetails, writing only the instrument's own columns. Setters
// validate as they write (rules 10002 to 10016; the month rules use the year of platform::currentTime()).
// `exchange` let looks the name up and writes the exchange's id; the getter keeps the name read with the
// row until the row is read again. The instrument also gives its provider-specific local symbols (one list
// for its life) and makes tick and bar data accessors for its id, which belong to the caller. A getter of
// a null column without a replacement raises 94, so do localSymbols and the accessors before the first
// save. Made and loaded by cInstrumentFactory; one thread.
#pragma once
#include "dataobjects/base/IInstrument.h"
#include "dataobjects/trading/BarDataAccessor.h"
#include "dataobjects/trading/CExchangeFactory.h"
#include "dataobjects/trading/ContractLocalSymbols.h"
#include "dataobjects/trading/EntityBase.h"
#include "dataobjects/trading/MappedIdentifierEnums.h"
#include "dataobjects/trading/TickDataAccessor.h"
#include "platform/Currency.h"
#include "platform/Date.h"
#include "platform/Passkey.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ledgerly {

class cInstrument : public EntityBase, public fundara::IInstrument {
public:
    int32_t IInstrument_ID() const { return ID(); }
    std::string IInstrument_name() const { return name(); }
    std::string IInstrument_Symbol() const { return Symbol(); }
    std::string IInstrument_category() const { return category(); }
    std::string IInstrument_month() const { return month(); }
    std::string IInstrument_exchange() const { return exchange(); }
    platform::Currency IInstrument_TickValue() const { return TickValue(); }
    double IInstrument_tickSize() const { return tickSize(); }
    int16_t IInstrument_TradingDayOffsetMinutes() const { return TradingDayOffsetMinutes(); }
    platform::Date IInstrument_sessionStartTime() const { return sessionStartTime(); }
    platform::Date IInstrument_sessionEndTime() const { return sessionEndTime(); }
    int16_t IInstrument_priceMultiplier() const { return priceMultiplier(); }

    // The category's name ("STK", "FUT" ...; "" for a key without one); let: names match exactly.
    std::string category() const override;
    void category(const std::string& value);
    InstrumentCategories categoryid() const;
    int32_t contractID() const;
    void contractID(int32_t value);
    std::string currencyCode() const;
    void currencyCode(const std::string& value);
    int32_t daysBeforeExpiryToSwitch() const;
    void daysBeforeExpiryToSwitch(int32_t value);
    int32_t defaultTradeQuantity() const;
    void defaultTradeQuantity(int32_t value);
    void exchange(const std::string& value);
    std::string exchange() const override;
    platform::Date ExpiryDate() const;
    void ExpiryDate(platform::Date value);
    int32_t id() const;
    std::shared_ptr<ContractLocalSymbols> localSymbols();
    void month(const std::string& value);
    std::string month() const override;
    std::string name() const override;
    void name(const std::string& value);
    std::string notes() const;
    void notes(const std::string& value);
    std::string OrderTypes() const;
    void OrderTypes(const std::string& value);
    int16_t priceMultiplier() const override;
    void priceMultiplier(int16_t value);
    // Times of day: the stored date part is dropped, a null gives 00:00.
    platform::Date sessionEndTime() const override;
    void sessionEndTime(platform::Date value);
    platform::Date sessionStartTime() const override;
    void sessionStartTime(platform::Date value);
    std::string shortName() const;
    void shortName(const std::string& value);
    void symbol(const std::string& value);
    std::string symbol() const;
    void TickSize(double value);
    double TickSize() const;
    void TickValue(platform::Currency value);
    platform::Currency TickValue() const override;
    // Not implemented: get and let raise 0x80040000.
    int16_t TradingDayOffsetMinutes() const override;
    void TradingDayOffsetMinutes(int16_t value);
    platform::Date tradingEndTime() const;
    void tradingEndTime(platform::Date value);
    platform::Date tradingStartTime() const;
    void tradingStartTime(platform::Date value);
    // A new accessor on each call, connecting at once.
    std::shared_ptr<TickDataAccessor> CreateTickDataAccessor() const;
    std::shared_ptr<BarDataAccessor> CreateBarDataAccessor() const;

    int32_t ID() const override { return id(); }
    std::string Name() const override { return name(); }
    void Name(const std::string& value) override { name(value); }
    std::string Symbol() const override { return symbol(); }
    double tickSize() const override { return TickSize(); }

    // library-only
    explicit cInstrument(platform::Passkey<cInstrument>);

private:
    friend std::shared_ptr<cInstrument> createInstrument(platform::LibraryKey);
    static platform::Passkey<cInstrument> key() { return {}; }

    void readDefinedSizes() override;
    void breakNewRecordRules() override;
    void writeText(const char* column, int32_t rule, int32_t limit, const std::string& value, const char* member);
    void checkMonth(const std::string& value);
    int32_t categoryKey() const;
    platform::Date timeOfDay(const char* column, const char* member) const;

    int32_t maxNameLength_ = 0;
    int32_t maxShortNameLength_ = 0;
    int32_t maxSymbolLength_ = 0;
    int32_t maxMonthLength_ = 0;
    int32_t maxCurrencyLength_ = 0;
    std::shared_ptr<ContractLocalSymbols> localSymbols_;
    std::shared_ptr<CExchangeFactory> exchangeFactory_;
};

// library-only: an instrument without a row, for its factory to initialise.
std::shared_ptr<cInstrument> createInstrument(platform::LibraryKey);

} // namespace ledgerly
