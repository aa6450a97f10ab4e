// The accessors under bad conditions, on both backends: a password that goes nowhere but the login.
#include "dataobjects/trading/tests/AccessorFixture.h"

#include "testing/LogCapture.h"

namespace {

using ledgerlytest::minute;

class AccessorFaultTest : public ledgerlytest::AccessorTest {};

TEST_P(AccessorFaultTest, APasswordAppearsInNoLogLineEventOrErrorText) {
    testsupport::LogCapture log;
    // Works (the test server trusts the login) or fails to open (SQLite has no such file); either way the
    // password goes nowhere else.
    const std::string secret = "Pa55-w0rd";
    useConnectionString(GetParam() == dbaccess::Backend::SQLite
                            ? "host=/nonexistent/socket password=" + secret + " dbname=x connect_timeout=1"
                            : db().connectionString() + " password=" + secret);
    auto a = tickAccessor();
    ASSERT_TRUE(testsupport::waitUntil(loop, [&] { return count("Ready") + count("ConnectFailed") > 0; }));
    if (GetParam() == dbaccess::Backend::PostgreSQL) {
        a->WriteData("v5", minute(1), 1.0, {1});
        a->FetchData("v5", minute(0), minute(5));
        ASSERT_TRUE(waitFor("Fetched"));
    }
    for (const auto& e : events)
        EXPECT_EQ(e.find(secret), std::string::npos) << e;
    for (const auto& entry : log.entries())
        EXPECT_EQ(entry.message.find(secret), std::string::npos) << entry.message;
}

TK_INSTANTIATE_DATABASE_TEST(AccessorFaultTest);

} // namespace
