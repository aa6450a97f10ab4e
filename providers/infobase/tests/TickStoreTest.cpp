// The tick store on both backends: a writer records ticks of a stored instrument's contract as minute rows,
// a reader replays them; the writer's and reader's calls to their consumers, the format record and the
// provider's lists.
#include "api/contracts/Contract.h"
#include "api/contracts/ContractInternal.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/contracts/ContractSpecifierInternal.h"
#include "dataobjects/framework/ConfigStore.h"
#include "dataobjects/trading/CExchangeFactory.h"
#include "dataobjects/trading/SharedConnection.h"
#include "dataobjects/trading/cInstrumentFactory.h"
#include "dbaccess/Connection.h"
#include "platform/Date.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/ManualLoop.h"
#include "providers/infobase/InstrumentLookup.h"
#include "providers/infobase/TickEncoding.h"
#include "providers/infobase/InfobaseTickfileServiceProvider.h"
#include "spinterfaces/ITickfileReader.h"
#include "spinterfaces/ITickfileWriter.h"
#include "testing/LogCapture.h"
#include "testing/TestDatabase.h"
#include "testing/WaitUntil.h"
#include "testing/fakes/FakeCommonConsumer.h"
#include "testing/fakes/RecordingConsumers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::FakeCommonConsumer;
using testsupport::RecordingDataConsumer;
using testsupport::RecordingInputConsumer;
using testsupport::RecordingOutputConsumer;

platform::Date at(int hour, int minute, int second, int ms = 0) {
    return platform::makeDate(2024, 3, 14, hour, minute, second, ms);
}

// Builds the contract that the fixture's instrument answers to: a USD future whose expiry 20240621
// falls in the stored month 202406. Tests vary the symbol or exchange to miss that instrument or
// to reach another one. The tick size equals the instrument's 0.25, the step in which prices are
// packed.
std::shared_ptr<korvanesp::IContract> contractOf(const std::string& symbol, const std::string& exchange,
                                                 double tickSize = 0.25) {
    auto spec = korvane::createContractSpecifier();
    spec->symbol(platform::libraryKey, symbol);
    spec->exchange(platform::libraryKey, exchange);
    spec->expiry(platform::libraryKey, "20240621");
    spec->sectype(platform::libraryKey, korvane::SecTypeFuture);
    spec->currencyCode(platform::libraryKey, "USD");
    auto contract = korvane::createContract();
    contract->specifier(platform::libraryKey, spec);
    contract->TickSize(platform::libraryKey, tickSize);
    contract->sessionStartTime(platform::libraryKey, platform::TimeSerial(8, 30, 0));
    contract->sessionEndTime(platform::libraryKey, platform::TimeSerial(15, 15, 0));
    return std::dynamic_pointer_cast<korvanesp::IContract>(contract);
}

// A PostgreSQL server of the test's own in a temporary folder, so that stopping it harms no other test.
class OwnServer {
public:
    // Any failure leaves connectionString_ empty instead of throwing, and useOwnServer turns that
    // into false. mkdtemp writes the final name into the pattern itself, so folder_ is set only
    // once the folder exists.
    OwnServer() {
        std::string pattern = "/tmp/tkpg-own-XXXXXX"; // short: the socket's path has a length limit
        if (!mkdtemp(pattern.data())) return;
        folder_ = pattern;
        connectionString_ = script("start");
        // The script's output ends in a line break, which would otherwise sit in the middle of the
        // string once the database name is appended.
        while (!connectionString_.empty() && connectionString_.back() == '\n')
            connectionString_.pop_back();
    }
    // Asks whether the folder was made, not whether the server started, so that a start that
    // failed halfway is stopped as well.
    ~OwnServer() {
        if (!folder_.empty()) script("stop");
    }
    // A copy would stop the same server a second time, while the first owner may still be using
    // it.
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;

    // Empty when the server could not be started.
    std::string connectionString() const {
        return connectionString_.empty() ? "" : connectionString_ + " dbname=postgres";
    }
    // Stops the server keeping its data (its clients lose their connections), and starts it again.
    void halt() { script("halt"); }
    // The output is ignored and connectionString_ stays as it was, so the server has to come back
    // under the same address for clients to find it again.
    void resume() { script("resume"); }

private:
    // Runs the script through the shell and returns what it printed. pclose waits for the script
    // to end, so halt and resume return only after it is done. A non-zero exit clears the output,
    // which lets callers treat an empty string as failure.
    std::string script(const char* mode) {
        const std::string command = std::string(TK_PGTESTSERVER) + " " + mode + " " + folder_;
        std::string out;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, pipe))
                out += buffer;
            if (pclose(pipe) != 0) out.clear();
        }
        return out;
    }

    std::string folder_;
    std::string connectionString_;
};

// Fixture for the tests that need a database, run once for each backend. It points the
// configuration at the test's database, stores one ES future and links the provider to a consumer
// that records errors and logs. readyWriter and replay drive the two ends, while rows reads the
// stored bytes without the reader. Work goes on in the background, so tests wait on the loop for
// an effect instead of expecting it straight after a call.
class TickStoreTest : public testsupport::DatabaseTest {
public:
    void SetUp() override {
        testsupport::DatabaseTest::SetUp();
        // A skip in the base SetUp does not leave this function by itself. Without the return, the
        // lines below would go on with a database that may not be there.
        if (IsSkipped()) return;
        scaffa::setConfigFolder(db().folder() + "/config");
        scaffa::config().setting("connectionstring", db().connectionString());
        // The shared connection outlives a single test. It is dropped after the new setting is in
        // place and before instrument uses it, or the instrument would be stored in the previous
        // test's database.
        ledgerly::resetSharedConnection(platform::libraryKey);
        loop.setNow(platform::makeDate(2024, 3, 14, 12, 0, 0));
        instrument("ES", "GLOBEX");
        // The 4 is the provider's handle; the tests look for it again in the writer's and the
        // fatal errors' reports.
        provider->Link(common, 4);
    }
    // gtest calls this even when SetUp skipped the test, so both calls have to work with nothing
    // opened.
    void TearDown() override {
        ledgerly::resetSharedConnection(platform::libraryKey);
        scaffa::setConfigFolder("");
    }

