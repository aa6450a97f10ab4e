/*
 * Moves a database's schema forward to the version the program knows, and supplies what the SQL
 * layer needs to know about writable views and named procedures. Migrations::apply reads the
 * stored version, takes the statements of the next step for the connection's backend from
 * migrationStep, and runs them in one transaction with the row that records the step, repeating
 * until the latest version is reached. The two backends have separate statement arrays that must
 * describe the same tables and columns, because the view lists and procedure statements further
 * down are shared by both. The lookups work on constant data and hand out pointers or spans into
 * it, so callers own nothing they get back.
 */
#include "dbaccess/Schema.h"

#include "platform/Text.h"

#include <array>
#include <span>
#include <string>

namespace dbaccess {

namespace {

// Version 1 on SQLite. Declared types carry what the row set reports: VARCHAR(n) its width, DATETIME a
// date-time kept as milliseconds since 1899-12-30, CURRENCY ten-thousandths in an integer, BOOLEAN 0/1.
constexpr std::array<Sql, 15> SqliteV1 = {
    "CREATE TABLE exchange (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(20), notes TEXT, "
    "rowversion INTEGER NOT NULL DEFAULT 1)",
    "CREATE TABLE instrumentcategory (ID INTEGER PRIMARY KEY, Name VARCHAR(10) NOT NULL)",
    "INSERT INTO instrumentcategory (ID, Name) VALUES (1, 'STK'), (2, 'FUT'), (3, 'OPT'), (4, 'CASH'), "
    "(5, 'FOP'), (6, 'IND')",
    "CREATE TABLE instrument (ID INTEGER PRIMARY KEY AUTOINCREMENT, NAME VARCHAR(100), SHORTNAME VARCHAR(20), "
    "SYMBOL VARCHAR(10), EXPIRYMONTH VARCHAR(6), Currency VARCHAR(3), categoryid INTEGER, exchangeid INTEGER, "
    "contractID INTEGER, DaysBeforeExpiryToSwitch INTEGER, defaultTradeQuantity INTEGER, ExpiryDate DATETIME, "
    "PermittedOrderTypes TEXT, priceMultiplier SMALLINT, sessionStartTime DATETIME, sessionEndTime DATETIME, "
    "TickSize DOUBLE, TickValue CURRENCY, notes TEXT, rowversion INTEGER NOT NULL DEFAULT 1)",
    "CREATE VIEW vInstrumentDetails AS SELECT i.ID AS ID, i.NAME AS NAME, i.SHORTNAME AS SHORTNAME, "
    "i.SYMBOL AS SYMBOL, i.EXPIRYMONTH AS EXPIRYMONTH, i.Currency AS Currency, i.categoryid AS categoryid, "
    "c.Name AS Category, i.exchangeid AS exchangeid, e.Name AS Exchange, i.contractID AS contractID, "
    "i.DaysBeforeExpiryToSwitch AS DaysBeforeExpiryToSwitch, i.defaultTradeQuantity AS defaultTradeQuantity, "
    "i.ExpiryDate AS ExpiryDate, i.PermittedOrderTypes AS PermittedOrderTypes, "
    "i.priceMultiplier AS priceMultiplier, i.sessionStartTime AS sessionStartTime, "
    "i.sessionEndTime AS sessionEndTime, i.TickSize AS TickSize, i.TickValue AS TickValue, i.notes AS notes, "
    "i.SYMBOL AS InstrumentClassName, i.rowversion AS rowversion FROM instrument i "
    "LEFT JOIN instrumentcategory c ON c.ID = i.categoryid LEFT JOIN exchange e ON e.ID = i.exchangeid",
    "CREATE TABLE ContractLocalSymbol (ID INTEGER PRIMARY KEY AUTOINCREMENT, ProviderKey VARCHAR(50), "
    "ContractID INTEGER, LocalSymbol VARCHAR(50), rowversion INTEGER NOT NULL DEFAULT 1)",
    "CREATE TABLE account (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(50), Currency VARCHAR(3), "
    "openingBalance CURRENCY, balance CURRENCY, maxDailyDrawdown CURRENCY, maxDailyLoss CURRENCY, "
    "maxTradeDrawdown CURRENCY, maxTradeLoss CURRENCY, dailyProfitTarget CURRENCY, tradeProfitTarget CURRENCY, "
    "dailyProfitLockinTrigger CURRENCY, tradeProfitLockinTrigger CURRENCY, dailyProfitLockinFactor REAL, "
    "tradeProfitLockinFactor REAL, maxSize INTEGER, tradingTimes TEXT, notes TEXT, "
    "rowversion INTEGER NOT NULL DEFAULT 1)",
    "CREATE TABLE moneyManager (ID INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR(50), progID VARCHAR(39), "
    "description TEXT, defaultParameters BLOB, rowversion INTEGER NOT NULL DEFAULT 1)",
    "CREATE TABLE strategy (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(50), progID VARCHAR(39), "
    "description TEXT, defaultParameters BLOB, rowversion INTEGER NOT NULL DEFAULT 1)",
    "CREATE TABLE strategyinstance (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(100), "
    "strategyID INTEGER, AccountID INTEGER, MoneyManagerID INTEGER, instrumentID INTEGER, "
    "logToDatabase BOOLEAN, logToFile BOOLEAN, logFilePath VARCHAR(255), logFilenameStub VARCHAR(50), "
    "RecordTradesToDatabase BOOLEAN, RecordTradesToFile BOOLEAN, tradesFilePath VARCHAR(255), "
    "tradesFilenameStub VARCHAR(50), strategyParameters BLOB, moneymanagerparameters BLOB, notes TEXT, "
    "rowversion INTEGER NOT NULL DEFAULT 1)",
    "CREATE VIEW vStrategyInstances AS SELECT si.ID AS ID, si.Name AS Name, s.Name AS strategy, "
    "si.strategyID AS strategyID, a.Name AS Account, si.AccountID AS AccountID, m.name AS MoneyManager, "
    "si.MoneyManagerID AS MoneyManagerID, i.NAME AS instrument, si.instrumentID AS instrumentID, "
    "si.logToDatabase AS logToDatabase, si.logToFile AS logToFile, si.logFilePath AS logFilePath, "
    "si.logFilenameStub AS logFilenameStub, si.RecordTradesToDatabase AS RecordTradesToDatabase, "
    "si.RecordTradesToFile AS RecordTradesToFile, si.tradesFilePath AS tradesFilePath, "
    "si.tradesFilenameStub AS tradesFilenameStub, si.strategyParameters AS strategyParameters, "
    "si.moneymanagerparameters AS moneymanagerparameters, si.notes AS notes, si.rowversion AS rowversion "
    "FROM strategyinstance si LEFT JOIN strategy s ON s.ID = si.strategyID "
    "LEFT JOIN account a ON a.ID = si.AccountID LEFT JOIN moneyManager m ON m.ID = si.MoneyManagerID "
    "LEFT JOIN instrument i ON i.ID = si.instrumentID",
    "CREATE TABLE tickdata (ID INTEGER PRIMARY KEY AUTOINCREMENT, InstrumentID INTEGER NOT NULL, "
    "DataVersion VARCHAR(255) NOT NULL, DateTime DATETIME NOT NULL, baseprice DOUBLE, data BLOB)",
    "CREATE INDEX tickdata_range ON tickdata (InstrumentID, DataVersion, DateTime, ID)",
    "CREATE TABLE bardata (ID INTEGER PRIMARY KEY AUTOINCREMENT, InstrumentID INTEGER NOT NULL, "
    "BarType INTEGER NOT NULL, BarLengthMinutes INTEGER NOT NULL, DateTime DATETIME NOT NULL, "
    "openprice DOUBLE, highprice DOUBLE, lowprice DOUBLE, closeprice DOUBLE, volume INTEGER, "
    "tickvolume INTEGER, openinterest INTEGER, UNIQUE (InstrumentID, BarType, BarLengthMinutes, DateTime))",
    "CREATE INDEX instrument_symbol ON instrument (SYMBOL, EXPIRYMONTH)",
};

// Version 1 on PostgreSQL: the same tables, with the server's own types, and the ASCII-only case fold
// that SQLite's LIKE has built in (lower() would follow the database's locale).
constexpr std::array<Sql, 16> PostgresV1 = {
    "CREATE TABLE exchange (ID integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, Name varchar(20), "
    "notes text, rowversion integer NOT NULL DEFAULT 1)",
    "CREATE TABLE instrumentcategory (ID integer PRIMARY KEY, Name varchar(10) NOT NULL)",
    "INSERT INTO instrumentcategory (ID, Name) VALUES (1, 'STK'), (2, 'FUT'), (3, 'OPT'), (4, 'CASH'), "
    "(5, 'FOP'), (6, 'IND')",
    "CREATE TABLE instrument (ID integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, NAME varchar(100), "
    "SHORTNAME varchar(20), SYMBOL varchar(10), EXPIRYMONTH varchar(6), Currency varchar(3), categoryid integer, "
    "exchangeid integer, contractID integer, DaysBeforeExpiryToSwitch integer, defaultTradeQuantity integer, "
    "ExpiryDate timestamp(3), PermittedOrderTypes text, priceMultiplier smallint, sessionStartTime timestamp(3), "
    "sessionEndTime timestamp(3), TickSize double precision, TickValue bigint, notes text, "
    "rowversion integer NOT NULL DEFAULT 1)",
    "CREATE VIEW vInstrumentDetails AS SELECT i.ID AS ID, i.NAME AS NAME, i.SHORTNAME AS SHORTNAME, "
    "i.SYMBOL AS SYMBOL, i.EXPIRYMONTH AS EXPIRYMONTH, i.Currency AS Currency, i.categoryid AS categoryid, "
    "c.Name AS Category, i.exchangeid AS exchangeid, e.Name AS Exchange, i.contractID AS contractID, "
    "i.DaysBeforeExpiryToSwitch AS DaysBeforeExpiryToSwitch, i.defaultTradeQuantity AS defaultTradeQuantity, "
    "i.ExpiryDate AS ExpiryDate, i.PermittedOrderTypes AS PermittedOrderTypes, "
    "i.priceMultiplier AS priceMultiplier, i.sessionStartTime AS sessionStartTime, "
    "i.sessionEndTime AS sessionEndTime, i.TickSize AS TickSize, i.TickValue AS TickValue, i.notes AS notes, "
    "i.SYMBOL AS InstrumentClassName, i.rowversion AS rowversion FROM instrument i "
    "LEFT JOIN instrumentcategory c ON c.ID = i.categoryid LEFT JOIN exchange e ON e.ID = i.exchangeid",
    "CREATE TABLE ContractLocalSymbol (ID integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
    "ProviderKey varchar(50), ContractID integer, LocalSymbol varchar(50), rowversion integer NOT NULL DEFAULT 1)",
    "CREATE TABLE account (ID integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, Name varchar(50), "
    "Currency varchar(3), openingBalance bigint, balance bigint, maxDailyDrawdown bigint, maxDailyLoss bigint, "
    "maxTradeDrawdown bigint, maxTradeLoss bigint, dailyProfitTarget bigint, tradeProfitTarget bigint, "
    "dailyProfitLockinTrigger bigint, tradeProfitLockinTrigger bigint, dailyProfitLockinFactor real, "
    "tradeProfitLockinFactor real, maxSize integer, tradingTimes text, notes text, "
    "rowversion integer NOT NULL DEFAULT 1)",
    "CREATE TABLE moneyManager (ID integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, name varchar(50), "
    "progID varchar(39), description text, defaultParameters bytea, rowversion integer NOT NULL DEFAULT 1)",
    "CREATE TABLE strategy (ID integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, Name varchar(50), "
    "progID varchar(39), description text, defaultParameters bytea, rowversion integer NOT NULL DEFAULT 1)",
    "CREATE TABLE strategyinstance (ID integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, Name varchar(100), "
    "strategyID integer, AccountID integer, MoneyManagerID integer, instrumentID integer, logToDatabase boolean, "
    "logToFile boolean, logFilePath varchar(255), logFilenameStub varchar(50), RecordTradesToDatabase boolean, "
    "RecordTradesToFile boolean, tradesFilePath varchar(255), tradesFilenameStub varchar(50), "
    "strategyParameters bytea, moneymanagerparameters bytea, notes text, rowversion integer NOT NULL DEFAULT 1)",
    "CREATE VIEW vStrategyInstances AS SELECT si.ID AS ID, si.Name AS Name, s.Name AS strategy, "
    "si.strategyID AS strategyID, a.Name AS Account, si.AccountID AS AccountID, m.name AS MoneyManager, "
    "si.MoneyManagerID AS MoneyManagerID, i.NAME AS instrument, si.instrumentID AS instrumentID, "
    "si.logToDatabase AS logToDatabase, si.logToFile AS logToFile, si.logFilePath AS logFilePath, "
    "si.logFilenameStub AS logFilenameStub, si.RecordTradesToDatabase AS RecordTradesToDatabase, "
    "si.RecordTradesToFile AS RecordTradesToFile, si.tradesFilePath AS tradesFilePath, "
    "si.tradesFilenameStub AS tradesFilenameStub, si.strategyParameters AS strategyParameters, "
    "si.moneymanagerparameters AS moneymanagerparameters, si.notes AS notes, si.rowversion AS rowversion "
    "FROM strategyinstance si LEFT JOIN strategy s ON s.ID = si.strategyID "
    "LEFT JOIN account a ON a.ID = si.AccountID LEFT JOIN moneyManager m ON m.ID = si.MoneyManagerID "
    "LEFT JOIN instrument i ON i.ID = si.instrumentID",
    "CREATE TABLE tickdata (ID bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, InstrumentID integer NOT NULL, "
    "DataVersion varchar(255) NOT NULL, DateTime timestamp(3) NOT NULL, baseprice double precision, data bytea)",
    "CREATE INDEX tickdata_range ON tickdata (InstrumentID, DataVersion, DateTime, ID)",
    "CREATE TABLE bardata (ID bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, InstrumentID integer NOT NULL, "
    "BarType integer NOT NULL, BarLengthMinutes integer NOT NULL, DateTime timestamp(3) NOT NULL, "
    "openprice double precision, highprice double precision, lowprice double precision, "
    "closeprice double precision, volume integer, tickvolume integer, openinterest integer, "
    "UNIQUE (InstrumentID, BarType, BarLengthMinutes, DateTime))",
    "CREATE INDEX instrument_symbol ON instrument (SYMBOL, EXPIRYMONTH)",
    "CREATE FUNCTION ascii_fold(text) RETURNS text LANGUAGE sql IMMUTABLE STRICT AS "
    "$$ SELECT translate($1, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz') $$",
};

// Version 2 on SQLite: an update that leaves a row's version where it was (any writer but the row set,
// which moves it itself) moves it after the fact. The trigger's own update moves it, so it does not fire
// again.
constexpr std::array<Sql, 7> SqliteV2 = {
    "CREATE TRIGGER exchange_rowversion AFTER UPDATE ON exchange FOR EACH ROW "
    "WHEN NEW.rowversion = OLD.rowversion BEGIN "
    "UPDATE exchange SET rowversion = OLD.rowversion + 1 WHERE ID = NEW.ID; END",
    "CREATE TRIGGER instrument_rowversion AFTER UPDATE ON instrument FOR EACH ROW "
    "WHEN NEW.rowversion = OLD.rowversion BEGIN "
    "UPDATE instrument SET rowversion = OLD.rowversion + 1 WHERE ID = NEW.ID; END",
    "CREATE TRIGGER ContractLocalSymbol_rowversion AFTER UPDATE ON ContractLocalSymbol FOR EACH ROW "
    "WHEN NEW.rowversion = OLD.rowversion BEGIN "
    "UPDATE ContractLocalSymbol SET rowversion = OLD.rowversion + 1 WHERE ID = NEW.ID; END",
    "CREATE TRIGGER account_rowversion AFTER UPDATE ON account FOR EACH ROW "
    "WHEN NEW.rowversion = OLD.rowversion BEGIN "
    "UPDATE account SET rowversion = OLD.rowversion + 1 WHERE ID = NEW.ID; END",
    "CREATE TRIGGER moneyManager_rowversion AFTER UPDATE ON moneyManager FOR EACH ROW "
    "WHEN NEW.rowversion = OLD.rowversion BEGIN "
    "UPDATE moneyManager SET rowversion = OLD.rowversion + 1 WHERE ID = NEW.ID; END",
    "CREATE TRIGGER strategy_rowversion AFTER UPDATE ON strategy FOR EACH ROW "
    "WHEN NEW.rowversion = OLD.rowversion BEGIN "
    "UPDATE strategy SET rowversion = OLD.rowversion + 1 WHERE ID = NEW.ID; END",
    "CREATE TRIGGER strategyinstance_rowversion AFTER UPDATE ON strategyinstance FOR EACH ROW "
    "WHEN NEW.rowversion = OLD.rowversion BEGIN "
    "UPDATE strategyinstance SET rowversion = OLD.rowversion + 1 WHERE ID = NEW.ID; END",
};

// Version 2 on PostgreSQL: the same rule, applied to the row before it is written.
constexpr std::array<Sql, 8> PostgresV2 = {
    "CREATE FUNCTION move_rowversion() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
    "IF NEW.rowversion = OLD.rowversion THEN NEW.rowversion := OLD.rowversion + 1; END IF; "
    "RETURN NEW; END $$",
    "CREATE TRIGGER exchange_rowversion BEFORE UPDATE ON exchange FOR EACH ROW EXECUTE FUNCTION move_rowversion()",
    "CREATE TRIGGER instrument_rowversion BEFORE UPDATE ON instrument FOR EACH ROW "
    "EXECUTE FUNCTION move_rowversion()",
    "CREATE TRIGGER ContractLocalSymbol_rowversion BEFORE UPDATE ON ContractLocalSymbol FOR EACH ROW "
    "EXECUTE FUNCTION move_rowversion()",
    "CREATE TRIGGER account_rowversion BEFORE UPDATE ON account FOR EACH ROW EXECUTE FUNCTION move_rowversion()",
    "CREATE TRIGGER moneyManager_rowversion BEFORE UPDATE ON moneyManager FOR EACH ROW "
    "EXECUTE FUNCTION move_rowversion()",
    "CREATE TRIGGER strategy_rowversion BEFORE UPDATE ON strategy FOR EACH ROW EXECUTE FUNCTION move_rowversion()",
    "CREATE TRIGGER strategyinstance_rowversion BEFORE UPDATE ON strategyinstance FOR EACH ROW "
    "EXECUTE FUNCTION move_rowversion()",
};

// Any 64-bit number of our own: the lock that serialises migrations of one database.
constexpr Sql LockMigrations = "SELECT pg_advisory_xact_lock(7306231904518)";
// The table gains one row for a step applied and keeps the earlier rows, so it doubles as a list
// of the steps taken. IF NOT EXISTS lets apply run this on each pass of its loop without asking
// first.
constexpr Sql MakeVersionTable = "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)";
// MAX picks the current version out of the rows of earlier steps: rows 1 and 2 read as 2. Over an
// empty table MAX is NULL, which COALESCE turns into 0, the same answer as for a database without
// the table.
constexpr Sql ReadVersion = "SELECT COALESCE(MAX(version), 0) FROM schema_version";
// Adds a row and leaves the earlier ones alone, which is why ReadVersion has to take the maximum.
constexpr Sql RecordVersion = "INSERT INTO schema_version (version) VALUES ($1)";
// Whether the version table is there, asked without writing anything.
constexpr Sql SqliteHasVersionTable =
    "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'schema_version'";
// to_regclass gives NULL for a name it cannot find, where a plain reference to the table would
// raise an error. COUNT(*) without a FROM clause counts one implied row if the condition holds, so
// the answer is 1 or 0, in the same one-row, one-column shape as the SQLite query.
constexpr Sql PostgresHasVersionTable = "SELECT COUNT(*) WHERE to_regclass('schema_version') IS NOT NULL";
// The state both backends give a write refused by a read-only database or session.
constexpr std::string_view ReadOnlyState = "25006";

// Called from two places in apply: before any transaction is open, and again inside one. In the
// second case the exception passes through apply's own handler, which rolls back and sends it on
// unchanged, because the state set here is not ReadOnlyState.
[[noreturn]] void refuseNewer(int64_t found) {
    DbError e;
    e.Number = errnum::InvalidArgument;
    // Both numbers go into the text, so the reader can tell how far the database is ahead of the
    // program.
    e.Description = "The information base has schema version " + std::to_string(found) +
                    ", newer than the version this program knows (" + std::to_string(LatestSchemaVersion) +
                    "); it has been left as it is";
    e.Source = "dbaccess";
    // 0A000 is the standard SQLSTATE for a feature that is not supported. It must stay different
    // from ReadOnlyState, or apply would reword this refusal as a read-only one.
    e.SQLState = "0A000";
    throw DbException(std::move(e), "dbaccess.Migrations::apply");
}

// The engine's refusal, told as what it means here.
[[noreturn]] void refuseReadOnly(int64_t found, DbError refusal) {
    // The error is taken by value, so the rewording touches this function's copy. What is not
    // assigned here, such as the SQLSTATE, stays as the backend reported it, and callers can still
    // test for it.
    refusal.Description = "The information base has schema version " + std::to_string(found) +
                          " and this program needs version " + std::to_string(LatestSchemaVersion) +
                          ", but it is read-only; it has been left as it is";
    // Trying again meets the same refusal for as long as the database stays read-only, so this
    // class replaces whatever the backend's error carried.
    refusal.errorClass = ErrorClass::Permanent;
    throw DbException(std::move(refusal), "dbaccess.Migrations::apply");
}

// The stored version, read without writing: 0 for a database that has none yet.
int64_t storedVersion(Connection& connection) {
    // Two questions are asked instead of one, because reading the version from a table that does
    // not exist would be an error and not an empty answer. The first needs a text of its own for
    // each backend, since each keeps its catalogue differently; the second is common to both.
    const bool sqlite = connection.backend() == Backend::SQLite;
    // An aggregate without GROUP BY returns one row even when it counts nothing, so taking row 0,
    // column 0 holds for both forms of the query.
    if (connection.execute(sqlite ? SqliteHasVersionTable : PostgresHasVersionTable).rows.at(0).at(0).asInteger() == 0)
        return 0;
    // A version table with no rows also gives 0 here, so it is treated like a database that has
    // never been migrated.
    return connection.execute(ReadVersion).rows.at(0).at(0).asInteger();
}

// Runs inside the catch handlers of apply. The exception of a failed rollback is caught and
// finished with here, so the bare throw that follows in the caller still sends on the exception
// that started it.
void rollback(Connection& connection) {
    // On a closed connection there is nothing left to send a rollback to, and trying would add a
    // second failure to the first.
    if (!connection.isOpen()) return;
    try {
        connection.rollbackTransaction();
    } catch (const platform::Error&) { // the first failure is the one to report
    }
}

} // namespace

// Gives the statements of one step as a span over a constexpr array, so nothing is copied and the
// result stays valid for the life of the program. A step that a database has recorded is not run
// on it again: editing an existing array changes new databases only, and a change meant for
// existing ones needs a new version number.
std::span<const Sql> migrationStep(Backend backend, int32_t version) {
    const bool sqlite = backend == Backend::SQLite;
    switch (version) {
    // Order matters inside a step: the tables come before the views and indexes that name them,
    // and instrumentcategory is made before its six rows go in. The PostgreSQL list is one longer
    // for ascii_fold. That makes the arrays different types, so both branches are converted to a
    // span for the conditional to have one type.
    case 1:
        return sqlite ? std::span<const Sql>(SqliteV1) : std::span<const Sql>(PostgresV1);
    // Covers the seven tables that have a rowversion column; instrumentcategory, tickdata and
    // bardata have none. Take a row at version 4 changed by a statement that does not mention
    // rowversion: the trigger sees 4 on both sides and makes it 5. A writer that sets 5 itself is
    // left alone. On PostgreSQL the shared function must be created before the triggers that call
    // it, so it stands first.
    case 2:
        return sqlite ? std::span<const Sql>(SqliteV2) : std::span<const Sql>(PostgresV2);
    // An unknown version yields an empty span, not an error. The loop in apply would then run
    // nothing and still record the version as done, so raising LatestSchemaVersion and adding its
    // case here belong in one change.
    default:
        return {};
    }
}

// With a latest version of 2, an empty database takes three passes: the first runs step 1 and
// records 1, the second runs step 2 and records 2, the third reads 2 and returns. Each step
// commits on its own, so a failure in step 2 leaves a complete version 1, and the next call
// carries on from there.
void Migrations::apply(Connection& connection) {
    // A current database is only read: nothing is locked, made or written, so a read-only one opens.
    const int64_t found = storedVersion(connection);
    // Decided before any transaction is begun, so a database from a newer program is refused
    // without being touched.
    if (found > LatestSchemaVersion) refuseNewer(found);
    if (found == LatestSchemaVersion) return;
    // The loop has no count of its own. A pass that runs a step raises the stored version by one,
    // and the way out is the return at the latest version or an exception.
    for (;;) {
        // Stands outside the try block: if the transaction cannot be begun there is nothing to
        // roll back, and the error leaves as it was raised.
        connection.beginTransaction();
        try {
            // The lock belongs to the transaction, so commit or rollback releases it and no unlock
            // is needed. It has to come before the version is read below: otherwise two programs
            // starting together could both read 0 and both try to create the tables of step 1.
            // SQLite admits one writer to a database at a time and has no such function.
            if (connection.backend() == Backend::PostgreSQL) connection.execute(LockMigrations);
            // Made inside the transaction, so if the first step fails the version table goes away
            // with it and the database is as it was before the call.
            connection.execute(MakeVersionTable);
            // Read again because the earlier value was taken without a lock. If another program
            // brought the database from 0 to 2 while this one waited, found is still 0 but this
            // reads 2, and no step is repeated.
            const int64_t version = connection.execute(ReadVersion).rows.at(0).at(0).asInteger();
            // The check is repeated for the same reason: the program that held the lock may have
            // been a newer one. The throw goes through the handlers below, which end the
            // transaction.
            if (version > LatestSchemaVersion) refuseNewer(version);
            if (version == LatestSchemaVersion) {
                // Ends the transaction even though no step was run in this pass; on PostgreSQL
                // this is also what lets the next waiting program go on.
                connection.commitTransaction();
                return;
            }
            // The checks above leave a version below LatestSchemaVersion, so the sum is at most
            // that constant and narrowing it loses nothing.
            const auto next = static_cast<int32_t>(version + 1);
            // Statements run one at a time in array order, and the first that throws ends the step
            // and drops the ones already run along with it.
            for (const Sql& statement : migrationStep(connection.backend(), next))
                connection.execute(statement);
            // Written in the same transaction as the step's statements, so the recorded number and
            // the tables cannot disagree. If it were committed separately, a stop between the two
            // would make the next run create tables that already exist.
            connection.execute(RecordVersion, {Value(next)});
            connection.commitTransaction();
        } catch (const DbException& e) {
            // The rollback comes before the error is looked at, so both ways out of this handler
            // leave with the transaction ended. The caught exception stays valid meanwhile, as it
            // lives until the handler is left.
            rollback(connection);
            // The SQLSTATE alone picks out a read-only refusal, whichever statement met it.
            // refuseReadOnly throws a new exception in place of the caught one, with a text that
            // names the version found and the version needed.
            if (e.detail().SQLState == ReadOnlyState) refuseReadOnly(found, e.detail());
            throw;
        } catch (...) {
            // Takes what is not a DbException, for example a failed memory allocation, so that
            // such an error does not leave the transaction open on the caller's connection.
            rollback(connection);
            throw;
        }
    }
}

namespace {

// The instrument's own columns, as the view names them and as the table does.
const UpdatableView InstrumentDetails{"vInstrumentDetails",
                                      "instrument",
                                      {{"NAME", "NAME"},
                                       {"SHORTNAME", "SHORTNAME"},
                                       {"SYMBOL", "SYMBOL"},
                                       {"EXPIRYMONTH", "EXPIRYMONTH"},
                                       {"Currency", "Currency"},
                                       {"categoryid", "categoryid"},
                                       {"exchangeid", "exchangeid"},
                                       {"contractID", "contractID"},
                                       {"DaysBeforeExpiryToSwitch", "DaysBeforeExpiryToSwitch"},
                                       {"defaultTradeQuantity", "defaultTradeQuantity"},
                                       {"ExpiryDate", "ExpiryDate"},
                                       {"PermittedOrderTypes", "PermittedOrderTypes"},
                                       {"priceMultiplier", "priceMultiplier"},
                                       {"sessionStartTime", "sessionStartTime"},
                                       {"sessionEndTime", "sessionEndTime"},
                                       {"TickSize", "TickSize"},
                                       {"TickValue", "TickValue"},
                                       {"notes", "notes"}}};

// Each pair is the view's column name, then the table's. The view's strategy, Account,
// MoneyManager and instrument columns are missing because they are names read from joined tables;
// a row is pointed at another strategy through strategyID, not through the name. ID and rowversion
// are not in the list either. A column added to the table needs an entry here, and a place in the
// view, before it can be written through the view.
const UpdatableView StrategyInstances{"vStrategyInstances",
                                      "strategyinstance",
                                      {{"Name", "Name"},
                                       {"strategyID", "strategyID"},
                                       {"AccountID", "AccountID"},
                                       {"MoneyManagerID", "MoneyManagerID"},
                                       {"instrumentID", "instrumentID"},
                                       {"logToDatabase", "logToDatabase"},
                                       {"logToFile", "logToFile"},
                                       {"logFilePath", "logFilePath"},
                                       {"logFilenameStub", "logFilenameStub"},
                                       {"RecordTradesToDatabase", "RecordTradesToDatabase"},
                                       {"RecordTradesToFile", "RecordTradesToFile"},
                                       {"tradesFilePath", "tradesFilePath"},
                                       {"tradesFilenameStub", "tradesFilenameStub"},
                                       {"strategyParameters", "strategyParameters"},
                                       {"moneymanagerparameters", "moneymanagerparameters"},
                                       {"notes", "notes"}}};

// The order of the parameter names is the numbering of the placeholders in procedureStatement: for
// FetchBarData, @NumberRequired is fourth and so is $4, the LIMIT, although it comes last in the
// statement. Reordering a list without renumbering its statement would bind values to the wrong
// places. The flag is true for the two that select rows and false for the two that insert.
const std::array<Procedure, 4> Procedures = {{
    {"FetchTickData", {"@InstrumentID", "@DataVersion", "@FromTime", "@ToTime"}, true},
    {"WriteTickData", {"@InstrumentID", "@DataVersion", "@DateAndTime", "@BasePrice", "@Data"}, false},
    {"FetchBarData", {"@InstrumentID", "@BarType", "@BarLength", "@NumberRequired", "@From", "@To"}, true},
    {"WriteBarData",
     {"@InstrumentID", "@BarType", "@BarLength", "@DateAndTime", "@OpenPrice", "@HighPrice", "@LowPrice", "@ClosePrice",
      "@Volume", "@TickVolume", "@OpenInterest"},
     false},
}};

} // namespace

// The result points to a constant of this module and must not be deleted. Null means the name is
// not one of the views that can be written through, which is also the answer for a plain table.
const UpdatableView* findUpdatableView(std::string_view name) {
    // A new updatable view has to be added to this list as well as defined above, or it will not
    // be found.
    for (const UpdatableView* v : {&InstrumentDetails, &StrategyInstances})
        if (platform::iequals(v->view, name)) return v;
    return nullptr;
}

// Matches with iequals and returns the table's own entry, not the caller's text.
// procedureStatement relies on this: it compares with ==, so a call spelled fetchtickdata still
// reaches the right statement through the entry's spelling.
const Procedure* findProcedure(std::string_view name) {
    for (const Procedure& p : Procedures)
        if (platform::iequals(p.name, name)) return &p;
    return nullptr;
}

// Expects an entry from findProcedure. The final return has no test of its own and serves
// WriteBarData, so a further procedure needs its branch ahead of it. Both fetches take the start
// of the range and leave out its end, so adjoining ranges share no row. With 500 bars in the range
// and 100 asked for, descending order before LIMIT gives the latest 100, not the earliest.
Sql procedureStatement(const Procedure& procedure) {
    // Rows of a range come in period order, and rows of one period in the order they were written.
    if (procedure.name == "FetchTickData")
        return "SELECT DateTime, baseprice, data FROM tickdata WHERE InstrumentID = $1 AND DataVersion = $2 "
               "AND DateTime >= $3 AND DateTime < $4 ORDER BY DateTime, ID";
    // Ticks are plainly inserted: tickdata has no unique key over instrument, version and time, so
    // writing the same period twice stores two rows, which ID then keeps in order when fetched.
    // Bars differ. The conflict clause of the last statement names the four columns of bardata's
    // UNIQUE constraint and needs that constraint to match them, so a change to one must be made
    // to the other.
    if (procedure.name == "WriteTickData")
        return "INSERT INTO tickdata (InstrumentID, DataVersion, DateTime, baseprice, data) "
               "VALUES ($1, $2, $3, $4, $5)";
    // The newest bars first: the reader walks them from the last row back.
    if (procedure.name == "FetchBarData")
        return "SELECT DateTime, BarType, BarLengthMinutes, openprice, highprice, lowprice, closeprice, volume, "
               "tickvolume, openinterest FROM bardata WHERE InstrumentID = $1 AND BarType = $2 "
               "AND BarLengthMinutes = $3 AND DateTime >= $5 AND DateTime < $6 ORDER BY DateTime DESC LIMIT $4";
    // A bar written again replaces the one stored.
    return "INSERT INTO bardata (InstrumentID, BarType, BarLengthMinutes, DateTime, openprice, highprice, lowprice, "
           "closeprice, volume, tickvolume, openinterest) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11) "
           "ON CONFLICT (InstrumentID, BarType, BarLengthMinutes, DateTime) DO UPDATE SET "
           "openprice = excluded.openprice, highprice = excluded.highprice, lowprice = excluded.lowprice, "
           "closeprice = excluded.closeprice, volume = excluded.volume, tickvolume = excluded.tickvolume, "
           "openinterest = excluded.openinterest";
}

} // namespace dbaccess
