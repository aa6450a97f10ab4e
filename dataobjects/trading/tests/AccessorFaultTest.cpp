// The accessors under bad conditions, on both backends: a password that goes nowhere but the login.
#include "dataobjects/trading/tests/AccessorFixture.h"
#include "dataobjects/trading/tests/OwnServer.h"

#include "testing/LogCapture.h"

#include <sqlite3.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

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

// Let go with their queues full, before they have even connected: every row and bar is stored all the same.
TEST_P(AccessorFaultTest, RowsAndBarsGivenToAccessorsLetGoAtOnceAreAllStoredInOrder) {
    constexpr int Rows = 300;
    {
        auto ticks = tickAccessor();
        auto bars = barAccessor();
        for (int i = 1; i <= Rows; ++i) {
            ticks->WriteData("v5", minute(i), i, {static_cast<uint8_t>(i)});
            bars->WriteBar(minute(i), 1, 1, i, i, i, i, i, 1, 0);
        }
        ticks->FetchData("v5", minute(0), minute(Rows + 1)); // a fetch nobody is left to read
    }
    ASSERT_TRUE(testsupport::waitUntil(
        loop, [] { return ledgerly::drainingAccessors() == 0; }, std::chrono::seconds(60)));
    EXPECT_EQ(rowCount("tickdata"), Rows);
    EXPECT_EQ(rowCount("bardata"), Rows);
    EXPECT_TRUE(events.empty()) << "nothing is heard from an accessor let go: " << events.front();
    auto reader = tickAccessor();
    reader->FetchData("v5", minute(0), minute(Rows + 1));
    ASSERT_TRUE(waitFor("Fetched"));
    platform::Date start = 0;
    double base = 0;
    std::vector<uint8_t> data;
    std::vector<double> stored;
    while (reader->ReadData(start, base, data))
        stored.push_back(base);
    ASSERT_EQ(stored.size(), size_t(Rows));
    for (int i = 0; i < Rows; ++i)
        ASSERT_EQ(stored[size_t(i)], i + 1) << "in the order written";
}

TK_INSTANTIATE_DATABASE_TEST(AccessorFaultTest);

// Fixtures on one backend: the AccessorTest machinery with its parameter fixed.
class LockedFileTest : public ledgerlytest::AccessorTest {};
// Its SQLite database is only a scratch folder.
class ServerRestartTest : public ledgerlytest::AccessorTest {
protected:
    // The bases of the rows of v5 stored in minutes 0 to 1000, as fetched through a.
    std::vector<double> storedBases(const std::shared_ptr<ledgerly::TickDataAccessor>& a) {
        const size_t before = count("Fetched");
        a->FetchData("v5", minute(0), minute(1000));
        EXPECT_TRUE(waitFor("Fetched", before + 1));
        platform::Date start = 0;
        double base = 0;
        std::vector<uint8_t> data;
        std::vector<double> stored;
        while (a->ReadData(start, base, data))
            stored.push_back(base);
        return stored;
    }
};

} // namespace