    int32_t instrument(const std::string& symbol, const std::string& exchange) {
        // The exchange is saved first because the instrument refers to it by name.
        auto e = ledgerly::createExchangeFactory()->makeNew();
        e->name(exchange);
        e->ApplyEdit();
        auto i = ledgerly::createInstrumentFactory()->makeNew();
        i->name(symbol + " Jun 24");
        i->shortName(symbol + "M4");
        i->symbol(symbol);
        i->category("FUT");
        i->month("202406");
        i->exchange(exchange);
        i->currencyCode("USD");
        i->TickSize(0.25);
        i->TickValue(platform::Currency::fromScaled(125000));
        i->priceMultiplier(1);
        i->sessionStartTime(platform::TimeSerial(8, 30, 0));
        i->sessionEndTime(platform::TimeSerial(15, 15, 0));
        i->defaultTradeQuantity(1);
        i->ApplyEdit();
        return i->id();
    }

    // Moves the test onto a server of its own (PostgreSQL only), with the instrument stored there.
    bool useOwnServer() {
        // The order matters: the setting must name the new server before the shared connection is
        // dropped, and the instrument is stored last, since the new server starts without it.
        // Tests call this before they create a writer, so that no recording is split over two
        // servers.
        ownServer = std::make_unique<OwnServer>();
        if (ownServer->connectionString().empty()) return false;
        scaffa::config().setting("connectionstring", ownServer->connectionString());
        ledgerly::resetSharedConnection(platform::libraryKey);
        instrument("ES", "GLOBEX");
        return true;
    }

    size_t storedRows() {
        // Opens a connection of its own, so it counts what has been committed, whichever
        // connection stored it. It needs a running server and counts the rows of every instrument.
        auto conn = dbaccess::openConnection(scaffa::config().setting("connectionstring"));
        return static_cast<size_t>(conn->execute("SELECT COUNT(*) FROM tickdata").rows.at(0).at(0).asInteger());
    }

    bool wait(const std::function<bool()>& condition) {
        return testsupport::waitUntil(loop, condition, std::chrono::seconds(30));
    }

    // Creates a writer and sets its contract, which starts the connecting, then waits for the
    // three calls of a good start: connected, ready and file created. A fatal error ends the wait
    // as well, so the writer returned may have failed; callers look at the calls or the errors
    // before they rely on it. Earlier output calls are cleared first, because the wait counts
    // them.
    std::shared_ptr<korvanesp::ITickfileWriter> readyWriter(const std::shared_ptr<korvanesp::IContract>& contract) {
        output->calls.clear();
        auto w = provider->CreateTickfileWriter(output, "", "");
        w->Contract(contract);
        EXPECT_TRUE(wait([&] { return output->calls.size() >= 3 || !common->fatalErrors.empty(); }));
        return w;
    }

    // The rows of the store, through a fresh accessor.
    std::vector<std::pair<platform::Date, std::vector<uint8_t>>> rows(platform::Date from, platform::Date to) {
        // A closed writer may still have rows on their way to the database. Reading before those
        // accessors have drained could miss the last minutes.
        EXPECT_TRUE(wait([] { return vaultine::drainingAccessors() == 0; }));
        auto i = ledgerly::createInstrumentFactory()->loadBySpec("ES", "FUT", "202406", "GLOBEX", "USD", 0, "", "");
        auto accessor = i->CreateTickDataAccessor();
        bool fetched = false;
        // Connected before the fetch is asked for, so that the event cannot come unheard.
        auto c = accessor->DataFetched.connect([&] { fetched = true; });
        accessor->FetchData(vaultine::formatId(), from, to);
        EXPECT_TRUE(wait([&] { return fetched; }));
        std::vector<std::pair<platform::Date, std::vector<uint8_t>>> out;
        platform::Date start{};
        double base = 0;
        std::vector<uint8_t> bytes;
        // The base price is read and dropped, so a test that decodes these bytes has to know the
        // base itself.
        while (accessor->ReadData(start, base, bytes))
            out.emplace_back(start, bytes);
        return out;
    }

