// The fixture of the entity, factory and list tests: a database of its own on the test's backend named by
// the settings store's "connectionstring", a fresh shared connection, a ManualLoop (its clock is the
// "now" of the month rules), and one call log for an entity's events, its proxy's calls and a display.
#pragma once
#include "dataobjects/framework/ConfigStore.h"
#include "dataobjects/trading/EntityBase.h"
#include "dataobjects/trading/SharedConnection.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/ManualLoop.h"
#include "testing/ErrorAssertions.h"
#include "testing/TestDatabase.h"
#include "testing/fakes/FakeValidationErrorDisplay.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ledgerlytest {

class EntityTest : public testsupport::DatabaseTest {
public:
    void SetUp() override {
        testsupport::DatabaseTest::SetUp();
        if (IsSkipped()) return;
        scaffa::setConfigFolder(db().folder() + "/config");
        scaffa::config().setting("connectionstring", db().connectionString());
        ledgerly::resetSharedConnection(platform::libraryKey);
    }
    void TearDown() override {
        ledgerly::resetSharedConnection(platform::libraryKey);
        scaffa::setConfigFolder("");
    }

    // The entity's events as "evDirty" ..., into the log.
    void watch(ledgerly::EntityBase& e) {
        connections.push_back(e.evDirty.connect([this] { log->push_back("evDirty"); }));
        connections.push_back(e.evClean.connect([this] { log->push_back("evClean"); }));
        connections.push_back(e.evDeleted.connect([this] { log->push_back("evDeleted"); }));
        connections.push_back(e.evInvalid.connect([this] { log->push_back("evInvalid"); }));
        connections.push_back(e.evValid.connect([this] { log->push_back("evValid"); }));
    }
    // The proxy's events as "proxy dirty" ..., into the log; asks for the proxy.
    void watchProxy(scaffa::IDataObject& e) {
        auto p = e.eventProxy();
        connections.push_back(p->evDirty.connect([this] { log->push_back("proxy dirty"); }));
        connections.push_back(p->evClean.connect([this] { log->push_back("proxy clean"); }));
        connections.push_back(p->evDeleted.connect([this] { log->push_back("proxy deleted"); }));
        connections.push_back(p->evInvalid.connect([this] { log->push_back("proxy invalid"); }));
        connections.push_back(p->evValid.connect([this] { log->push_back("proxy valid"); }));
    }
    std::shared_ptr<testsupport::FakeValidationErrorDisplay> display() {
        return std::make_shared<testsupport::FakeValidationErrorDisplay>(log);
    }
    // The log without the proxy's entries, and the check that each event is followed by its proxy call.
    std::vector<std::string> events() const {
        std::vector<std::string> out;
        for (const auto& e : *log)
            if (e.rfind("proxy ", 0) != 0) out.push_back(e);
        return out;
    }
    static std::string proxyCallOf(const std::string& event) {
        std::string rest = event.substr(2);
        rest[0] = static_cast<char>(rest[0] - 'A' + 'a');
        return "proxy " + rest;
    }
    void expectProxyFollowsEachEvent(bool proxyAsked) const {
        for (size_t i = 0; i < log->size(); ++i) {
            const std::string& e = (*log)[i];
            if (e.rfind("ev", 0) != 0) continue;
            if (proxyAsked) {
                ASSERT_LT(i + 1, log->size()) << e;
                EXPECT_EQ((*log)[i + 1], proxyCallOf(e)) << "after entry " << i;
            } else {
                EXPECT_FALSE(i + 1 < log->size() && (*log)[i + 1].rfind("proxy ", 0) == 0);
            }
        }
    }

    std::shared_ptr<dbaccess::Connection> outside() {
        if (!outside_) outside_ = dbaccess::openConnection(db().connectionString());
        return outside_;
    }

    platform::ManualLoop loop;
    std::shared_ptr<testsupport::CallLog> log = testsupport::makeCallLog();
    std::vector<platform::Connection> connections;

private:
    std::shared_ptr<dbaccess::Connection> outside_;
};

} // namespace ledgerlytest
