/*
 * Reads and writes the columns of one instrument row and keeps the state of its validation rules
 * in step. A setter with a rule first records whether the new value breaks it, then writes the
 * value even if it does, and sets the dirty flag last; exchange alone writes nothing for a value
 * it rejects. The month rules depend on category and month together and the session rule on both
 * times, so each of those setters reads the other half back from the row. A row must therefore be
 * in place before the properties are used.
 */
#include "dataobjects/trading/cInstrument.h"

#include "dataobjects/trading/EntitySupport.h"
#include "dataobjects/trading/MappedIdentifierLookups.h"
#include "platform/Error.h"
#include "platform/EventLoop.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/Text.h"

#include <algorithm>
#include <cctype>

namespace ledgerly {

namespace {

// The numbers passed to setRuleBroken. The enum is unscoped over int32_t so that its values
// convert to that parameter without a cast.
enum Rule : int32_t {
    CurrencyRule = 10002,
    NameRule = 10003,
    ShortNameRule = 10004,
    SymbolRule = 10005,
    MonthFormRule = 10006,
    TickSizeRule = 10007,
    TickValueRule = 10008,
    CategoryRule = 10009,
    ExchangeRule = 10010,
    MonthNotAllowedRule = 10012,
    MonthRangeRule = 10013,
    QuantityRule = 10014,
    MultiplierRule = 10015,
    SessionTimesRule = 10016,
};

// Marked noreturn because the getters that call it have no return statement of their own.
[[noreturn]] void notImplemented(const char* property) {
    throw platform::Error(detail::ObjectErrorBase, std::string("Ledgerly2.cInstrument::") + property,
                          std::string("Property ") + property + " not implemented");
}

// Empty text is not a number here. The cast matters: isdigit is undefined for negative values,
// which a plain char can hold for bytes above 127.
bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Session times are times of day (the getters drop the date): they compare so, to the stored millisecond.
int64_t timeOfDayMs(platform::Date value) {
    // Whole milliseconds are compared because a Date is a floating-point fraction of a day: the
    // same clock time taken from two different dates can differ in its last bits.
    return dbaccess::toDateTime(platform::TimePart(value)).ms;
}

} // namespace

std::shared_ptr<cInstrument> createInstrument(platform::LibraryKey) {
    // key() is private and this function is a friend, which is how it can supply the passkey the
    // public constructor asks for.
    return std::make_shared<cInstrument>(cInstrument::key());
}

cInstrument::cInstrument(platform::Passkey<cInstrument>) : EntityBase("cInstrument") {}

// The text limits come from the column definitions, not from constants here. While they are still
// 0, any text breaks its rule: empty text by its length, other text by being over the limit.
void cInstrument::readDefinedSizes() {
    maxNameLength_ = definedSize("NAME");
    maxShortNameLength_ = definedSize("SHORTNAME");
    maxSymbolLength_ = definedSize("SYMBOL");
    maxMonthLength_ = definedSize("EXPIRYMONTH");
    maxCurrencyLength_ = definedSize("Currency");
}

// Marks as broken what a new row still has to be given; each rule is cleared by its own setter.
// The month form rule can also be cleared by the category setter, through checkMonth. Quantity,
// month range and month not allowed are left out, so they break only on a value that is set.
void cInstrument::breakNewRecordRules() {
    // 10011 and 10017 belong to properties whose setters always fail: broken here they could never be
    // cleared, and no new instrument could ever be saved.
    for (const int32_t rule : {NameRule, ShortNameRule, SymbolRule, MonthFormRule, TickSizeRule, TickValueRule,
                               CategoryRule, ExchangeRule, MultiplierRule, SessionTimesRule, CurrencyRule})
        setRuleBroken(rule, true);
}

// Shared by the text setters with a length rule. Over-long text is cut to fit the column, but the
// rule is judged on the full text: with a limit of 3, "EURO" breaks the rule and "EUR" is written.
void cInstrument::writeText(const char* column, int32_t rule, int32_t limit, const std::string& value,
                            const char* member) {
    // Called only for its check: if there is no row to write to and it raises, no rule has been
    // changed yet. Other setters start the same way.
    row(member);
    const int32_t length = detail::charCount(value);
    setRuleBroken(rule, length == 0 || length > limit);
    write(column, detail::leftChars(value, limit), member);
    setDirty();
}

int32_t cInstrument::id() const {
    return integer("ID", "id");
}

std::string cInstrument::name() const {
    return trimmedText("NAME", "name");
}
void cInstrument::name(const std::string& value) {
    writeText("NAME", NameRule, maxNameLength_, value, "name");
}

std::string cInstrument::shortName() const {
    return trimmedText("SHORTNAME", "shortName");
}
void cInstrument::shortName(const std::string& value) {
    writeText("SHORTNAME", ShortNameRule, maxShortNameLength_, value, "shortName");
}

std::string cInstrument::symbol() const {
    return trimmedText("SYMBOL", "symbol");
}
void cInstrument::symbol(const std::string& value) {
    writeText("SYMBOL", SymbolRule, maxSymbolLength_, value, "symbol");
}

std::string cInstrument::currencyCode() const {
    // Not trimmed, unlike name, shortName and symbol, so padding in the stored code reaches the
    // caller.
    return column("Currency", "currencyCode").asText();
}
void cInstrument::currencyCode(const std::string& value) {
    writeText("Currency", CurrencyRule, maxCurrencyLength_, value, "currencyCode");
}

std::string cInstrument::month() const {
    // A null month reads as empty text, which lets the category setter recheck the month on a row
    // that has none.
    return platform::Trim(textOr("EXPIRYMONTH", "month", ""));
}
void cInstrument::month(const std::string& value) {
    row("month");
    // Judges the full text before it is cut to the column, so an over-long month is seen as such.
    checkMonth(value);
    write("EXPIRYMONTH", detail::leftChars(value, maxMonthLength_), "month");
    setDirty();
}

int32_t cInstrument::categoryKey() const {
    // A null category counts as 0 here, where category() would raise, so a month can be set before
    // the category. 0 is also the key the category setter treats as unknown.
    return integerOr("categoryid", "category", 0);
}

// Sets all three month rules on every call, so a change of category leaves no stale result behind.
// A future needs a month of exactly the column's length, digits only, with the year in the first
// four and the month in the last two. With a length of 6, "202413" breaks the form rule because
// month 13 does not exist, and its year is not looked at. Other categories must have no month at
// all.
void cInstrument::checkMonth(const std::string& value) {
    bool form = false;
    bool range = false;
    bool notAllowed = false;
    if (categoryKey() == INSTRUMENT_CATEGORY_FUTURE) {
        const bool shaped = detail::charCount(value) == maxMonthLength_ && value.size() >= 6 && allDigits(value);
        // Converted only once the text is known to be digits, so stoi cannot throw; 0 stands for a
        // badly shaped text and fails the test below.
        const int32_t monthNumber = shaped ? std::stoi(value.substr(value.size() - 2)) : 0;
        if (!shaped || monthNumber < 1 || monthNumber > 12) {
            form = true;
        } else {
            const int32_t year = std::stoi(value.substr(0, 4));
            // The upper bound moves with the clock: in 2024 the years 2000 to 2026 pass.
            range = year < 2000 || year > platform::Year(platform::currentTime()) + 2;
        }
    } else {
        notAllowed = !value.empty();
    }
    setRuleBroken(MonthFormRule, form);
    setRuleBroken(MonthRangeRule, range);
    setRuleBroken(MonthNotAllowedRule, notAllowed);
}

std::string cInstrument::category() const {
    return mappedNameFromKey(MI_INSTRUMENT_CATEGORIES, integer("categoryid", "category"));
}
void cInstrument::category(const std::string& value) {
    row("category");
    const int32_t key = mappedKeyFromName(MI_INSTRUMENT_CATEGORIES, value);
    setRuleBroken(CategoryRule, key == 0);
    // Must come before checkMonth, which reads the category from the row. A month "202406" set
    // while there is no category breaks the month not allowed rule; writing the futures category
    // and rechecking clears it.
    write("categoryid", key, "category");
    checkMonth(month());
    setDirty();
}

InstrumentCategories cInstrument::categoryid() const {
    return static_cast<InstrumentCategories>(integer("categoryid", "categoryid"));
}

std::string cInstrument::exchange() const {
    return platform::Trim(textOr("Exchange", "exchange", ""));
}
void cInstrument::exchange(const std::string& value) {
    row("exchange");
    // Made on first use and kept for later lookups by this instrument.
    if (!exchangeFactory_) exchangeFactory_ = createExchangeFactory();
    auto found = exchangeFactory_->load(value);
    setRuleBroken(ExchangeRule, !found);
    // An unknown exchange leaves the stored id as it was; only the broken rule shows that the name
    // was refused.
    if (found) write("exchangeid", found->id(), "exchange");
    setDirty();
}

int32_t cInstrument::contractID() const {
    return integerOr("contractID", "contractID", 0);
}
void cInstrument::contractID(int32_t value) {
    write("contractID", value, "contractID");
    setDirty();
}

int32_t cInstrument::daysBeforeExpiryToSwitch() const {
    return integerOr("DaysBeforeExpiryToSwitch", "daysBeforeExpiryToSwitch", 0);
}
void cInstrument::daysBeforeExpiryToSwitch(int32_t value) {
    write("DaysBeforeExpiryToSwitch", value, "daysBeforeExpiryToSwitch");
    setDirty();
}

int32_t cInstrument::defaultTradeQuantity() const {
    return integer("defaultTradeQuantity", "defaultTradeQuantity");
}
void cInstrument::defaultTradeQuantity(int32_t value) {
    row("defaultTradeQuantity");
    setRuleBroken(QuantityRule, value <= 0);
    write("defaultTradeQuantity", value, "defaultTradeQuantity");
    setDirty();
}

platform::Date cInstrument::ExpiryDate() const {
    const dbaccess::Value v = column("ExpiryDate", "ExpiryDate");
    // Null becomes date 0.0, so callers cannot tell it from a stored date of that value.
    return v.isNull() ? platform::Date(0.0) : dbaccess::toDate(v.asDateTime());
}
void cInstrument::ExpiryDate(platform::Date value) {
    write("ExpiryDate", dbaccess::toDateTime(value), "ExpiryDate");
    setDirty();
}

std::string cInstrument::OrderTypes() const {
    return textOr("PermittedOrderTypes", "OrderTypes", "");
}
void cInstrument::OrderTypes(const std::string& value) {
    write("PermittedOrderTypes", value, "OrderTypes");
    setDirty();
}

std::string cInstrument::notes() const {
    return textOr("notes", "notes", "");
}
void cInstrument::notes(const std::string& value) {
    write("notes", value, "notes");
    setDirty();
}

int16_t cInstrument::priceMultiplier() const {
    return static_cast<int16_t>(column("priceMultiplier", "priceMultiplier").asInteger());
}
void cInstrument::priceMultiplier(int16_t value) {
    row("priceMultiplier");
    setRuleBroken(MultiplierRule, value <= 0);
    // Widened to int32_t, as the other integer columns are written; the getter narrows it again.
    write("priceMultiplier", int32_t(value), "priceMultiplier");
    setDirty();
}

platform::Date cInstrument::timeOfDay(const char* column_, const char* member) const {
    const dbaccess::Value v = column(column_, member);
    if (v.isNull()) return 0.0;
    return platform::TimePart(dbaccess::toDate(v.asDateTime()));
}

platform::Date cInstrument::sessionStartTime() const {
    return timeOfDay("sessionStartTime", "sessionStartTime");
}
void cInstrument::sessionStartTime(platform::Date value) {
    // Reading the other time first also raises before any rule changes if there is no row. A null
    // end reads as 00:00, so on a new row a start of 09:30 clears the rule, while a start of 00:00
    // keeps it broken until a different end is set.
    const platform::Date end = sessionEndTime();
    setRuleBroken(SessionTimesRule, timeOfDayMs(value) == timeOfDayMs(end));
    write("sessionStartTime", dbaccess::toDateTime(value), "sessionStartTime");
    setDirty();
}

platform::Date cInstrument::sessionEndTime() const {
    return timeOfDay("sessionEndTime", "sessionEndTime");
}
void cInstrument::sessionEndTime(platform::Date value) {
    const platform::Date start = sessionStartTime();
    setRuleBroken(SessionTimesRule, timeOfDayMs(value) == timeOfDayMs(start));
    write("sessionEndTime", dbaccess::toDateTime(value), "sessionEndTime");
    setDirty();
}

double cInstrument::TickSize() const {
    return column("TickSize", "TickSize").asReal();
}
void cInstrument::TickSize(double value) {
    row("TickSize");
    // Written as a negation so that NaN, for which every comparison is false, breaks the rule too.
    setRuleBroken(TickSizeRule, !(value > 0));
    write("TickSize", value, "TickSize");
    setDirty();
}

platform::Currency cInstrument::TickValue() const {
    // Stored as the currency's scaled integer, so no rounding takes place on the way in or out.
    return platform::Currency::fromScaled(column("TickValue", "TickValue").asInteger());
}
void cInstrument::TickValue(platform::Currency value) {
    row("TickValue");
    setRuleBroken(TickValueRule, value.scaled() <= 0);
    write("TickValue", value.scaled(), "TickValue");
    setDirty();
}

int16_t cInstrument::TradingDayOffsetMinutes() const {
    notImplemented("TradingDayOffsetMinutes");
}
void cInstrument::TradingDayOffsetMinutes(int16_t) {
    notImplemented("TradingDayOffsetMinutes");
}
platform::Date cInstrument::tradingStartTime() const {
    notImplemented("tradingStartTime");
}
void cInstrument::tradingStartTime(platform::Date) {
    notImplemented("tradingStartTime");
}
platform::Date cInstrument::tradingEndTime() const {
    notImplemented("tradingEndTime");
}
void cInstrument::tradingEndTime(platform::Date) {
    notImplemented("tradingEndTime");
}

std::shared_ptr<ContractLocalSymbols> cInstrument::localSymbols() {
    if (!localSymbols_) {
        const int32_t instrumentId = id();
        auto list = createContractLocalSymbols();
        // The list is kept only after it has loaded; if loading raises, the next call starts again
        // with a new list.
        list->loadSymbols(platform::libraryKey, instrumentId);
        localSymbols_ = std::move(list);
    }
    return localSymbols_;
}

std::shared_ptr<TickDataAccessor> cInstrument::CreateTickDataAccessor() const {
    return createTickDataAccessor(platform::libraryKey, id());
}

std::shared_ptr<BarDataAccessor> cInstrument::CreateBarDataAccessor() const {
    return createBarDataAccessor(platform::libraryKey, id());
}

} // namespace ledgerly
