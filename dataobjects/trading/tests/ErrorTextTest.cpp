// The error text of a connection: two failures give two blocks exactly as laid out, and the collection
// is empty after; on both backends, from real failures.
#include "dataobjects/trading/ErrorText.h"
#include "testing/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

class ErrorTextTest : public testsupport::DatabaseTest {};

TEST_P(ErrorTextTest, TwoErrorsGiveTwoBlocksAndEmptyTheCollection) {
    auto conn = dbaccess::openConnection(db().connectionString());
    EXPECT_EQ(ledgerly::adoErrorText(*conn), "");
    // A failing statement throws and also adds an entry to the connection's errors. The two
    // statements that succeed in between do not clear it, so two entries are there at the end.
    EXPECT_THROW(conn->execute("SELECT * FROM nosuchtable"), platform::Error);
    conn->execute("CREATE TABLE once (ID INTEGER PRIMARY KEY)");
    conn->execute("INSERT INTO once (ID) VALUES (1)");
    EXPECT_THROW(conn->execute("INSERT INTO once (ID) VALUES (1)"), platform::Error);
    ASSERT_EQ(conn->errors().Count(), 2);
    const dbaccess::DbError first = conn->errors().Item(0);
    const dbaccess::DbError second = conn->errors().Item(1);
    const bool sqlite = GetParam() == dbaccess::Backend::SQLite;
    // The state for a missing table differs by backend, while a duplicate key gives 23505 on both;
    // the native number is filled in on SQLite and 0 otherwise.
    EXPECT_EQ(first.SQLState, sqlite ? "42000" : "42P01");
    EXPECT_EQ(second.SQLState, "23505");
    EXPECT_EQ(first.NativeError, sqlite ? 1 : 0);
    EXPECT_EQ(second.NativeError, sqlite ? 1555 : 0); // SQLITE_CONSTRAINT_PRIMARYKEY

    // Takes the description and source from the real errors, so the layout is checked without
    // fixing the backend's wording. A block ends without a line break, so the second one's dashes
    // follow directly on the first one's native error.
    auto block = [](const dbaccess::DbError& e) {
        return "--------------------\r\nError -2147467259: " + e.Description + "\r\n    Source: " + e.Source +
               "\r\n    SQL state: " + e.SQLState + "\r\n    Native error: " + std::to_string(e.NativeError);
    };
    EXPECT_EQ(ledgerly::adoErrorText(*conn), block(first) + block(second));
    EXPECT_EQ(conn->errors().Count(), 0);
    // The call before emptied the collection, so the same failures are not reported twice.
    EXPECT_EQ(ledgerly::adoErrorText(*conn), "");
}

TK_INSTANTIATE_DATABASE_TEST(ErrorTextTest);

// Needs no database: the error is filled in by hand, and the negative native number must keep its
// sign.
TEST(ErrorTextBlockTest, ABlockIsLaidOutExactly) {
    dbaccess::DbError e;
    e.Number = 5;
    e.Description = "d";
    e.Source = "s";
    e.SQLState = "HY000";
    e.NativeError = -3;
    EXPECT_EQ(ledgerly::errorBlock(e),
              "--------------------\r\nError 5: d\r\n    Source: s\r\n    SQL state: HY000\r\n    Native error: -3");
}

} // namespace