    // Replays [from, to) into the data consumer until the replay completes or fails.
    std::shared_ptr<korvanesp::ITickfileReader> replay(platform::Date from, platform::Date to, int extraCalls = 0) {
        // The input consumer is new for each replay, so its calls start from none. The data
        // consumer is shared, and its ticks pile up over several replays unless the test clears
        // them.
        EXPECT_TRUE(wait([] { return vaultine::drainingAccessors() == 0; }));
        input = std::make_shared<RecordingInputConsumer>();
        auto r = provider->CreateTickfileReader(data, input, "");
        korvanesp::TickfileSpecifier spec;
        spec.Contract = contractOf("ES", "GLOBEX");
        spec.From = from;
        spec.To = to;
        r->ReplayTickfile(spec);
        // Stops at the first sign of an outcome: ready to play, no data in the range (event 2000),
        // or a fatal error. The result of the wait is not checked here; the tests judge by the
        // recorded calls.
        wait([&] {
            for (const auto& c : input->calls)
                if (c.rfind("Ready", 0) == 0 || c.rfind("NotifyEvent 2000", 0) == 0) return true;
            return !common->fatalErrors.empty();
        });
        // After a good start the first call is the connection event and the second is Ready. With
        // no data there is no Ready, and the loop below fires nothing.
        const bool ready = input->calls.size() >= 2 && input->calls[1] == "Ready 0";
        // With extraCalls 0 this stops at the first completion; with 2 it would go on until the
        // third. The bound of 100000 ends a replay that never completes.
        for (int n = 0; ready && n < 100000 && input->completions <= extraCalls && common->fatalErrors.empty(); ++n)
            r->FireNextTick();
        return r;
    }

    // Declared first and so destroyed last: the provider and the consumers below are gone before
    // the loop they work on.
    platform::ManualLoop loop;
    std::unique_ptr<OwnServer> ownServer; // made before the consumers, so it stops after they are gone
    std::shared_ptr<FakeCommonConsumer> common = std::make_shared<FakeCommonConsumer>();
    std::shared_ptr<vaultine::TickfileServiceProvider> provider = vaultine::createTickfileServiceProvider();
    std::shared_ptr<RecordingOutputConsumer> output = std::make_shared<RecordingOutputConsumer>();
    std::shared_ptr<RecordingInputConsumer> input = std::make_shared<RecordingInputConsumer>();
    std::shared_ptr<RecordingDataConsumer> data = std::make_shared<RecordingDataConsumer>();
};

// Follows one recording from the writer's first calls to the replayed texts. The depth record with
// a maker name comes back as DepthL2, the one with an empty name as Depth.
TEST_P(TickStoreTest, WriterRecordsMinuteRowsThatTheReaderReplaysInOrder) {
    auto w = readyWriter(contractOf("ES", "GLOBEX"));
    ASSERT_EQ(output->calls.size(), 3u);
    EXPECT_EQ(output->calls[0], "NotifyEvent 2012 Connected to data source");
    EXPECT_EQ(output->calls[1], "Ready True");
    EXPECT_EQ(output->calls[2].rfind("OutputTickfileCreated ", 0), 0u);
    EXPECT_EQ(output->lastHandle, 4);

    w->writeBid(at(15, 30, 10), 0, 5); // a zero price writes nothing
    w->writeBid(at(15, 30, 10), 5000.25, 5);
    w->WriteAsk(at(15, 30, 40), 5000.50, 7);
    w->writeMarketDepthData(at(15, 30, 40), 2, "MM1", 1, 1, 5000.00, 3);
    w->writeMarketDepthData(at(15, 30, 40), 3, "", 0, 0, 5000.75, 4);
    w->writeTrade(at(15, 31, 5), 5000.25, 2);
    w->writeMarketDepthReset(at(15, 31, 20));
    w->writeVolume(at(15, 31, 20), 0);
    w->writeClose(at(15, 31, 30), 4990);
    w->writeHigh(at(15, 31, 30), 5010);
    w->writeLow(at(15, 31, 30), 4980);
    w->WriteOpenInterest(at(15, 31, 30), 123456);
    w->writeTrade(at(15, 30, 50), 5000.50, 1); // an earlier minute: a second 15:30 row, replayed after the first
    // Closing stores the row still open, here the second 15:30 row with a single trade, and takes
    // the writer off the provider's list.
    w->CloseOutputFile();
    EXPECT_EQ(provider->writerCount(), 0u);
    ASSERT_TRUE(common->fatalErrors.empty()) << common->fatalErrors[0].description;
    ASSERT_EQ(common->logs.size(), 1u);
    EXPECT_EQ(common->logs[0].rfind("1 Total data written: ", 0), 0u);

    // Rows come back by minute, and rows of the same minute in the order they were stored. So the
    // late trade "5000.5 1" follows the depth ticks of the first 15:30 row and precedes everything
    // from 15:31.
    auto r = replay(at(15, 30, 0), at(15, 32, 0));
    EXPECT_EQ(input->calls.at(0), "NotifyEvent 2012 Connected to data source");
    EXPECT_EQ(input->calls.at(1), "Ready 0");
    EXPECT_EQ(data->texts(),
              (std::vector<std::string>{"Bid 5000.25 5", "Ask 5000.5 7", "DepthL2 5000 3", "Depth 5000.75 4",
                                        "Trade 5000.5 1", "Trade 5000.25 2", "DepthReset", "Volume 0",
                                        "PreviousClose 4990", "High 5010", "Low 4980", "OpenInterest 123456"}));
    // A tolerance of 1e-9 days is just under a tenth of a millisecond, finer than the stored
    // offsets.
    EXPECT_NEAR(data->ticks.at(0).timestamp, at(15, 30, 10), 1e-9);
    EXPECT_EQ(data->ticks.at(2).marketMaker, "MM1");
    EXPECT_EQ(data->depthResets.at(0).second, false);
    EXPECT_EQ(input->completions, 1);
    // A reader past its end delivers no tick but reports the completion again, so the count rises
    // to 2.
    r->FireNextTick();
    EXPECT_EQ(input->completions, 2);
    r->CloseInputFile();
    EXPECT_EQ(provider->readerCount(), 0u);
}

