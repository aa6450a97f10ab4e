// The schema on both backends: on a fresh database every table and view, made once; a database of the
// first version brought up to date with every row kept; a newer schema left alone; a read-only database
// opened when it is current and refused clearly when it is not; the defined sizes that the validation
// rules rely on, through the views too.
#include "dbaccess/Connection.h"
#include "dbaccess/Recordset.h"
#include "dbaccess/Schema.h"
#include "testing/TestDatabase.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using dbaccess::Backend;
using dbaccess::Value;

class MigrationTest : public testsupport::DatabaseTest {
protected:
    // The tables and views with their columns, as the catalogue lists them: what a migration made.
    std::vector<std::string> catalogue(dbaccess::Connection& conn) {
        std::vector<std::string> names;
        const auto result =
            conn.backend() == Backend::SQLite
                ? conn.execute(
                      "SELECT type || ' ' || name || ' ' || COALESCE(sql, '') FROM sqlite_master ORDER BY name")
                : conn.execute("SELECT c.table_name || '.' || c.column_name || ' ' || c.data_type FROM "
                               "information_schema.columns c WHERE c.table_schema = 'public' "
                               "ORDER BY c.table_name, c.ordinal_position");
        for (const auto& row : result.rows)
            names.push_back(row[0].asText());
        return names;
    }

    // A database as a build that knew only the first version left it.
    void makeVersionOne() {
        if (GetParam() == Backend::SQLite) db().exec("PRAGMA journal_mode=WAL");
        db().exec("CREATE TABLE schema_version (version INTEGER NOT NULL)");
        for (const dbaccess::Sql statement : dbaccess::migrationStep(GetParam(), 1))
            db().exec(std::string(statement.text()));
        db().exec("INSERT INTO schema_version (version) VALUES (1)");
    }

    // Runs check with a connection string to the database that sees it read-only: on PostgreSQL a session
    // whose transactions are read-only; on SQLite a read-only file, opened in a child process (which gives
    // up root, for whom no file is read-only, and fails when check failed).
    void whileReadOnly(const std::function<void(const std::string&)>& check) {
        if (GetParam() == Backend::PostgreSQL) {
            check(db().connectionString() + " options='-c default_transaction_read_only=on'");
            return;
        }
        constexpr uid_t Nobody = 65534;
        ASSERT_EQ(::chmod(db().name().c_str(), 0444), 0);
        const bool root = ::geteuid() == 0;
        // The folder stays writable for the journal's side files, as a user's own folder is.
        if (root) {
            ASSERT_EQ(::chown(db().folder().c_str(), Nobody, Nobody), 0);
        }
        EXPECT_EXIT(
            {
                if (root && (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)) std::_Exit(2);
                check(db().connectionString());
                std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
            },
            ::testing::ExitedWithCode(0), "");
        ASSERT_EQ(::chmod(db().name().c_str(), 0644), 0);
    }
};

TEST_P(MigrationTest, AnEmptyDatabaseGetsEveryTableAndViewOnceAndTheCategories) {
    auto conn = dbaccess::openConnection(db().connectionString());
    for (dbaccess::Sql probe :
         {dbaccess::Sql("SELECT * FROM exchange"), dbaccess::Sql("SELECT * FROM account"),
          dbaccess::Sql("SELECT * FROM moneyManager"), dbaccess::Sql("SELECT * FROM strategy"),
          dbaccess::Sql("SELECT * FROM vStrategyInstances"), dbaccess::Sql("SELECT * FROM vInstrumentDetails"),
          dbaccess::Sql("SELECT * FROM ContractLocalSymbol"), dbaccess::Sql("SELECT * FROM tickdata"),
          dbaccess::Sql("SELECT * FROM bardata")})
        EXPECT_NO_THROW(conn->execute(probe)) << probe.text();
    const auto categories = conn->execute("SELECT ID, Name FROM instrumentcategory ORDER BY ID");
    ASSERT_EQ(categories.rows.size(), 6u);
    const char* names[] = {"STK", "FUT", "OPT", "CASH", "FOP", "IND"};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(categories.rows[i][0].asInteger(), int64_t(i + 1));
        EXPECT_EQ(categories.rows[i][1].asText(), names[i]);
    }
    const auto before = catalogue(*conn);
    conn->Close();

    auto again = dbaccess::openConnection(db().connectionString());
    EXPECT_EQ(catalogue(*again), before);
    EXPECT_EQ(again->execute("SELECT COUNT(*) FROM schema_version").rows[0][0].asInteger(),
              dbaccess::LatestSchemaVersion);
    EXPECT_EQ(again->execute("SELECT COUNT(*) FROM instrumentcategory").rows[0][0].asInteger(), 6);
}

