// The shared connection opens once, with the settings store's string, and a failed first opening
// leaves nothing behind.
#include "dataobjects/trading/SharedConnection.h"

#include "dataobjects/framework/ConfigStore.h"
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

TK_INSTANTIATE_DATABASE_TEST(SharedConnectionTest);

} // namespace