namespace {

// Held by another connection's exclusive transaction, the file refuses writes until it is freed.
TEST_P(LockedFileTest, RowsWrittenWhileTheFileIsLockedAreStoredOnceInOrderWhenItIsFreed) {
    dbaccess::openConnection(db().connectionString())->Close(); // the schema first
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(db().name().c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    auto a = tickAccessor();
    ASSERT_TRUE(waitFor("Ready"));
    for (int i = 1; i <= 3; ++i)
        a->WriteData("v5", minute(i), i, {static_cast<uint8_t>(i)});
    ASSERT_TRUE(waitFor("NotReady"));
    EXPECT_EQ(count("Error:TickDataAccessor: execution error\r\n"), 1u);
    EXPECT_NE(events[1].find("SQL state: 55P03"), std::string::npos) << events[1];
    sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    ASSERT_TRUE(waitFor("Ready", 2));
    EXPECT_EQ(count("Error:"), 1u) << "one outage, reported once";
    EXPECT_EQ(count("ConnectFailed"), 0u);
    a->FetchData("v5", minute(0), minute(10));
    ASSERT_TRUE(waitFor("Fetched"));
    platform::Date start = 0;
    double base = 0;
    std::vector<uint8_t> data;
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(a->ReadData(start, base, data));
        EXPECT_EQ(base, i);
    }
    EXPECT_FALSE(a->ReadData(start, base, data)) << "each row once";
}

// A server of the test's own, so that stopping it touches no other test.
TEST_P(ServerRestartTest, RowsWrittenWhileTheServerIsDownAreStoredOnceInOrderWhenItIsBack) {
    if (!testsupport::TestDatabase::available(dbaccess::Backend::PostgreSQL))
        GTEST_SKIP() << "PostgreSQL: no test server (TK_TEST_POSTGRES is not set)";
    // A folder of its own under /tmp: the server's user must reach it, and the socket path stay short.
    std::string folder = "/tmp/tkpgr-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder.data()));
    const std::string script = TK_PGTESTSERVER;
    std::string address;
    {
        FILE* out = popen((script + " start '" + folder + "'").c_str(), "r");
        ASSERT_TRUE(out);
        char line[512] = {};
        if (fgets(line, sizeof line, out)) address = line;
        ASSERT_EQ(pclose(out), 0);
        while (!address.empty() && address.back() == '\n')
            address.pop_back();
    }
    struct Stop {
        std::string command;
        ~Stop() { std::system(command.c_str()); }
    } stop{script + " stop '" + folder + "'"};
    useConnectionString(address + " dbname=postgres");
    auto a = tickAccessor();
    ASSERT_TRUE(waitFor("Ready"));
    auto write = [&](int from, int to) {
        for (int i = from; i <= to; ++i)
            a->WriteData("v5", minute(i), i, {static_cast<uint8_t>(i)});
    };
    write(1, 3);
    a->FetchData("v5", minute(0), minute(1000));
    ASSERT_TRUE(waitFor("Fetched"));
    ASSERT_EQ(std::system((script + " halt '" + folder + "'").c_str()), 0);
    write(4, 6);
    ASSERT_TRUE(waitFor("NotReady"));
    write(7, 9); // while reconnecting: queued, never refused
    ASSERT_EQ(std::system((script + " resume '" + folder + "'").c_str()), 0);
    ASSERT_TRUE(waitFor("Ready", 2));
    write(10, 12);
    a->FetchData("v5", minute(0), minute(1000));
    ASSERT_TRUE(waitFor("Fetched", 2));
    EXPECT_EQ(count("Error:"), 1u) << "one outage, reported once";
    EXPECT_LE(count("ConnectFailed"), 1u);
    platform::Date start = 0;
    double base = 0;
    std::vector<uint8_t> data;
    std::vector<double> stored;
    while (a->ReadData(start, base, data))
        stored.push_back(base);
    EXPECT_EQ(stored, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

// The server commits the row and stops before its answer reaches the accessor: once reconnected, the
// accessor learns that the row is stored and does not write it again.
TEST_P(ServerRestartTest, RowsCommittedAsTheServerStoppedWithoutAnsweringAreStoredOnce) {
    if (!testsupport::TestDatabase::available(dbaccess::Backend::PostgreSQL))
        GTEST_SKIP() << "PostgreSQL: no test server (TK_TEST_POSTGRES is not set)";
    ledgerlytest::OwnServer server;
    ASSERT_FALSE(server.connectionString().empty());
    ledgerlytest::CommitSwallowingRelay relay(server);
    useConnectionString(relay.connectionString());
    auto a = tickAccessor();
    ASSERT_TRUE(waitFor("Ready"));
    auto write = [&](int from, int to) {
        for (int i = from; i <= to; ++i)
            a->WriteData("v5", minute(i), i, {static_cast<uint8_t>(i)});
    };
    write(1, 2);
    a->FetchData("v5", minute(0), minute(1000));
    ASSERT_TRUE(waitFor("Fetched"));
    relay.swallowNextCommitAnswer([&] { EXPECT_TRUE(server.halt()); });
    write(3, 5); // one transaction or more: the first commit's answer is lost
    ASSERT_TRUE(waitFor("NotReady"));
    EXPECT_TRUE(relay.swallowed());
    write(6, 6);
    ASSERT_TRUE(server.resume());
    ASSERT_TRUE(waitFor("Ready", 2));
    EXPECT_EQ(storedBases(a), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(count("Error:"), 1u) << "one outage, reported once";
}

// Let go while the server is down, with rows queued behind the one that met it: all are stored once it is
// back, in the database they were given for, and the program can tell when.
TEST_P(ServerRestartTest, AnAccessorLetGoWhileTheServerIsDownStoresItsRowsOnceItIsBack) {
    if (!testsupport::TestDatabase::available(dbaccess::Backend::PostgreSQL))
        GTEST_SKIP() << "PostgreSQL: no test server (TK_TEST_POSTGRES is not set)";
    ledgerlytest::OwnServer server;
    ASSERT_FALSE(server.connectionString().empty());
    useConnectionString(server.connectionString());
    {
        auto a = tickAccessor();
        ASSERT_TRUE(waitFor("Ready"));
        for (int i = 1; i <= 3; ++i)
            a->WriteData("v5", minute(i), i, {static_cast<uint8_t>(i)});
        a->FetchData("v5", minute(0), minute(1000));
        ASSERT_TRUE(waitFor("Fetched"));
        ASSERT_TRUE(server.halt());
        a->WriteData("v5", minute(4), 4, {4});
        ASSERT_TRUE(waitFor("NotReady"));
        for (int i = 5; i <= 9; ++i)
            a->WriteData("v5", minute(i), i, {static_cast<uint8_t>(i)});
    }
    loop.runPending();
    EXPECT_EQ(ledgerly::drainingAccessors(), 1u);
    useConnectionString(db().connectionString()); // the rows still go where they were bound
    ASSERT_TRUE(server.resume());
    ASSERT_TRUE(testsupport::waitUntil(
        loop, [] { return ledgerly::drainingAccessors() == 0; }, std::chrono::seconds(60)));
    EXPECT_EQ(rowCount("tickdata"), 0);
    useConnectionString(server.connectionString());
    EXPECT_EQ(storedBases(tickAccessor()), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

INSTANTIATE_TEST_SUITE_P(SQLite, LockedFileTest, ::testing::Values(dbaccess::Backend::SQLite));
INSTANTIATE_TEST_SUITE_P(PostgreSQL, ServerRestartTest, ::testing::Values(dbaccess::Backend::SQLite));

} // namespace
