// Connections on both backends: values bound and read back exactly, the table intact whatever the text;
// the LIKE search; failures recorded with their SQL state; closed connections; and where a password may
// not go.
#include "dbaccess/Connection.h"
#include "dbaccess/ConnectionString.h"
#include "dbaccess/Recordset.h"
#include "testing/TestDatabase.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using dbaccess::Value;

class ConnectionTest : public testsupport::DatabaseTest {};

TEST_P(ConnectionTest, TextsRoundTripAsTheyAreAndTheTableStaysIntact) {
    auto conn = dbaccess::openConnection(db().connectionString());
    std::string twoByte;
    for (int i = 0; i < 20; ++i)
        twoByte += "é";
    const std::vector<std::string> texts = {"O'Brien", "'; DROP TABLE exchange; --", "back\\slash", "Zürich", twoByte};
    for (const auto& text : texts)
        conn->execute("INSERT INTO exchange (Name, notes) VALUES ($1, $2)",
                      {Value(text.size() <= 20 || text == twoByte ? text : std::string("long")), Value(text)});
    const auto rows = conn->execute("SELECT Name, notes FROM exchange ORDER BY ID");
    ASSERT_EQ(rows.rows.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(rows.rows[i][1].asText(), texts[i]);
    // Twenty two-byte characters fit the twenty-character column.
    EXPECT_EQ(rows.rows[4][0].asText(), twoByte);
    EXPECT_EQ(conn->execute("SELECT COUNT(*) FROM exchange WHERE notes = $1", {Value(texts[1])}).rows[0][0].asInteger(),
              1);
    // Equality is exact: no case folding.
    EXPECT_EQ(conn->execute("SELECT COUNT(*) FROM exchange WHERE Name = $1", {Value("o'brien")}).rows[0][0].asInteger(),
              0);
}

TEST_P(ConnectionTest, LikeSearchFoldsAsciiCaseOnlyAndTakesQuotesAndWildcardsAsValues) {
    auto conn = dbaccess::openConnection(db().connectionString());
    for (const char* name : {"O'Brien", "o'brien & co", "OBrien", "100% Gold", "1000 Gold", "ZÜRICH"})
        conn->execute("INSERT INTO exchange (Name) VALUES ($1)", {Value(name)});
    auto search = [&](const char* criterion) {
        std::vector<std::string> found;
        for (const auto& row : conn->execute("SELECT Name FROM exchange WHERE ascii_fold(Name) LIKE ascii_fold($1) "
                                             "ESCAPE '\\' ORDER BY ID",
                                             {Value(criterion)})
                                   .rows)
            found.push_back(row[0].asText());
        return found;
    };
    EXPECT_EQ(search("o'b%"), (std::vector<std::string>{"O'Brien", "o'brien & co"}));
    EXPECT_EQ(search("%\\%%"), (std::vector<std::string>{"100% Gold"}));
    EXPECT_EQ(search("100%"), (std::vector<std::string>{"100% Gold", "1000 Gold"}));
    EXPECT_EQ(search("zürich"), std::vector<std::string>{}); // only ASCII letters fold
    EXPECT_EQ(search("zÜrich"), (std::vector<std::string>{"ZÜRICH"}));
}

TEST_P(ConnectionTest, NumbersDatesAndBytesRoundTripExactly) {
    auto conn = dbaccess::openConnection(db().connectionString());
    const dbaccess::Bytes bytes = {0, 1, 0x7f, 0x80, 0xff, 0, '\'', '\\'};
    const dbaccess::DateTime when = dbaccess::toDateTime(46023.0 + 0.5 + 0.123 / 86400.0);
    conn->execute("INSERT INTO tickdata (InstrumentID, DataVersion, DateTime, baseprice, data) "
                  "VALUES ($1, $2, $3, $4, $5)",
                  {Value(7), Value("v1"), Value(when), Value(0.1 + 0.2), Value(bytes)});
    conn->execute("INSERT INTO account (Name, balance) VALUES ($1, $2)", {Value("a"), Value(int64_t(-92233720368547))});
    const auto tick = conn->execute("SELECT DateTime, baseprice, data FROM tickdata");
    EXPECT_EQ(tick.rows[0][0].asDateTime(), when);
    EXPECT_EQ(tick.rows[0][1].asReal(), 0.1 + 0.2);
    EXPECT_EQ(tick.rows[0][2].asBlob(), bytes);
    EXPECT_EQ(conn->execute("SELECT balance FROM account").rows[0][0].asInteger(), -92233720368547);
    EXPECT_EQ(dbaccess::toDate(when), 46023.0 + 0.5 + 0.123 / 86400.0);
}

TEST_P(ConnectionTest, TextWithANulIsRefusedOnEveryPathAndNothingIsWritten) {
    auto conn = dbaccess::openConnection(db().connectionString());
    const std::string nul("ab\0cd", 5);
    const auto expectRefused = [&](auto&& call, const char* what) {
        SCOPED_TRACE(what);
        conn->errors().Clear();
        try {
            call();
            ADD_FAILURE() << "stored";
        } catch (const dbaccess::DbException& e) {
            EXPECT_EQ(e.number(), dbaccess::errnum::InvalidArgument);
            EXPECT_EQ(e.description(), "A text that holds a NUL character cannot be stored");
            EXPECT_EQ(e.detail().SQLState, "22021");
            EXPECT_EQ(e.errorClass(), dbaccess::ErrorClass::Permanent);
        }
        EXPECT_EQ(conn->errors().Count(), 1) << "recorded like any failure";
    };
    expectRefused([&] { conn->execute("INSERT INTO exchange (Name) VALUES ($1)", {Value(nul)}); }, "a name");
    expectRefused([&] { conn->execute("INSERT INTO instrument (SYMBOL) VALUES ($1)", {Value(nul)}); }, "a symbol");
    expectRefused(
        [&] {
            conn->execute("INSERT INTO exchange (Name, notes) VALUES ($1, $2)", {Value("x"), Value(nul)});
        },
        "notes after a clean value");
    expectRefused([&] { conn->execute("INSERT INTO exchange (Name) VALUES ($1)", {Value(std::string(1, '\0'))}); },
                  "a NUL alone");
    dbaccess::Command write;
    write.CommandText = "WriteTickData";
    write.Parameters = {
        dbaccess::Command::CreateParameter("@InstrumentID", dbaccess::adInteger, dbaccess::adParamInput, 0, Value(1)),
        dbaccess::Command::CreateParameter("@DataVersion", dbaccess::adVarChar, dbaccess::adParamInput, 255,
                                           Value(nul)),
        dbaccess::Command::CreateParameter("@DateAndTime", dbaccess::adDate, dbaccess::adParamInput, 0, Value(46023.0)),
        dbaccess::Command::CreateParameter("@BasePrice", dbaccess::adDouble, dbaccess::adParamInput, 0, Value(1.5)),
        dbaccess::Command::CreateParameter("@Data", dbaccess::adBinary, dbaccess::adParamInput, 0,
                                           Value(dbaccess::Bytes{})),
    };
    expectRefused([&] { conn->execute(write); }, "a procedure's text parameter");
    auto rs = dbaccess::createRecordset();
    rs->Open("SELECT * FROM exchange WHERE ID = -1", conn, dbaccess::adOpenStatic, dbaccess::adLockOptimistic);
    rs->AddNew();
    rs->Fields("Name").Value(nul);
    expectRefused([&] { rs->Update(); }, "a row set's new row");
    EXPECT_EQ(rs->Fields("Name").Value().asText(), nul) << "the edit is kept";

    EXPECT_EQ(conn->execute("SELECT COUNT(*) FROM exchange").rows[0][0].asInteger(), 0);
    EXPECT_EQ(conn->execute("SELECT COUNT(*) FROM instrument").rows[0][0].asInteger(), 0);
    EXPECT_EQ(conn->execute("SELECT COUNT(*) FROM tickdata").rows[0][0].asInteger(), 0);
    // Bytes may hold zeros; only text is refused.
    conn->execute("INSERT INTO moneyManager (name, defaultParameters) VALUES ($1, $2)",
                  {Value("m"), Value(dbaccess::Bytes{'a', 0, 'b'})});
    EXPECT_EQ(conn->execute("SELECT defaultParameters FROM moneyManager").rows[0][0].asBlob(),
              (dbaccess::Bytes{'a', 0, 'b'}));
}

TEST_P(ConnectionTest, FailuresAreRecordedWithTheirStateAndAClosedConnectionRefusesCalls) {
    auto conn = dbaccess::openConnection(db().connectionString());
    try {
        conn->execute("INSERT INTO nosuchtable VALUES (1)");
        FAIL();
    } catch (const dbaccess::DbException& e) {
        EXPECT_EQ(e.number(), dbaccess::errnum::ProviderError);
        EXPECT_EQ(e.errorClass(), dbaccess::ErrorClass::Permanent);
    }
    ASSERT_EQ(conn->errors().Count(), 1);
    EXPECT_EQ(conn->errors().Item(0).SQLState, GetParam() == dbaccess::Backend::SQLite ? "42000" : "42P01");
    EXPECT_NE(conn->errors().Item(0).Description.find("nosuchtable"), std::string::npos);

    conn->Close();
    conn->Close(); // closing twice is no error
    try {
        conn->execute("SELECT 1");
        FAIL();
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), 3704);
        EXPECT_EQ(e.description(), "Operation is not allowed when the object is closed.");
    }
}