TEST_P(MigrationTest, ANewerSchemaIsRefusedClearlyAndLeftAsItIs) {
    dbaccess::openConnection(db().connectionString())->Close();
    db().exec("INSERT INTO schema_version (version) VALUES (7)");
    db().exec("INSERT INTO exchange (Name) VALUES ('KEEP')");
    try {
        dbaccess::openConnection(db().connectionString());
        FAIL() << "a newer schema was opened";
    } catch (const dbaccess::DbException& e) {
        EXPECT_EQ(e.description(), "The information base has schema version 7, newer than the version this program "
                                   "knows (" +
                                       std::to_string(dbaccess::LatestSchemaVersion) + "); it has been left as it is");
        EXPECT_EQ(e.errorClass(), dbaccess::ErrorClass::Permanent);
    }
    // Untouched: the rows are there and no version was added.
    db().exec("DELETE FROM schema_version WHERE version = 7");
    auto conn = dbaccess::openConnection(db().connectionString());
    EXPECT_EQ(conn->execute("SELECT COUNT(*) FROM exchange WHERE Name = 'KEEP'").rows[0][0].asInteger(), 1);
    EXPECT_EQ(conn->execute("SELECT MAX(version) FROM schema_version").rows[0][0].asInteger(),
              dbaccess::LatestSchemaVersion);
}

TEST_P(MigrationTest, AFirstVersionDatabaseIsBroughtUpToDateKeepingEveryRow) {
    makeVersionOne();
    db().exec("INSERT INTO exchange (Name, notes, rowversion) VALUES ('CME', 'kept', 5)");
    db().exec("INSERT INTO instrument (NAME, SYMBOL, categoryid, exchangeid) VALUES ('E-mini', 'ES', 2, 1)");
    db().exec("INSERT INTO tickdata (InstrumentID, DataVersion, DateTime, baseprice) VALUES (1, 'v', " +
              std::string(GetParam() == Backend::SQLite ? "1" : "'1899-12-30 00:00:00.001'") + ", 4500.25)");
    db().exec("INSERT INTO bardata (InstrumentID, BarType, BarLengthMinutes, DateTime, closeprice) VALUES (1, 0, 5, " +
              std::string(GetParam() == Backend::SQLite ? "2" : "'1899-12-30 00:00:00.002'") + ", 4501.5)");

    auto conn = dbaccess::openConnection(db().connectionString());
    std::vector<int64_t> versions;
    for (const auto& row : conn->execute("SELECT version FROM schema_version ORDER BY version").rows)
        versions.push_back(row[0].asInteger());
    std::vector<int64_t> expected;
    for (int64_t v = 1; v <= dbaccess::LatestSchemaVersion; ++v)
        expected.push_back(v);
    EXPECT_EQ(versions, expected) << "each step once";
    const auto exchange = conn->execute("SELECT Name, notes, rowversion FROM exchange");
    ASSERT_EQ(exchange.rows.size(), 1u);
    EXPECT_EQ(exchange.rows[0], (std::vector<Value>{Value("CME"), Value("kept"), Value(5)}));
    const auto instrument = conn->execute("SELECT NAME, Category, Exchange FROM vInstrumentDetails");
    ASSERT_EQ(instrument.rows.size(), 1u);
    EXPECT_EQ(instrument.rows[0], (std::vector<Value>{Value("E-mini"), Value("FUT"), Value("CME")}));
    const auto tick = conn->execute("SELECT DateTime, baseprice FROM tickdata");
    ASSERT_EQ(tick.rows.size(), 1u);
    EXPECT_EQ(tick.rows[0], (std::vector<Value>{Value(dbaccess::DateTime{1}), Value(4500.25)}));
    const auto bar = conn->execute("SELECT DateTime, closeprice FROM bardata");
    ASSERT_EQ(bar.rows.size(), 1u);
    EXPECT_EQ(bar.rows[0], (std::vector<Value>{Value(dbaccess::DateTime{2}), Value(4501.5)}));

    // From now on another program's change moves the row version.
    db().exec("UPDATE exchange SET notes = 'theirs'");
    EXPECT_EQ(conn->execute("SELECT rowversion FROM exchange").rows[0][0].asInteger(), 6);
}