TEST_P(TickStoreTest, WriterEdgeCases) {
    // Closed right after the contract: nothing stored, a total of 0.
    auto w = readyWriter(contractOf("ES", "GLOBEX"));
    w->CloseOutputFile();
    EXPECT_EQ(common->logs, (std::vector<std::string>{"1 Total data written: 0 bytes"}));

    // More than 8192 bytes in one minute are one row of their exact length.
    auto big = readyWriter(contractOf("ES", "GLOBEX"));
    // Every tick has a millisecond of its own, so no same-time bit saves the offset: type, two
    // offset bytes, delta and size make 5. The tick at i = 0 lies on the minute and needs no
    // offset, hence 3.
    for (int i = 0; i < 1639; ++i)
        big->writeBid(at(15, 40, 0, i), 5000, 20); // 5 bytes each, the first 3
    // 3 + 1638 * 5 = 8193 bytes
    big->CloseOutputFile();
    const auto stored = rows(at(15, 40, 0), at(15, 41, 0));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].second.size(), 8193u);

    // 32768 ticks off the base in writeBid: fatal, the held row stored and decodable; in writeTrade raised.
    auto far = readyWriter(contractOf("ES", "GLOBEX"));
    // Sets the row's base to 5000, from which the ticks below are measured.
    far->writeTrade(at(15, 50, 1), 5000, 1);
    EXPECT_THROW(far->writeTrade(at(15, 50, 2), 5000 + 32768 * 0.25, 1), platform::Error);
    // The trade that was refused left the writer usable: this bid joins the same row.
    far->writeBid(at(15, 50, 3), 5000.25, 1);
    far->writeBid(at(15, 50, 4), 5000 + 32768 * 0.25, 1);
    // One error for two failed ticks: the trade's went to the caller as an exception, and only the
    // bid's took the fatal path, which also removed the writer from the provider.
    ASSERT_EQ(common->fatalErrors.size(), 1u);
    EXPECT_EQ(common->fatalErrors[0].source, "Vaultine.TickfileWriter::ITickfileWriter_writeBid");
    EXPECT_EQ(common->fatalErrors[0].handle, 4);
    EXPECT_EQ(provider->writerCount(), 0u);
    const auto held = rows(at(15, 50, 0), at(15, 51, 0));
    ASSERT_EQ(held.size(), 1u);
    // The base is given as 5000 because rows does not return it. The two ticks expected are the
    // first trade and the good bid.
    vaultine::TickRowDecoder decoder(held[0].first, 5000, 0.25, held[0].second.data(), held[0].second.size());
    vaultine::DecodedTick t;
    int n = 0;
    while (decoder.next(t))
        ++n;
    EXPECT_EQ(n, 2);
}

TEST_P(TickStoreTest, AFileLockedByAnotherConnectionDuringARecordingStoresEachMinuteOnceInOrderOnceFreed) {
    if (GetParam() != testsupport::Backend::SQLite) GTEST_SKIP() << "a file lock is SQLite's";
    auto w = readyWriter(contractOf("ES", "GLOBEX"));
    ASSERT_EQ(output->calls.size(), 3u);
    // A second connection holding an exclusive transaction keeps the writer's connection from
    // storing until its COMMIT.
    auto blocker = dbaccess::openConnection(db().connectionString());
    blocker->execute("BEGIN EXCLUSIVE");
    // A minute's row is handed to the store when a tick of another minute arrives, so this tick
    // alone sends nothing.
    w->writeTrade(at(15, 30, 5), 5000.25, 1);
    w->writeTrade(at(15, 31, 5), 5000.50, 2); // the 15:30 row goes to the locked file
    w->writeTrade(at(15, 32, 5), 5000.75, 3); // and the 15:31 row after it
    // Held past the busy timeout, so the store meets the lock and has to come back to it.
    const auto freeAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(3000);
    // Waits on the clock while the loop keeps turning, so the store's attempts meet the lock in
    // the meantime. Sleeping instead would hold up the loop.
    wait([&] { return std::chrono::steady_clock::now() >= freeAt; });
    blocker->execute("COMMIT");
    // The 15:32 row has had no later tick to release it; closing sends it after the two that
    // waited for the lock.
    w->CloseOutputFile();
    ASSERT_TRUE(common->fatalErrors.empty()) << common->fatalErrors[0].description;

    const auto stored = rows(at(15, 30, 0), at(15, 33, 0));
    ASSERT_EQ(stored.size(), 3u);
    // Row n must start at 15:30 plus n minutes. A row stored twice by a retry would change the
    // count, and one that overtook another would fail here.
    for (size_t n = 0; n < stored.size(); ++n)
        EXPECT_NEAR(stored[n].first, at(15, 30 + static_cast<int>(n), 0), 1e-9) << n;
    replay(at(15, 30, 0), at(15, 33, 0));
    EXPECT_EQ(data->texts(), (std::vector<std::string>{"Trade 5000.25 1", "Trade 5000.5 2", "Trade 5000.75 3"}));
}