TK_INSTANTIATE_DATABASE_TEST(ConnectionTest);

// ---- connection strings (no database needed)

TEST(ConnectionStringTest, TheDataStoreNameNeverHoldsThePassword) {
    struct Case {
        const char* text;
        const char* name;
    };
    const Case cases[] = {
        {"postgresql://ann:s3cr%65t@db.example:5433/infobase", "postgresql://ann@db.example:5433/infobase"},
        {"postgres://ann:s3cret@db.example/infobase?sslmode=disable", "postgresql://ann@db.example/infobase"},
        {"postgresql://db.example/infobase?user=ann&password=s3cret", "postgresql://ann@db.example/infobase"},
        {"host=db.example user=ann password=s3cret dbname=infobase", "postgresql://ann@db.example/infobase"},
        {"host=db.example password='s3cret with spaces' dbname=infobase", "postgresql://db.example/infobase"},
        {"host=db.example password='s3\\'cret' dbname=infobase", "postgresql://db.example/infobase"},
        {"password = s3cret host = db.example port=5433", "postgresql://db.example:5433"},
        {"sqlite:/tmp/x/infobase.sqlite", "sqlite:/tmp/x/infobase.sqlite"},
    };
    for (const Case& c : cases) {
        const auto target = dbaccess::parseConnectionString(c.text);
        EXPECT_EQ(target.dataStoreName, c.name) << c.text;
    }
    // A key spelled in other letters is no key of the client library: the string is refused, and the
    // refusal repeats nothing of it.
    for (const char* bad : {"host=db.example PASSWORD=s3cret", "host=db.example password=s3cret junk",
                            "postgresql://ann:s3cret@db.example/infobase?Password=s3cret", "s3cret"}) {
        try {
            dbaccess::parseConnectionString(bad);
            FAIL() << bad;
        } catch (const platform::Error& e) {
            EXPECT_EQ(std::string(e.what()).find("s3cret"), std::string::npos) << e.what();
            EXPECT_EQ(e.description().find("s3cret"), std::string::npos);
            EXPECT_EQ(e.number(), dbaccess::errnum::InvalidArgument);
        }
    }
}

TEST(ConnectionStringTest, AFailedOpeningNeverRepeatsThePassword) {
    try {
        dbaccess::openConnection("host=/nonexistent/socket/dir user=ann password=s3cret dbname=x connect_timeout=2");
        FAIL();
    } catch (const dbaccess::DbException& e) {
        EXPECT_EQ(e.description().find("s3cret"), std::string::npos) << e.description();
        EXPECT_EQ(e.errorClass(), dbaccess::ErrorClass::Transient) << "no server there: worth trying again";
    }
}

TEST(ConnectionStringTest, TheEmptyStringOpensTheDefaultFileInAPrivateFolder) {
    const std::string home = testing::TempDir() + "xdg-" + std::to_string(::getpid());
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    EXPECT_EQ(dbaccess::defaultDatabasePath(), home + "/tradingkit/infobase.sqlite");
    auto conn = dbaccess::openConnection("");
    EXPECT_EQ(conn->dataStoreName(), "sqlite:" + home + "/tradingkit/infobase.sqlite");
    struct stat info {};
    ASSERT_EQ(::stat((home + "/tradingkit").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    conn->Close();
    std::system(("rm -rf '" + home + "'").c_str());
    ::unsetenv("XDG_DATA_HOME");
}

} // namespace
