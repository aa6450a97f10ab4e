/*
 * Holds one strategy instance over a database row: getters read columns, and setters check a rule,
 * write the column and mark the record dirty. Strategy, account, money manager and instrument are
 * set by name; a factory looks the name up and the ID found is written to the row. The two
 * parameter sets are stored as blobs, decoded on first use and cached, and a change to a cached
 * set is written back through its Dirty signal. Choosing a different strategy or money manager
 * replaces the matching set with the new defaults.
 */
#include "dataobjects/trading/CStrategyInstance.h"

#include "dataobjects/trading/CAccountFactory.h"
#include "dataobjects/trading/CMoneyMgrFactory.h"
#include "dataobjects/trading/CStrategyFactory.h"
#include "dataobjects/trading/EntitySupport.h"
#include "dataobjects/trading/ParameterBlob.h"
#include "dataobjects/trading/cInstrumentFactory.h"
#include "platform/Text.h"

namespace ledgerly {

namespace {
// A setter changes only the rule for its own field, so one valid field never hides that another is
// still broken.
constexpr int32_t NameRule = 10040;
constexpr int32_t StrategyRule = 10041;
constexpr int32_t MoneyManagerRule = 10042;
constexpr int32_t LogFilePathRule = 10043;
constexpr int32_t LogFilenameStubRule = 10044;
constexpr int32_t TradesFilePathRule = 10045;
constexpr int32_t TradesFilenameStubRule = 10046;
constexpr int32_t AccountRule = 10047;
constexpr int32_t InstrumentRule = 10048;
} // namespace

std::shared_ptr<CStrategyInstance> createStrategyInstance(platform::LibraryKey) {
    return std::make_shared<CStrategyInstance>(CStrategyInstance::key());
}

CStrategyInstance::CStrategyInstance(platform::Passkey<CStrategyInstance>) : EntityBase("CStrategyInstance") {}

CStrategyInstance::~CStrategyInstance() = default;

// These limits come from the columns themselves and must be read before name() or writePath()
// runs, since both judge and cut their text by them.
void CStrategyInstance::readDefinedSizes() {
    maxNameLength_ = definedSize("Name");
    maxLogFilePathLength_ = definedSize("logfilepath");
    maxLogFilenameStubLength_ = definedSize("logfilenamestub");
    maxTradesFilePathLength_ = definedSize("tradesfilepath");
    maxTradesFilenameStubLength_ = definedSize("tradesfilenamestub");
}

// A new instance logs and records trades to files and not to the database. The values are written
// without setDirty(), so these defaults alone do not mark the record as changed by the user.
void CStrategyInstance::initialiseNewRow() {
    write("logToDatabase", dbaccess::Value(0), "initialise");
    write("logToFile", dbaccess::Value(1), "initialise");
    write("RecordTradesToDatabase", dbaccess::Value(0), "initialise");
    write("RecordTradesToFile", dbaccess::Value(1), "initialise");
}

// A new row has no name, account or strategy yet, so these rules start broken until their setters
// clear them. Money manager and instrument are not listed, so a new record may go without them.
void CStrategyInstance::breakNewRecordRules() {
    setRuleBroken(NameRule, true);
    setRuleBroken(AccountRule, true);
    setRuleBroken(StrategyRule, true);
}

void CStrategyInstance::dropCaches() {
    for (CachedParameters* c : {&moneyManagementParameters_, &strategyParameters_}) {
        // Disconnect before letting go: a caller may still hold the parameters, and a later change
        // to them would otherwise be written into this record's column.
        c->dirty.disconnect();
        c->params.reset();
    }
}

int32_t CStrategyInstance::id() const {
    return integer("ID", "id");
}

std::string CStrategyInstance::name() const {
    return trimmedText("Name", "name");
}

void CStrategyInstance::name(const std::string& value) {
    row("name");
    const int32_t length = detail::charCount(value);
    // The rule is judged on the full text and the column gets the cut one. With a limit of 50, a
    // name of 60 characters stores its first 50 and leaves the rule broken.
    setRuleBroken(NameRule, length == 0 || length > maxNameLength_);
    write("Name", detail::leftChars(value, maxNameLength_), "name");
    setDirty();
}

std::string CStrategyInstance::strategy() const {
    return platform::Trim(textOr("strategy", "strategy", ""));
}
std::string CStrategyInstance::account() const {
    return platform::Trim(textOr("Account", "account", ""));
}
std::string CStrategyInstance::moneyManager() const {
    return platform::Trim(textOr("MoneyManager", "moneyManager", ""));
}
std::string CStrategyInstance::instrument() const {
    return platform::Trim(textOr("instrument", "instrument", ""));
}

// Sets the rule from the lookup and writes the ID only on success. After a failed lookup the row
// keeps its former ID, and the broken rule is what shows that the last name was not accepted.
bool CStrategyInstance::linkTo(int32_t rule, const char* idColumn, int32_t foundId, bool found) {
    setRuleBroken(rule, !found);
    if (found) write(idColumn, dbaccess::Value(foundId), idColumn);
    return found;
}

void CStrategyInstance::strategy(const std::string& value) {
    row("strategy");
    if (!strategyFactory_) strategyFactory_ = createStrategyFactory();
    const auto found = strategyFactory_->load(value);
    const dbaccess::Value current = column("strategyID", "strategy");
    // Choosing the strategy already linked only clears the rule. Returning here keeps the user's
    // adjusted parameters, which the step below would replace with defaults, and leaves the
    // record's dirty state alone.
    if (found && !current.isNull() && current.asInteger() == found->id()) {
        setRuleBroken(StrategyRule, false);
        return;
    }
    // The old parameters belong to the former strategy, so a new link brings its own defaults. If
    // the name is unknown, both the link and the parameters stay as they were.
    if (linkTo(StrategyRule, "strategyID", found ? found->id() : 0, found != nullptr))
        strategyParameters(found->defaultParameters());
    setDirty();
}

void CStrategyInstance::account(const std::string& value) {
    row("account");
    if (!accountFactory_) accountFactory_ = createAccountFactory();
    const auto found = accountFactory_->load(value);
    const dbaccess::Value current = column("AccountID", "account");
    // Same account as before: a rule broken by an earlier unknown name is cleared, and nothing is
    // written.
    if (found && !current.isNull() && current.asInteger() == found->id()) {
        setRuleBroken(AccountRule, false);
        return;
    }
    linkTo(AccountRule, "AccountID", found ? found->id() : 0, found != nullptr);
    setDirty();
}

void CStrategyInstance::moneyManager(const std::string& value) {
    // An empty name, or the one the row already shows, is ignored before any lookup, so it neither
    // removes the link nor changes the rule.
    if (value.empty() || value == moneyManager()) return;
    if (!moneyMgrFactory_) moneyMgrFactory_ = createMoneyMgrFactory();
    const auto found = moneyMgrFactory_->load(value);
    const dbaccess::Value current = column("MoneyManagerID", "moneyManager");
    if (found && !current.isNull() && current.asInteger() == found->id()) {
        setRuleBroken(MoneyManagerRule, false);
        return;
    }
    if (linkTo(MoneyManagerRule, "MoneyManagerID", found ? found->id() : 0, found != nullptr))
        moneyManagementParameters(found->defaultParameters());
    setDirty();
}

void CStrategyInstance::instrument(const std::string& value) {
    row("instrument");
    if (!instrumentFactory_) instrumentFactory_ = createInstrumentFactory();
    const auto found = instrumentFactory_->loadByName(value);
    const dbaccess::Value current = column("instrumentID", "instrument");
    if (found && !current.isNull() && current.asInteger() == found->id()) {
        setRuleBroken(InstrumentRule, false);
        return;
    }
    linkTo(InstrumentRule, "instrumentID", found ? found->id() : 0, found != nullptr);
    setDirty();
}

// Flags are stored as 1 or 0, while the getters take any value other than 0 as true.
void CStrategyInstance::flag(const char* name, bool value, const char* member) {
    write(name, dbaccess::Value(value ? 1 : 0), member);
    setDirty();
}

bool CStrategyInstance::logToDatabase() const {
    return integer("logToDatabase", "logToDatabase") != 0;
}
void CStrategyInstance::logToDatabase(bool value) {
    flag("logToDatabase", value, "logToDatabase");
}
bool CStrategyInstance::logToFile() const {
    return integer("logToFile", "logToFile") != 0;
}
void CStrategyInstance::logToFile(bool value) {
    flag("logToFile", value, "logToFile");
}
bool CStrategyInstance::recordTradesToDatabase() const {
    return integer("RecordTradesToDatabase", "recordTradesToDatabase") != 0;
}
void CStrategyInstance::recordTradesToDatabase(bool value) {
    flag("RecordTradesToDatabase", value, "recordTradesToDatabase");
}
bool CStrategyInstance::recordTradesToFile() const {
    return integer("RecordTradesToFile", "recordTradesToFile") != 0;
}
void CStrategyInstance::recordTradesToFile(bool value) {
    flag("RecordTradesToFile", value, "recordTradesToFile");
}

// Common to the four path and stub setters. The rule is judged before the text is cut to the
// column's size, since the cut text would no longer show that the value was too long.
void CStrategyInstance::writePath(int32_t rule, const char* name, int32_t maxLength, const std::string& value,
                                  const char* member) {
    row(member);
    setRuleBroken(rule, detail::charCount(value) >= maxLength);
    write(name, detail::leftChars(value, maxLength), member);
    setDirty();
}

std::string CStrategyInstance::logFilePath() const {
    return platform::Trim(textOr("logFilePath", "logFilePath", ""));
}
void CStrategyInstance::logFilePath(const std::string& value) {
    writePath(LogFilePathRule, "logFilePath", maxLogFilePathLength_, value, "logFilePath");
}
std::string CStrategyInstance::logFilenameStub() const {
    return platform::Trim(textOr("logFilenameStub", "logFilenameStub", ""));
}
void CStrategyInstance::logFilenameStub(const std::string& value) {
    writePath(LogFilenameStubRule, "logFilenameStub", maxLogFilenameStubLength_, value, "logFilenameStub");
}
std::string CStrategyInstance::tradesFilePath() const {
    return platform::Trim(textOr("tradesFilePath", "tradesFilePath", ""));
}
void CStrategyInstance::tradesFilePath(const std::string& value) {
    writePath(TradesFilePathRule, "tradesFilePath", maxTradesFilePathLength_, value, "tradesFilePath");
}
std::string CStrategyInstance::tradesFilenameStub() const {
    return platform::Trim(textOr("tradesFilenameStub", "tradesFilenameStub", ""));
}
void CStrategyInstance::tradesFilenameStub(const std::string& value) {
    writePath(TradesFilenameStubRule, "tradesFilenameStub", maxTradesFilenameStubLength_, value, "tradesFilenameStub");
}

std::shared_ptr<knobbox::Parameters> CStrategyInstance::cached(CachedParameters& cache) {
    if (!cache.params) {
        // Decoded on the first call only; later calls share the same object until store() or
        // dropCaches() clears it. If decoding gives null, nothing is connected and the next call
        // tries again.
        cache.params = paramsFromBlob(column(cache.column, cache.column), cache.blobKey);
        if (cache.params)
            cache.dirty = cache.params->Dirty.connect([this, &cache] {
                // Changing the returned object is enough to update the row: its Dirty signal
                // encodes the whole set again into the column. The handler holds references to
                // this record and its cache, so the connection must not outlive them.
                write(cache.column, dbaccess::Value(paramsToBlob(cache.params, cache.blobKey)), cache.column);
                setDirty();
            });
    }
    return cache.params;
}

void CStrategyInstance::store(CachedParameters& cache, const std::shared_ptr<knobbox::Parameters>& value) {
    write(cache.column, dbaccess::Value(paramsToBlob(value, cache.blobKey)), cache.column);
    // The cache is dropped and value is not kept, so the next getter decodes a new object from the
    // column. Changes the caller makes to value after this call do not reach the record.
    cache.dirty.disconnect();
    cache.params.reset();
    setDirty();
}

std::shared_ptr<knobbox::Parameters> CStrategyInstance::strategyParameters() {
    return cached(strategyParameters_);
}
void CStrategyInstance::strategyParameters(const std::shared_ptr<knobbox::Parameters>& value) {
    store(strategyParameters_, value);
}
std::shared_ptr<knobbox::Parameters> CStrategyInstance::moneyManagementParameters() {
    return cached(moneyManagementParameters_);
}
void CStrategyInstance::moneyManagementParameters(const std::shared_ptr<knobbox::Parameters>& value) {
    store(moneyManagementParameters_, value);
}

std::string CStrategyInstance::notes() const {
    return textOr("notes", "notes", "");
}
// Notes have no length rule and are stored uncut, and the getter returns them untrimmed, unlike
// the names and paths.
void CStrategyInstance::notes(const std::string& value) {
    write("notes", value, "notes");
    setDirty();
}

void CStrategyInstance::resetStrategyParameters() {
    // Looks the strategy up by the linked ID, with 0 as the fallback, and stores its defaults over
    // any adjusted parameters. If no strategy is found, the present parameters stay and the record
    // is not marked dirty.
    const auto found = createStrategyFactory()->loadByID(integerOr("strategyID", "resetStrategyParameters", 0));
    if (found) strategyParameters(found->defaultParameters());
}

void CStrategyInstance::resetMoneyManagementParameters() {
    const auto found =
        createMoneyMgrFactory()->loadByID(integerOr("MoneyManagerID", "resetMoneyManagementParameters", 0));
    // Goes through the setter, so the cached set is dropped too and the next read shows the
    // defaults.
    if (found) moneyManagementParameters(found->defaultParameters());
}

} // namespace ledgerly