TEST_P(TickStoreTest, AServerStoppedDuringARecordingStoresEachMinuteOnceInOrderOnceBack) {
    if (GetParam() != testsupport::Backend::PostgreSQL) GTEST_SKIP() << "a server is PostgreSQL's";
    ASSERT_TRUE(useOwnServer());
    auto w = readyWriter(contractOf("ES", "GLOBEX"));
    ASSERT_EQ(output->calls.size(), 3u);
    w->writeTrade(at(15, 30, 5), 5000.25, 1);
    w->writeTrade(at(15, 31, 5), 5000.50, 2); // the 15:30 row is stored before the server goes
    // Makes sure the 15:30 row is in before the server goes, so the outage begins between two rows
    // and not in the middle of the first.
    ASSERT_TRUE(wait([&] { return storedRows() == 1; }));

    ownServer->halt();
    w->writeTrade(at(15, 32, 5), 5000.75, 3); // the 15:31 row meets the stopped server
    w->writeTrade(at(15, 33, 5), 5001.00, 4); // and the 15:32 row queues behind it
    // "Ready False" is how the writer tells its consumer of the lost connection. Waiting for it
    // proves the outage was noticed before the server comes back.
    ASSERT_TRUE(wait([&] { return !output->calls.empty() && output->calls.back() == "Ready False"; }));
    ownServer->resume();
    // Written without waiting for the reconnection: ticks given during an outage are accepted, and
    // this one releases the 15:33 row into the queue.
    w->writeTrade(at(15, 34, 5), 5001.25, 5);
    const auto readies = [&] { return std::count(output->calls.begin(), output->calls.end(), "Ready True"); };
    // The first "Ready True" came from readyWriter, so the second marks the recovery.
    ASSERT_TRUE(wait([&] { return readies() == 2; })) << testing::PrintToString(output->calls);
    w->CloseOutputFile();
    ASSERT_TRUE(common->fatalErrors.empty()) << common->fatalErrors[0].description;
    EXPECT_EQ(common->providerErrors.size(), 1u); // one outage, reported once

    // The entities' own connection went with the server: a program opens it again.
    ledgerly::resetSharedConnection(platform::libraryKey);
    const auto stored = rows(at(15, 30, 0), at(15, 35, 0));
    ASSERT_EQ(stored.size(), 5u);
    for (size_t n = 0; n < stored.size(); ++n)
        EXPECT_NEAR(stored[n].first, at(15, 30 + static_cast<int>(n), 0), 1e-9) << n;
    replay(at(15, 30, 0), at(15, 35, 0));
    EXPECT_EQ(data->texts(), (std::vector<std::string>{"Trade 5000.25 1", "Trade 5000.5 2", "Trade 5000.75 3",
                                                       "Trade 5001 4", "Trade 5001.25 5"}));
}

// A replay in the same process after the server restarted finds the instrument on a new connection and
// delivers every tick recorded before.
TEST_P(TickStoreTest, AReplayAfterTheServerRestartedDeliversEveryTick) {
    if (GetParam() != testsupport::Backend::PostgreSQL) GTEST_SKIP() << "a server is PostgreSQL's";
    ASSERT_TRUE(useOwnServer());
    auto w = readyWriter(contractOf("ES", "GLOBEX"));
    std::vector<std::string> written;
    for (int minute = 0; minute < 6; ++minute)
        for (int i = 0; i < 60; ++i) {
            const int n = minute * 60 + i + 1;
            // Prices repeat every eight ticks, but the size n runs from 1 to 360 without
            // repeating, so a lost, doubled or misplaced tick shows in the comparison.
            w->writeTrade(at(15, 30 + minute, i), 5000 + (i % 8) * 0.25, n);
            written.push_back("Trade " + platform::CStr(5000 + (i % 8) * 0.25) + " " + std::to_string(n));
        }
    w->CloseOutputFile();
    // Every row must be in the database before the halt; this test is about reading after a
    // restart, not about saving rows through one.
    ASSERT_TRUE(wait([] { return vaultine::drainingAccessors() == 0; }));
    ownServer->halt();
    // The shared connection is left alone here, dead from the restart. The replay has to get over
    // that by itself.
    ownServer->resume();
    replay(at(15, 30, 0), at(15, 36, 0));
    ASSERT_TRUE(common->fatalErrors.empty()) << common->fatalErrors[0].description;
    EXPECT_EQ(data->texts().size(), 360u);
    EXPECT_EQ(data->texts(), written);
}

