// The shared connection opens once, with the settings store's string, a failed first opening leaves
// nothing behind, and a connection lost with its server is opened anew.
#include "dataobjects/trading/SharedConnection.h"

#include "dataobjects/framework/ConfigStore.h"
#include "dataobjects/trading/CExchangeFactory.h"
#include "dataobjects/trading/tests/OwnServer.h"
#include "platform/LibraryKeyInternal.h"
#include "testing/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

class SharedConnectionTest : public testsupport::DatabaseTest {
protected:
    void SetUp() override {
        testsupport::DatabaseTest::SetUp();
        if (IsSkipped()) return;
        scaffa::setConfigFolder(db().folder() + "/config");
        ledgerly::resetSharedConnection(platform::libraryKey);
    }
    void TearDown() override {
        ledgerly::resetSharedConnection(platform::libraryKey);
        scaffa::setConfigFolder("");
    }
};

TEST_P(SharedConnectionTest, OpensOnceAndHandsOutTheSameObject) {
    scaffa::config().setting("connectionstring", db().connectionString());
    auto first = ledgerly::sharedConnection();
    scaffa::config().setting("connectionstring", "sqlite:/nonexistent/elsewhere.sqlite");
    auto second = ledgerly::sharedConnection();
    EXPECT_EQ(first, second);
    EXPECT_EQ(ledgerly::sharedConnectionOpenings(platform::libraryKey), 1);
    EXPECT_TRUE(second->isOpen());
    EXPECT_NO_THROW(second->execute("SELECT COUNT(*) FROM exchange"));
}

TEST_P(SharedConnectionTest, AFailedFirstOpeningReachesTheCallerAndTheNextCallTriesAgain) {
    scaffa::config().setting("connectionstring", "sqlite:/nonexistent/folder/x.sqlite");
    EXPECT_THROW(ledgerly::sharedConnection(), platform::Error);
    scaffa::config().setting("connectionstring", db().connectionString());
    EXPECT_TRUE(ledgerly::sharedConnection()->isOpen());
    EXPECT_EQ(ledgerly::sharedConnectionOpenings(platform::libraryKey), 2);
}

// A look-up after the server restarted runs on a new connection: the first query meets the lost session
// and is run again, and later ones use the new connection.
TEST_P(SharedConnectionTest, LookUpsAfterTheServerRestartedRunOnANewConnection) {
    if (GetParam() != dbaccess::Backend::PostgreSQL) GTEST_SKIP() << "a server is PostgreSQL's";
    ledgerlytest::OwnServer server;
    ASSERT_FALSE(server.connectionString().empty());
    scaffa::config().setting("connectionstring", server.connectionString());
    auto factory = ledgerly::createExchangeFactory();
    auto made = factory->makeNew();
    made->name("NYSE");
    made->ApplyEdit();
    ASSERT_TRUE(factory->load("NYSE"));
    ASSERT_TRUE(server.halt());
    ASSERT_TRUE(server.resume());
    std::shared_ptr<ledgerly::CExchange> found;
    EXPECT_NO_THROW(found = factory->load("NYSE"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name(), "NYSE");
    EXPECT_EQ(ledgerly::sharedConnectionOpenings(platform::libraryKey), 2);
    EXPECT_TRUE(factory->load("NYSE"));
    EXPECT_EQ(ledgerly::sharedConnectionOpenings(platform::libraryKey), 2);
}

// A look-up while the server is down fails, and leaves the next one to open the connection again.
TEST_P(SharedConnectionTest, ALookUpWhileTheServerIsDownFailsAndTheNextAfterItIsBackWorks) {
    if (GetParam() != dbaccess::Backend::PostgreSQL) GTEST_SKIP() << "a server is PostgreSQL's";
    ledgerlytest::OwnServer server;
    ASSERT_FALSE(server.connectionString().empty());
    scaffa::config().setting("connectionstring", server.connectionString());
    auto factory = ledgerly::createExchangeFactory();
    EXPECT_FALSE(factory->load("NYSE"));
    ASSERT_TRUE(server.halt());
    EXPECT_THROW(factory->load("NYSE"), platform::Error);
    ASSERT_TRUE(server.resume());
    EXPECT_NO_THROW(factory->load("NYSE"));
    EXPECT_TRUE(ledgerly::sharedConnection()->isOpen());
}

TK_INSTANTIATE_DATABASE_TEST(SharedConnectionTest);

} // namespace