TEST_P(MigrationTest, ACurrentReadOnlyDatabaseOpensAndReads) {
    auto made = dbaccess::openConnection(db().connectionString());
    made->execute("INSERT INTO exchange (Name) VALUES ('CME')");
    made->Close();
    whileReadOnly([](const std::string& readOnly) {
        auto conn = dbaccess::openConnection(readOnly);
        EXPECT_EQ(conn->execute("SELECT Name FROM exchange").rows.at(0).at(0).asText(), "CME");
        EXPECT_EQ(conn->execute("SELECT MAX(version) FROM schema_version").rows[0][0].asInteger(),
                  dbaccess::LatestSchemaVersion);
        // Writing is what fails, with the engine's own error.
        try {
            conn->execute("INSERT INTO exchange (Name) VALUES ('LSE')");
            ADD_FAILURE() << "written";
        } catch (const dbaccess::DbException& e) {
            EXPECT_EQ(e.detail().SQLState, "25006");
        }
    });
}

TEST_P(MigrationTest, AReadOnlyDatabaseThatNeedsAMigrationIsRefusedClearlyAndOpensOnceWritable) {
    makeVersionOne();
    db().exec("INSERT INTO exchange (Name) VALUES ('CME')");
    whileReadOnly([](const std::string& readOnly) {
        try {
            dbaccess::openConnection(readOnly);
            ADD_FAILURE() << "opened";
        } catch (const dbaccess::DbException& e) {
            EXPECT_EQ(e.description(), "The information base has schema version 1 and this program needs version " +
                                           std::to_string(dbaccess::LatestSchemaVersion) +
                                           ", but it is read-only; it has been left as it is");
            EXPECT_EQ(e.detail().SQLState, "25006");
            EXPECT_EQ(e.errorClass(), dbaccess::ErrorClass::Permanent);
        }
    });
    auto conn = dbaccess::openConnection(db().connectionString());
    EXPECT_EQ(conn->execute("SELECT MAX(version) FROM schema_version").rows[0][0].asInteger(),
              dbaccess::LatestSchemaVersion);
    EXPECT_EQ(conn->execute("SELECT Name FROM exchange").rows.at(0).at(0).asText(), "CME");
}

TEST_P(MigrationTest, DefinedSizesAreTheDeclaredWidthsThroughViewsToo) {
    auto conn = dbaccess::openConnection(db().connectionString());
    struct Case {
        dbaccess::Sql source;
        const char* column;
        int32_t size;
    };
    const Case cases[] = {
        {"SELECT * FROM exchange", "Name", 20},
        {"SELECT * FROM account", "Name", 50},
        {"SELECT * FROM account", "Currency", 3},
        {"SELECT * FROM vInstrumentDetails", "NAME", 100},
        {"SELECT * FROM vInstrumentDetails", "SHORTNAME", 20},
        {"SELECT * FROM vInstrumentDetails", "SYMBOL", 10},
        {"SELECT * FROM vInstrumentDetails", "EXPIRYMONTH", 6},
        {"SELECT * FROM vInstrumentDetails", "Currency", 3},
        {"SELECT * FROM vInstrumentDetails", "InstrumentClassName", 10},
        {"SELECT * FROM moneyManager", "name", 50},
        {"SELECT * FROM moneyManager", "progID", 39},
        {"SELECT * FROM strategy", "Name", 50},
        {"SELECT * FROM strategy", "progID", 39},
        {"SELECT * FROM vStrategyInstances", "Name", 100},
        {"SELECT * FROM vStrategyInstances", "logFilePath", 255},
        {"SELECT * FROM vStrategyInstances", "logFilenameStub", 50},
    };
    for (const Case& c : cases) {
        auto rs = dbaccess::createRecordset();
        rs->Open(c.source, conn);
        EXPECT_EQ(rs->Fields(c.column).DefinedSize(), c.size) << c.source.text() << " " << c.column;
    }
}

TK_INSTANTIATE_DATABASE_TEST(MigrationTest);

} // namespace