TEST_P(TickStoreTest, AFetchCutShortByAStoppedServerIsRedoneBeforeAnyTickAndNotFetchedAgainAfter) {
    if (GetParam() != testsupport::Backend::PostgreSQL) GTEST_SKIP() << "a server is PostgreSQL's";
    ASSERT_TRUE(useOwnServer());
    auto w = readyWriter(contractOf("ES", "GLOBEX"));
    std::vector<std::string> written;
    for (int minute = 0; minute < 3; ++minute)
        for (int i = 0; i < 10; ++i) {
            w->writeTrade(at(15, 30 + minute, i), 5000 + i * 0.25, minute * 10 + i + 1);
            written.push_back("Trade " + platform::CStr(5000 + i * 0.25) + " " + std::to_string(minute * 10 + i + 1));
        }
    w->CloseOutputFile();
    ASSERT_TRUE(wait([] { return vaultine::drainingAccessors() == 0; }));

    // The instrument is found while the server is up; the range's fetch then meets it stopped.
    auto r = provider->CreateTickfileReader(data, input, "");
    korvanesp::TickfileSpecifier spec;
    spec.Contract = contractOf("ES", "GLOBEX");
    spec.From = at(15, 30, 0);
    spec.To = at(15, 33, 0);
    r->ReplayTickfile(spec);
    ownServer->halt();
    // The first provider error shows that the fetch has met the stopped server. Only from then on
    // do the checks below say something about a broken fetch.
    ASSERT_TRUE(wait([&] { return !common->providerErrors.empty(); }));
    // Attempts to connect while the server is down may be told too; they are not what this is about.
    const auto heard = [&] {
        // Leaves out event 2006, whose number depends on how many connection attempts fit into the
        // outage. What remains is a fixed sequence that can be compared exactly.
        std::vector<std::string> out;
        for (const auto& c : input->calls)
            if (c.rfind("NotifyEvent 2006 ", 0) != 0) out.push_back(c);
        return out;
    };
    for (int n = 0; n < 5; ++n)
        r->FireNextTick(); // nothing to give while the fetch is to be redone
    EXPECT_TRUE(data->ticks.empty());
    EXPECT_EQ(heard(), std::vector<std::string>{"NotifyEvent 2012 Connected to data source"});

    ownServer->resume();
    ASSERT_TRUE(wait([&] { return heard().size() >= 2; }));
    EXPECT_EQ(heard()[1], "Ready 0");
    // Five ticks are taken before the reconnection is heard. If that event made the reader fetch
    // again, these five would come a second time and the final comparison would fail.
    for (int n = 0; n < 5; ++n)
        r->FireNextTick();
    // The reconnection is heard with the rows in and the reader's place kept.
    ASSERT_TRUE(wait([&] { return heard().size() >= 3; }));
    EXPECT_EQ(heard()[2], "NotifyEvent 2012 Connected to data source");
    // The loop is turned after every tick so that a wrongly repeated fetch would have its chance
    // to arrive. 25 ticks and the completion are left, well within the bound of 100.
    for (int n = 0; n < 100 && input->completions == 0; ++n) {
        r->FireNextTick();
        loop.runPending();
    }
    ASSERT_TRUE(common->fatalErrors.empty()) << common->fatalErrors[0].description;
    EXPECT_EQ(data->texts(), written);
    EXPECT_EQ(heard().size(), 4u); // the two connections, Ready and the completion
    EXPECT_EQ(common->providerErrors.size(), 1u);
    r->CloseInputFile();
}

TEST_P(TickStoreTest, QuotesInTheSymbolAndExchangeFindTheInstrument) {
    // Holds both kinds of quote, in the symbol and in the exchange, so a lookup that mishandles
    // either one misses this instrument.
    instrument("O'B\"X", "X'CH\"");
    instrument("OBX", "XCH"); // what a quote-stripping lookup would land on instead
    auto w = readyWriter(contractOf("O'B\"X", "X'CH\""));
    ASSERT_TRUE(common->fatalErrors.empty()) << common->fatalErrors[0].description;
    ASSERT_EQ(output->calls.size(), 3u);
    EXPECT_EQ(output->calls[1], "Ready True");
    w->writeTrade(at(15, 30, 5), 5000.25, 1);
    w->CloseOutputFile();
    ASSERT_TRUE(common->fatalErrors.empty()) << common->fatalErrors[0].description;
    EXPECT_TRUE(wait([] { return vaultine::drainingAccessors() == 0; }));
    // Loads by the exact quoted texts, past the provider's own lookup, so the row is looked for
    // under the instrument that was meant.
    auto quoted =
        ledgerly::createInstrumentFactory()->loadBySpec("O'B\"X", "FUT", "202406", "X'CH\"", "USD", 0, "", "");
    ASSERT_TRUE(quoted);
    auto accessor = quoted->CreateTickDataAccessor();
    bool fetched = false;
    auto c = accessor->DataFetched.connect([&] { fetched = true; });
    accessor->FetchData(vaultine::formatId(), at(15, 30, 0), at(15, 31, 0));
    ASSERT_TRUE(wait([&] { return fetched; }));
    platform::Date start{};
    double base = 0;
    std::vector<uint8_t> bytes;
    // One row here is enough: had the writer picked the plain OBX instrument, the tick would be
    // stored there and this read would find nothing.
    EXPECT_TRUE(accessor->ReadData(start, base, bytes));
}

TEST_P(TickStoreTest, APasswordInTheConnectionStringShowsInNoEventLogLineOrName) {
    if (GetParam() != testsupport::Backend::PostgreSQL) GTEST_SKIP() << "a SQLite file has no password";
    const std::string secret = "Pw0rdSecret";
    scaffa::config().setting("connectionstring", db().connectionString() + " password=" + secret);
    ledgerly::resetSharedConnection(platform::libraryKey);
    // Created before the writer, so that log lines from connecting are caught along with the later
    // ones.
    testsupport::LogCapture capture;

    auto w = readyWriter(contractOf("ES", "GLOBEX"));
    ASSERT_TRUE(common->fatalErrors.empty()) << common->fatalErrors[0].description;
    ASSERT_EQ(output->calls.size(), 3u);
    w->writeTrade(at(15, 30, 5), 5000.25, 1);
    w->CloseOutputFile();
    replay(at(15, 30, 0), at(15, 31, 0));
    EXPECT_EQ(data->texts(), std::vector<std::string>{"Trade 5000.25 1"});
    // A contract with no instrument takes the failure road, whose text names what was looked for.
    readyWriter(contractOf("NOPE", "GLOBEX"));
    ASSERT_FALSE(common->fatalErrors.empty());
    // So does a database that is not there, whose failure the server words with what it was given.
    std::vector<std::string> shown = output->calls;
    // The suffix is joined to the end of the string, so it changes the last value there, the
    // database name, and the password follows as a separate entry.
    scaffa::config().setting("connectionstring", db().connectionString() + "_missing password=" + secret);
    ledgerly::resetSharedConnection(platform::libraryKey);
    const size_t failures = common->fatalErrors.size();
    readyWriter(contractOf("ES", "GLOBEX"));
    EXPECT_GT(common->fatalErrors.size() + common->providerErrors.size(), failures);

    // readyWriter clears output->calls, so the earlier calls were copied before the last attempt
    // and this adds the calls of that attempt.
    shown.insert(shown.end(), output->calls.begin(), output->calls.end());
    shown.insert(shown.end(), input->calls.begin(), input->calls.end());
    shown.insert(shown.end(), common->logs.begin(), common->logs.end());
    for (const auto& e : common->fatalErrors)
        shown.push_back(e.source + " " + e.description);
    for (const auto& e : common->providerErrors)
        shown.push_back(e.message);
    // The log lines are gathered with the consumers' texts so that a find prints the whole
    // offending line; contains then asks the capture itself.
    for (const auto& e : capture.entries())
        shown.push_back(e.source + " " + e.message);
    for (const auto& text : shown)
        EXPECT_EQ(text.find(secret), std::string::npos) << text;
    EXPECT_FALSE(capture.contains(secret));
}

