/*
 * Gives typed access to one account row and checks the name and the currency code as they are set.
 * Getters read columns through helpers of the base class; setters write the column and then mark
 * the account dirty. Two rules start broken on a new record and are judged again at each set,
 * against column lengths that readDefinedSizes() must have stored before. A nested object presents
 * the same account as fundara::IAccount and holds no data of its own.
 */
#include "dataobjects/trading/cAccount.h"

#include "dataobjects/trading/CTimeRange.h"
#include "dataobjects/trading/EntitySupport.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/Variant.h"

namespace ledgerly {

namespace {
// The rule numbers are also the numbers of their messages in the string table, so the two must
// stay in step.
constexpr int32_t NameRule = 10001;
constexpr int32_t CurrencyRule = 10002;
constexpr detail::Statement ByName = detail::same("SELECT * FROM account WHERE Name = $1");
} // namespace

// Holds a plain reference to the account, so it must not be used after the account is gone;
// iAccount() sees to that by sharing ownership.
class cAccount::AccountInterface final : public fundara::IAccount {
public:
    explicit AccountInterface(cAccount& account) : a_(account) {}
    // Goes through currency(), not through cAccount::balance(), which tests for null before the
    // same reading.
    platform::Currency balance() const override { return a_.currency("balance"); }
    platform::Currency dailyProfitTarget() const override { return a_.dailyProfitTarget(); }
    platform::Currency maxDailyLoss() const override { return a_.maxDailyLoss(); }
    platform::Currency tradeProfitTarget() const override { return a_.tradeProfitTarget(); }
    platform::Currency maxTradeLoss() const override { return a_.maxTradeLoss(); }
    platform::Currency dailyProfitLockinTrigger() const override { return a_.dailyProfitLockinTrigger(); }
    float dailyProfitLockinFactor() const override { return a_.dailyProfitLockinFactor(); }
    platform::Currency tradeProfitLockinTrigger() const override { return a_.tradeProfitLockinTrigger(); }
    float tradeProfitLockinFactor() const override { return a_.tradeProfitLockinFactor(); }
    platform::Currency maxDailyDrawdown() const override { return a_.maxDailyDrawdown(); }
    platform::Currency maxTradeDrawdown() const override { return a_.maxTradeDrawdown(); }
    int32_t maxSize() const override { return a_.maxSize(); }
    std::vector<std::shared_ptr<fundara::ITimeRange>> tradingTimes() const override { return a_.tradingTimes(); }
    void load(const std::string& name) override { a_.IAccount_load(name); }

private:
    cAccount& a_;
};

std::shared_ptr<cAccount> createAccount() {
    return std::make_shared<cAccount>(cAccount::key());
}

cAccount::cAccount(platform::Passkey<cAccount>)
    : EntityBase("cAccount"), interface_(std::make_shared<AccountInterface>(*this)) {}

// The pointer returned is counted on the account but points at the interface. This needs an
// account already owned by a shared_ptr, as createAccount() makes it; otherwise shared_from_this()
// throws.
std::shared_ptr<fundara::IAccount> cAccount::iAccount() {
    // Shares the account's ownership: the interface lives as long as anyone holds either.
    return {shared_from_this(), interface_.get()};
}

void cAccount::readDefinedSizes() {
    maxNameLength_ = definedSize("Name");
    maxCurrencyLength_ = definedSize("Currency");
}

// A new record has neither a name nor a currency code yet, so both rules stay broken until the
// setters get acceptable values.
void cAccount::breakNewRecordRules() {
    setRuleBroken(NameRule, true);
    setRuleBroken(CurrencyRule, true);
}

// The name is bound as $1 and not built into the statement, so quotes in it need no escaping.
void cAccount::IAccount_load(const std::string& name) {
    rebind(detail::openRecordset(ByName, {dbaccess::Value(name)}));
}

int32_t cAccount::id() const {
    return integer("ID", "id");
}

std::string cAccount::name() const {
    return trimmedText("Name", "name");
}

// The rule judges the whole value while the column gets only what fits. With a limit of 50, a name
// of 60 characters breaks the rule and its first 50 are written. row() comes first, so if it
// raises, the rule is left as it was.
void cAccount::name(const std::string& value) {
    row("name");
    const int32_t length = detail::charCount(value);
    setRuleBroken(NameRule, length == 0 || length > maxNameLength_);
    write("Name", detail::leftChars(value, maxNameLength_), "name");
    setDirty();
}

std::string cAccount::currencyCode() const {
    return column("Currency", "currencyCode").asText();
}

// Works as the name setter does: with a limit of 3, "EURO" breaks the rule and "EUR" is written.
void cAccount::currencyCode(const std::string& value) {
    row("currencyCode");
    const int32_t length = detail::charCount(value);
    setRuleBroken(CurrencyRule, length == 0 || length > maxCurrencyLength_);
    write("Currency", detail::leftChars(value, maxCurrencyLength_), "currencyCode");
    setDirty();
}

// The column holds the amount as a scaled integer, the form the setter writes; a null reads as
// zero.
platform::Currency cAccount::openingBalance() const {
    const dbaccess::Value v = column("openingBalance", "openingBalance");
    return v.isNull() ? platform::Currency() : platform::Currency::fromScaled(v.asInteger());
}

void cAccount::openingBalance(platform::Currency value) {
    write("openingBalance", dbaccess::Value(value.scaled()), "openingBalance");
    setDirty();
}

std::string cAccount::notes() const {
    return textOr("notes", "notes", "");
}

void cAccount::notes(const std::string& value) {
    write("notes", value, "notes");
    setDirty();
}

platform::Currency cAccount::balance() const {
    const dbaccess::Value v = column("balance", "balance");
    return v.isNull() ? platform::Currency() : platform::Currency::fromScaled(v.asInteger());
}

// One name serves both arguments of column(), so a getter built on this must bear the name of its
// column.
platform::Currency cAccount::currency(const char* name) const {
    return platform::Currency::fromScaled(column(name, name).asInteger());
}

// The column is read as a double and narrowed, so digits beyond a float's precision are lost.
float cAccount::single(const char* name) const {
    return static_cast<float>(column(name, name).asReal());
}

platform::Currency cAccount::maxDailyDrawdown() const {
    return currency("maxDailyDrawdown");
}
platform::Currency cAccount::maxDailyLoss() const {
    return currency("maxDailyLoss");
}
platform::Currency cAccount::maxTradeDrawdown() const {
    return currency("maxTradeDrawdown");
}
int32_t cAccount::maxSize() const {
    return integer("maxSize", "maxSize");
}
float cAccount::dailyProfitLockinFactor() const {
    return single("dailyProfitLockinFactor");
}
platform::Currency cAccount::dailyProfitLockinTrigger() const {
    return currency("dailyProfitLockinTrigger");
}
platform::Currency cAccount::maxTradeLoss() const {
    return currency("maxTradeLoss");
}
float cAccount::tradeProfitLockinFactor() const {
    return single("tradeProfitLockinFactor");
}
platform::Currency cAccount::tradeProfitLockinTrigger() const {
    return currency("tradeProfitLockinTrigger");
}
platform::Currency cAccount::dailyProfitTarget() const {
    return currency("dailyProfitTarget");
}
platform::Currency cAccount::tradeProfitTarget() const {
    return currency("tradeProfitTarget");
}

// Builds new range objects at each call, in the order of the text, so changing one does not alter
// the account.
std::vector<std::shared_ptr<fundara::ITimeRange>> cAccount::tradingTimes() const {
    const std::string text = textOr("tradingTimes", "tradingTimes", "");
    std::vector<std::shared_ptr<fundara::ITimeRange>> ranges;
    if (text.empty()) {
        // Dates count in days, so 0.0 to 1.0 covers one whole day.
        auto whole = createTimeRange();
        whole->fromTime(platform::libraryKey, 0.0);
        whole->toTime(platform::libraryKey, 1.0);
        ranges.push_back(whole);
        return ranges;
    }
    size_t start = 0;
    for (;;) {
        // For "09:00-12:00;13:00-17:30" the first end is 11 and the next start 12; the second
        // search finds no semicolon, so that piece runs to the end and the loop stops after it.
        const size_t end = text.find(';', start);
        const std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const size_t dash = piece.find('-');
        // An empty piece has no dash either, so a semicolon at the end of the text raises here.
        if (dash == std::string::npos) detail::raiseInvalidArgument("cAccount", "tradingTimes");
        auto range = createTimeRange();
        // Converts one side of the dash. A failed conversion keeps its number and description but
        // names this member as the source.
        const auto side = [](const std::string& t) {
            try {
                return platform::CDate(platform::Variant(t));
            } catch (const platform::Error& e) {
                throw platform::Error(e.number(), detail::ProjectName + std::string(".cAccount::tradingTimes"),
                                      e.description());
            }
        };
        range->fromTime(platform::libraryKey, side(piece.substr(0, dash)));
        // Only the first dash splits the piece, so a later one stays in this side and goes to the
        // conversion.
        range->toTime(platform::libraryKey, side(piece.substr(dash + 1)));
        ranges.push_back(range);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return ranges;
}

} // namespace ledgerly
