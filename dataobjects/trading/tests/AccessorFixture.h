// The fixture of the accessor tests: a database of its own on the test's backend, a settings folder whose
// "connectionstring" names it, a ManualLoop, and a log of the accessor's events as texts.
#pragma once
#include "dataobjects/framework/ConfigStore.h"
#include "dataobjects/trading/BarDataAccessor.h"
#include "dataobjects/trading/TickDataAccessor.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/ManualLoop.h"
#include "testing/TestDatabase.h"
#include "testing/WaitUntil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ledgerlytest {

class AccessorTest : public testsupport::DatabaseTest {
protected:
    void SetUp() override {
        testsupport::DatabaseTest::SetUp();
        // A skip in the base SetUp only marks the test and returns from there, so without this
        // check the code below would go on to use the database.
        if (IsSkipped()) return;
        configFolder = db().folder() + "/config";
        scaffa::setConfigFolder(configFolder);
        useConnectionString(db().connectionString());
    }
    // The folder is set through a free function and not held by the fixture, so it is reset here
    // and does not carry over into the next test.
    void TearDown() override { scaffa::setConfigFolder(""); }

    // Call it before making the accessor that should use the text. An accessor made earlier stays
    // with its own database, which ServerRestartTest checks by changing the setting while one is
    // still draining.
    void useConnectionString(const std::string& text) { scaffa::config().setting("connectionstring", text); }

    // Events of an accessor as "Ready", "NotReady", "Error:<text>", "ConnectFailed:<text>", "Fetched".
    template <class Accessor> void record(Accessor& a) {
        connections.push_back(a.ConnectFailed.connect(
            [this](int32_t, const std::string& text) { events.push_back("ConnectFailed:" + text); }));
        connections.push_back(
            a.Error.connect([this](int32_t, const std::string& text) { events.push_back("Error:" + text); }));
        connections.push_back(a.NotReady.connect([this] { events.push_back("NotReady"); }));
        connections.push_back(a.Ready.connect([this] { events.push_back("Ready"); }));
    }
    // The first retry comes after 100 ms, so tests that break the connection reconnect well within
    // the limit of waitFor.
    std::shared_ptr<ledgerly::TickDataAccessor> tickAccessor(int32_t instrument = 7) {
        auto a = ledgerly::createTickDataAccessor(platform::libraryKey, instrument);
        a->firstRetryDelay(platform::libraryKey, std::chrono::milliseconds(100));
        record(*a);
        connections.push_back(a->DataFetched.connect([this] { events.push_back("Fetched"); }));
        return a;
    }
    std::shared_ptr<ledgerly::BarDataAccessor> barAccessor(int32_t instrument = 7) {
        auto a = ledgerly::createBarDataAccessor(platform::libraryKey, instrument);
        a->firstRetryDelay(platform::libraryKey, std::chrono::milliseconds(100));
        record(*a);
        connections.push_back(a->BarsFetched.connect([this] { events.push_back("Fetched"); }));
        return a;
    }
    // Matches at the start of the text only, so "Ready" does not count "NotReady", while "Error:"
    // counts errors of any text.
    size_t count(const std::string& prefix) const {
        size_t n = 0;
        for (const auto& e : events)
            n += e.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    // Here n is the total since the test began, not the number still to come: after one "Ready",
    // waiting for the next needs n = 2, as n = 1 returns true at once.
    bool waitFor(const std::string& prefix, size_t n = 1,
                 std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        return testsupport::waitUntil(
            loop, [&] { return count(prefix) >= n; }, timeout);
    }
    // Counts in the fixture's own database, whatever useConnectionString was last given, so rows
    // sent to another server do not show here. Any name but "bardata" counts tickdata.
    int64_t rowCount(const char* table) {
        auto conn = dbaccess::openConnection(db().connectionString());
        return table == std::string("bardata") ? conn->execute("SELECT COUNT(*) FROM bardata").rows[0][0].asInteger()
                                               : conn->execute("SELECT COUNT(*) FROM tickdata").rows[0][0].asInteger();
    }

    platform::ManualLoop loop;
    std::string configFolder;
    std::vector<std::string> events;
    // Declared last and so destroyed first, before the events that the connected handlers write
    // to.
    std::vector<platform::Connection> connections;
};

// Minutes after 2026-01-02 00:00 as an automation date.
inline platform::Date minute(int n) {
    // Whole days count from 1899-12-30 and the fraction is the time of day: minute(720) is
    // 46024.5, noon on 2 January.
    return 46024.0 + n / 1440.0;
}

} // namespace ledgerlytest