TEST_P(TickStoreTest, TerminateFinishesOnceAndALaterCloseDoesNothingMore) {
    auto w = readyWriter(contractOf("ES", "GLOBEX"));
    w->writeTrade(at(15, 30, 1), 5000, 1);
    // Terminate stores the open row and logs the total, but the writer stays on the provider's
    // list until its own close.
    provider->Terminate();
    EXPECT_EQ(provider->writerCount(), 1u);
    w->CloseOutputFile();
    // Written after the close: it is ignored without an error. The single log line and the single
    // stored row below confirm that nothing was finished twice.
    w->writeTrade(at(15, 30, 2), 5000, 1);
    EXPECT_EQ(common->logs.size(), 1u);
    EXPECT_EQ(provider->writerCount(), 0u);
    EXPECT_EQ(rows(at(15, 30, 0), at(15, 31, 0)).size(), 1u);
}

TEST_P(TickStoreTest, ReaderEdgeCases) {
    // No instrument for the contract.
    auto r = provider->CreateTickfileReader(data, input, "");
    korvanesp::TickfileSpecifier spec;
    spec.Contract = contractOf("NQ", "GLOBEX");
    r->ReplayTickfile(spec);
    // A missing instrument is told to the input consumer as one event, with no connection event
    // before it.
    EXPECT_EQ(input->calls, (std::vector<std::string>{"NotifyEvent 2009 The specified contract does not exist"}));
    r->CloseInputFile();
    input->calls.clear();

    // No rows in the range.
    replay(at(9, 0, 0), at(10, 0, 0));
    EXPECT_EQ(input->calls.back(), "NotifyEvent 2000 No data for this specifier");

    auto w = readyWriter(contractOf("ES", "GLOBEX"));
    // One trade a second from 15:30:00 to 15:30:24, all in a single row. The ranges below cut into
    // that row, so the reader has to filter ticks and not just rows.
    for (int i = 0; i < 25; ++i)
        w->writeTrade(at(15, 30, i), 5000 + i * 0.25, 1);
    w->CloseOutputFile();

    // Only ticks before From.
    input->calls.clear();
    // The row of 15:30 is in the range by its minute, yet its last tick is at 15:30:24. The reader
    // has to see that nothing is left before it says it is ready.
    replay(at(15, 30, 40), at(15, 31, 0));
    EXPECT_EQ(input->calls.back(), "NotifyEvent 2000 No data for this specifier");

    // From and To: a tick at From delivered, the one at To not; progress at the 10th and 20th call.
    input->calls.clear();
    data->ticks.clear();
    auto rr = replay(at(15, 30, 2), at(15, 30, 24));
    // From is included and To is not: seconds 2 to 23 make 22 ticks.
    ASSERT_EQ(data->ticks.size(), 22u);
    EXPECT_NEAR(data->ticks.front().timestamp, at(15, 30, 2), 1e-9);
    ASSERT_EQ(input->progress.size(), 2u);
    EXPECT_EQ(input->progress[0].eventsPlayed, 10);
    EXPECT_EQ(input->progress[1].eventsPlayed, 20);
    // A frequency below 1 would leave no call to report on, so 0 is raised to 1.
    rr->ReplayProgressEventFrequency(0);
    EXPECT_EQ(rr->ReplayProgressEventFrequency(), 1);
    EXPECT_FALSE(rr->ContractSpecifier());
    EXPECT_EQ(rr->tickfileSizeBytes(), 0);
    // The reader looks at the capability and accepts whatever format id it is given, unlike the
    // provider's Supports, which compares the id.
    EXPECT_TRUE(rr->Supports(4, "anything"));
    EXPECT_FALSE(rr->Supports(32, ""));
}

