// The schema on a fresh database, on both backends: every table and view, made once; a newer schema
// left alone; the defined sizes that the validation rules rely on, through the views too.
#include "dbaccess/Connection.h"
#include "dbaccess/Recordset.h"
#include "dbaccess/Schema.h"
#include "testing/TestDatabase.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(again->execute("SELECT COUNT(*) FROM schema_version").rows[0][0].asInteger(), 1);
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
                                   "knows (1); it has been left as it is");
        EXPECT_EQ(e.errorClass(), dbaccess::ErrorClass::Permanent);
    }
    // Untouched: the rows are there and no version was added.
    db().exec("DELETE FROM schema_version WHERE version = 7");
    auto conn = dbaccess::openConnection(db().connectionString());
    EXPECT_EQ(conn->execute("SELECT COUNT(*) FROM exchange WHERE Name = 'KEEP'").rows[0][0].asInteger(), 1);
    EXPECT_EQ(conn->execute("SELECT MAX(version) FROM schema_version").rows[0][0].asInteger(), 1);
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