TEST_P(TickStoreTest, ACorruptRowTakesTheFatalPathAfterTheTicksBeforeIt) {
    auto i = ledgerly::createInstrumentFactory()->loadBySpec("ES", "FUT", "202406", "GLOBEX", "USD", 0, "", "");
    auto accessor = i->CreateTickDataAccessor();
    bool fetched = false;
    auto c = accessor->DataFetched.connect([&] { fetched = true; });
    // Two whole bids, then a depth record whose market-maker count runs past the end.
    const std::vector<uint8_t> bad = {0x10, 0x10, 0x00, 0x00, 0x01, 0x50, 0x01, 0x01,
                                      0x55, 0x00, 0x00, 0x01, 0x09, 0x41, 0x00};
    // Written straight through the accessor, because the encoder would not produce such bytes. The
    // first bid takes 5 bytes and the second, with the same-time bit, 3, so the broken record
    // starts at offset 8. Its count of 9 promises 18 bytes and two follow.
    accessor->WriteData(vaultine::formatId(), at(15, 30, 0), 5000, bad);
    // Fetched on the accessor that wrote the row, so that the wait ends with the row stored before
    // the replay asks for it.
    accessor->FetchData(vaultine::formatId(), at(15, 30, 0), at(15, 31, 0));
    ASSERT_TRUE(wait([&] { return fetched; }));
    replay(at(15, 30, 0), at(15, 31, 0));
    EXPECT_EQ(data->texts(), (std::vector<std::string>{"Bid 5000 1", "Bid 5000.25 1"}));
    ASSERT_EQ(common->fatalErrors.size(), 1u);
    EXPECT_EQ(common->fatalErrors[0].source, "Vaultine.TickfileReader::ITickfileReader_FireNextTick");
    EXPECT_NE(common->fatalErrors[0].description.find("2024-03-14 15:30"), std::string::npos);
    EXPECT_NE(common->fatalErrors[0].description.find("byte offset 8"), std::string::npos);
    // The fatal path takes the reader off the provider's list without a call to CloseInputFile,
    // and the stored row is left as it was.
    EXPECT_EQ(provider->readerCount(), 0u);
    EXPECT_EQ(rows(at(15, 30, 0), at(15, 31, 0)).at(0).second, bad);
}

TEST(TickfileProvider, FormatSupportsAndLists) {
    auto provider = vaultine::createTickfileServiceProvider();
    EXPECT_EQ(provider->Name(), "Korvane SQLDB Tickfile Service Provider");
    const auto formats = provider->SupportedFormats();
    ASSERT_EQ(formats.size(), 1u);
    EXPECT_EQ(formats[0].FormatType, korvanesp::StreamBased);
    // 95 is 64 + 16 + 8 + 4 + 2 + 1: every bit up to 64 except 32, which is why a question about
    // 32 is refused below.
    EXPECT_EQ(formats[0].capabilities, 95);
    EXPECT_EQ(formats[0].FormalID, "urn:tradingkit:names.tickfileformats.KorvaneSQL");
    EXPECT_EQ(formats[0].name, "Korvane SQLDB");
    EXPECT_EQ(formats[0].FileExtension, "");
    struct Case {
        int32_t capabilities;
        std::string id;
        bool supported;
    };
    // An empty id asks about the capability alone. A given id must match exactly: the same text in
    // capitals is refused.
    const std::vector<Case> cases = {{4, "", true},
                                     {1, "urn:tradingkit:names.tickfileformats.KorvaneSQL", true},
                                     {4, "URN:TRADINGKIT:NAMES.TICKFILEFORMATS.KORVANESQL", false},
                                     {32, "", false},
                                     {4, "urn:tradingkit:names.tickfileformats.KorvaneV4", false}};
    for (const auto& c : cases)
        EXPECT_EQ(provider->Supports(c.capabilities, c.id), c.supported) << c.id;
    auto common = std::make_shared<FakeCommonConsumer>();
    // A name that has been set replaces the default and is still there after Link.
    provider->Name("Mine");
    provider->Link(common, 2);
    EXPECT_EQ(provider->Name(), "Mine");
    EXPECT_EQ(common->registered, (std::vector<std::pair<int32_t, int32_t>>{{2, 1}}));
    auto input = std::make_shared<RecordingInputConsumer>();
    auto a = provider->CreateTickfileReader(nullptr, input, "");
    auto b = provider->CreateTickfileReader(nullptr, input, "");
    EXPECT_EQ(provider->readerCount(), 2u);
    // Closed in the reverse order of creation, so each reader has to be found on the list by
    // identity and not by its place.
    b->CloseInputFile();
    a->CloseInputFile();
    EXPECT_EQ(provider->readerCount(), 0u);
}

// Category texts are read without regard to case. BAG has no counterpart in either direction: the
// text gives SecTypeNone and the type gives an empty text. Option rights other than 1 and 2 give
// an empty text too.
TEST(InstrumentLookup, CategoryAndRightTexts) {
    EXPECT_EQ(vaultine::secTypeFromCategory("stk"), korvanesp::SecTypeStock);
    EXPECT_EQ(vaultine::secTypeFromCategory("Stk"), korvanesp::SecTypeStock);
    EXPECT_EQ(vaultine::secTypeFromCategory("fut"), korvanesp::SecTypeFuture);
    EXPECT_EQ(vaultine::secTypeFromCategory("BAG"), korvanesp::SecTypeNone);
    EXPECT_EQ(vaultine::categoryFromSecType(korvanesp::SecTypeBag), "");
    EXPECT_EQ(vaultine::categoryFromSecType(korvanesp::SecTypeIndex), "IND");
    EXPECT_EQ(vaultine::optionRightText(1), "CALL");
    EXPECT_EQ(vaultine::optionRightText(2), "PUT");
    EXPECT_EQ(vaultine::optionRightText(3), "");
    // dataStoreName turns a connection string into a name fit for display, so the password value
    // must not survive in it.
    EXPECT_EQ(vaultine::dataStoreName("host=db.example user=ann password=s3cret dbname=ib").find("s3cret"),
              std::string::npos);
}

// Creates the fixture's tests for the database backends; without it the TEST_P bodies above would
// not run. Tests that concern one backend skip themselves on the other.
TK_INSTANTIATE_DATABASE_TEST(TickStoreTest);

} // namespace
