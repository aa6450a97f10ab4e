// Historical bars on both backends: the stored bars a request is served from, a writer saving a timeframe's
// bars (hours as minutes, other units not stored), a reader handing them over inside the session, and the
// refusals.
#include "api/contracts/Contract.h"
#include "api/contracts/ContractInternal.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/contracts/ContractSpecifierInternal.h"
#include "dataobjects/framework/ConfigStore.h"
#include "dataobjects/trading/BarDataAccessor.h"
#include "dataobjects/trading/CExchangeFactory.h"
#include "dataobjects/trading/SharedConnection.h"
#include "dataobjects/trading/cInstrumentFactory.h"
#include "platform/Date.h"
#include "platform/Format.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/ManualLoop.h"
#include "providers/infobase/InfobaseHistDataServiceProvider.h"
#include "providers/infobase/InstrumentLookup.h"
#include "spinterfaces/IBarDataConsumer.h"
#include "spinterfaces/IBarDataInputServiceConsumer.h"
#include "spinterfaces/IBarDataOutputServiceConsumer.h"
#include "spinterfaces/IBarDataReader.h"
#include "spinterfaces/IBarDataWriter.h"
#include "testing/TestDatabase.h"
#include "testing/WaitUntil.h"
#include "testing/fakes/FakeCommonConsumer.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using testsupport::FakeCommonConsumer;
using velmora::TimePeriodUnits;

// No database fixture is needed here, because storedBarsFor is called with plain values: unit,
// length and number of bars wanted. It answers with the length in minutes of the stored bars to
// read and how many of them cover the request.
TEST(StoredBarsTest, RequestsAreServedFromStoredBarsOfOneFiveFifteenOrSixtyMinutes) {
    struct Case {
        TimePeriodUnits unit;
        int32_t length;
        int32_t bars;
        int32_t storedLength;
        int32_t storedBars;
    };
    // The longest stored length that divides the request is expected: 30 minutes gives 15 with
    // twice the count, 10 gives 5, and 7 divides by none of them, so 100 bars need 700 of one
    // minute. Days count 24 hourly bars, a week five days (2 x 5 x 24 = 240), a month 22 days
    // (528) and a year 260 (6240). The volume and tick movement rows differ in length but give the
    // same count. The last row would need 1000 x 1000 x 6240 bars, more than an int32_t holds, so
    // the count stops at 2147483647.
    const Case cases[] = {
        {velmora::TimePeriodMinutes, 15, 100, 15, 100},
        {velmora::TimePeriodMinutes, 30, 100, 15, 200},
        {velmora::TimePeriodMinutes, 10, 100, 5, 200},
        {velmora::TimePeriodMinutes, 7, 100, 1, 700},
        {velmora::TimePeriodMinutes, 120, 10, 60, 20},
        {velmora::TimePeriodHours, 2, 100, 60, 200},
        {velmora::TimePeriodDays, 1, 10, 60, 240},
        {velmora::TimePeriodWeeks, 1, 2, 60, 240},
        {velmora::TimePeriodMonths, 1, 1, 60, 528},
        {velmora::TimePeriodYears, 1, 1, 60, 6240},
        {velmora::TimePeriodVolume, 500, 100, 1, 2880},
        {velmora::TimePeriodTickMovement, 4, 100, 1, 2880},
        {velmora::TimePeriodYears, 1000, 1000, 60, 2147483647},
    };
    for (const auto& c : cases) {
        const auto s = vaultine::storedBarsFor(c.unit, c.length, c.bars);
        // Unit and length are streamed so that a failure names its row of the table.
        EXPECT_EQ(s.length, c.storedLength) << c.unit << " " << c.length;
        EXPECT_EQ(s.count, c.storedBars) << c.unit << " " << c.length;
    }
}

// One object plays all three consumer roles and writes to one list, so a test can check the order
// of calls across the interfaces as well as their content. The two Ready overloads leave different
// texts: the writer's session shows "Ready True", the reader's plain "Ready".
struct BarConsumers : korvanesp::IBarDataInputServiceConsumer,
                      korvanesp::IBarDataOutputServiceConsumer,
                      korvanesp::IBarDataConsumer {
    void NotifyEvent(int32_t code, const std::string& message, int32_t) override {
        calls.push_back(std::to_string(code) + " " + message);
    }
    void Ready() override { calls.push_back("Ready"); }
    void BarDataComplete() override { calls.push_back("BarDataComplete"); }
    // Progress leaves no entry, so the exact lists compared below do not depend on how often it is
    // reported.
    void Progress(int32_t, float) override {}
    void Ready(bool value) override { calls.push_back(value ? "Ready True" : "Ready False"); }
    void OutputBarfileCreated(const std::string& name) override { calls.push_back("Created " + name); }
    // The close is cut to a whole number and the unit is written as its enum value, so a 15-minute
    // bar closing at 5000 reads "Bar 10:00 5000 15/2". Closes used with this recorder should be
    // whole, or differences after the decimal point go unseen.
    void Bar(const korvanesp::BarData& data, int32_t barLength, TimePeriodUnits unit) override {
        calls.push_back("Bar " + platform::FormatDate(data.timestamp, "hh:nn") + " " +
                        std::to_string(static_cast<int>(data.closeValue)) + " " + std::to_string(barLength) + "/" +
                        std::to_string(unit));
    }
    std::vector<std::string> calls;
};

// The bars lie on 14 March 2024, the day before the noon to which SetUp sets the loop's clock, so
// they are history by the time they are asked for.
platform::Date at(int hour, int minute) {
    return platform::makeDate(2024, 3, 14, hour, minute, 0);
}

class HistDataTest : public testsupport::DatabaseTest {
public:
    void SetUp() override {
        testsupport::DatabaseTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so this one has to leave by
        // itself before it touches a database that may not be there. GoogleTest still calls
        // TearDown after a skip.
        if (IsSkipped()) return;
        scaffa::setConfigFolder(db().folder() + "/config");
        scaffa::config().setting("connectionstring", db().connectionString());
        // The order matters: the connection string is in the configuration before the shared
        // connection is reset, and the reset comes before the first factory is used. A connection
        // left by an earlier test would otherwise serve this one.
        ledgerly::resetSharedConnection(platform::libraryKey);
        loop.setNow(platform::makeDate(2024, 3, 15, 12, 0, 0));
        // The exchange is saved first because the instrument below refers to it by name.
        auto e = ledgerly::createExchangeFactory()->makeNew();
        e->name("GLOBEX");
        e->ApplyEdit();
        auto i = ledgerly::createInstrumentFactory()->makeNew();
        i->name("ES Jun 24");
        i->shortName("ESM4");
        i->symbol("ES");
        i->category("FUT");
        i->month("202406");
        i->exchange("GLOBEX");
        i->currencyCode("USD");
        i->TickSize(0.25);
        i->TickValue(platform::Currency::fromScaled(125000));
        i->priceMultiplier(1);
        // These session times are what the reader test turns on: a bar at 15:30 falls outside 8:30
        // to 15:15.
        i->sessionStartTime(platform::TimeSerial(8, 30, 0));
        i->sessionEndTime(platform::TimeSerial(15, 15, 0));
        i->defaultTradeQuantity(1);
        i->ApplyEdit();
        // The id is read after ApplyEdit has saved the new instrument; stored() loads the
        // instrument again by it.
        instrumentId = i->id();
        // The 5 given here comes back as the first number of the registration checked in the
        // refusals test.
        provider->Link(common, 5);
    }
    void TearDown() override {
        ledgerly::resetSharedConnection(platform::libraryKey);
        scaffa::setConfigFolder("");
    }

    // The contract is built by hand, not loaded, so its fields must agree with the instrument
    // saved in SetUp: same symbol and exchange, a future, and an expiry of 20240621 that falls in
    // month 202406. Change one side and the provider may no longer find the instrument.
    std::shared_ptr<korvanesp::IContract> contract() {
        auto spec = korvane::createContractSpecifier();
        spec->symbol(platform::libraryKey, "ES");
        spec->exchange(platform::libraryKey, "GLOBEX");
        spec->expiry(platform::libraryKey, "20240621");
        spec->sectype(platform::libraryKey, korvane::SecTypeFuture);
        auto c = korvane::createContract();
        c->specifier(platform::libraryKey, spec);
        c->TickSize(platform::libraryKey, 0.25);
        c->sessionStartTime(platform::libraryKey, platform::TimeSerial(8, 30, 0));
        c->sessionEndTime(platform::libraryKey, platform::TimeSerial(15, 15, 0));
        return std::dynamic_pointer_cast<korvanesp::IContract>(c);
    }

    bool wait(const std::function<bool()>& condition) {
        return testsupport::waitUntil(loop, condition, std::chrono::seconds(30));
    }

    // The four prices are equal, so the close alone tells which bar came back.
    static korvanesp::BarData bar(platform::Date time, double close) {
        korvanesp::BarData b;
        b.timestamp = time;
        b.openValue = b.highValue = b.lowValue = b.closeValue = close;
        b.volume = 10;
        b.tickVolume = 3;
        return b;
    }

    // The stored bars of one length, oldest first, through a fresh accessor.
    std::vector<platform::Date> stored(int32_t length) {
        // A released writer's accessor can still be draining its rows. Reading before the count is
        // zero could miss bars that were written.
        EXPECT_TRUE(wait([] { return vaultine::drainingAccessors() == 0; }));
        auto accessor = ledgerly::createInstrumentFactory()->loadByID(instrumentId)->CreateBarDataAccessor();
        bool fetched = false;
        // The handler is connected before FetchBars is called, so the signal cannot pass unheard.
        auto c = accessor->BarsFetched.connect([&] { fetched = true; });
        accessor->FetchBars(0, length, 100, 2.0, platform::makeDate(2030, 1, 1, 0, 0, 0));
        EXPECT_TRUE(wait([&] { return fetched; }));
        std::vector<platform::Date> out;
        platform::Date t{};
        int32_t type = 0, len = 0, volume = 0, ticks = 0, oi = 0;
        double o = 0, h = 0, l = 0, cl = 0;
        // ReadBar fills its arguments and returns false when no bar is left. The times alone are
        // kept, as the callers compare just times and counts.
        while (accessor->ReadBar(t, type, len, o, h, l, cl, volume, ticks, oi))
            out.push_back(t);
        return out;
    }

    platform::ManualLoop loop;
    int32_t instrumentId = 0;
    std::shared_ptr<FakeCommonConsumer> common = std::make_shared<FakeCommonConsumer>();
    std::shared_ptr<vaultine::HistDataServiceProvider> provider = vaultine::createHistDataServiceProvider();
    std::shared_ptr<BarConsumers> consumers = std::make_shared<BarConsumers>();
};

TEST_P(HistDataTest, AWriterSavesBarsThatAReaderHandsOverInsideTheSession) {
    auto w = provider->CreateBarDataWriter(consumers, contract()->Specifier(), "");
    ASSERT_TRUE(w);
    // A fatal error ends the wait too, so a writer that fails to open is noticed at once and not
    // after 30 seconds.
    ASSERT_TRUE(wait([&] { return consumers->calls.size() >= 3 || !common->fatalErrors.empty(); }));
    EXPECT_EQ(consumers->calls.at(0), "2206 Connected to data source");
    EXPECT_EQ(consumers->calls.at(1), "Ready True");
    // rfind with position 0 tests for a prefix; what follows "Created " is left open.
    EXPECT_EQ(consumers->calls.at(2).rfind("Created ", 0), 0u);
    // The list is emptied so that the reader's calls can be compared from the start.
    consumers->calls.clear();
    // Seven bars are handed over and five are counted as written: four of 15 minutes and the one
    // of 2 hours. They come out of time order, 15:30 before 10:15, and the session does not keep a
    // bar from being stored.
    w->WriteBar(bar(at(10, 0), 5000), korvanesp::BarTypeTrade, 15, velmora::TimePeriodMinutes);
    w->WriteBar(bar(at(15, 30), 5003), korvanesp::BarTypeTrade, 15, velmora::TimePeriodMinutes); // after the session
    w->WriteBar(bar(at(10, 15), 5001), korvanesp::BarTypeTrade, 15, velmora::TimePeriodMinutes);
    w->WriteBar(bar(at(10, 15), 5002), korvanesp::BarTypeTrade, 15, velmora::TimePeriodMinutes); // replaces
    w->WriteBar(bar(at(10, 0), 5000), korvanesp::BarTypeTrade, 2, velmora::TimePeriodHours);
    w->WriteBar(bar(at(10, 0), 5000), korvanesp::BarTypeTrade, 30, velmora::TimePeriodSeconds);
    // A second bar in the same refused unit: the log expected below holds one line about Seconds,
    // not two.
    w->WriteBar(bar(at(10, 1), 5000), korvanesp::BarTypeTrade, 30, velmora::TimePeriodSeconds);
    w->ReleaseDataStore();
    // The variable w still holds the writer here, so the count follows the release and not the
    // object's destruction.
    EXPECT_EQ(provider->writerCount(), 0u);
    EXPECT_EQ(common->logs, (std::vector<std::string>{
                                "1 Korvane Historic Data Service Provider (writer): bars of Seconds are not stored",
                                "1 Korvane Historic Data Service Provider (writer)\r\n    Total bars written: 5"}));
    EXPECT_EQ(stored(120), std::vector<platform::Date>{at(10, 0)}) << "2 hours kept as 120 minutes";
    // Neither raw length may turn up: the 2 of "2 hours" must not be stored as 2 minutes, nor the
    // 30 of the seconds bars as 30 minutes.
    EXPECT_TRUE(stored(2).empty());
    EXPECT_TRUE(stored(30).empty());
    // Four writes leave three bars, 10:00, 10:15 and 15:30, because the second 10:15 bar took the
    // place of the first.
    ASSERT_EQ(stored(15).size(), 3u);

    auto r = provider->CreateBarDataReader(consumers, consumers);
    korvanesp::BarDataSpecifier spec;
    spec.contract = contract();
    spec.barLength = 15;
    spec.barUnit = velmora::TimePeriodMinutes;
    spec.fromTime = at(8, 30);
    spec.maxNumberOfBars = 40;
    r->FetchBars(spec);
    ASSERT_TRUE(wait([&] { return !consumers->calls.empty(); }));
    // The wait ends at the first call, yet both entries are expected, so they have to arrive in
    // the same turn of the loop. No bar comes before it is asked for.
    EXPECT_EQ(consumers->calls, (std::vector<std::string>{"2206 Connected to data source", "Ready"}));
    r->FireNextBar(); // before the bars are in: answered when they arrive
    ASSERT_TRUE(wait([&] { return consumers->calls.size() >= 3; }));
    r->FireNextBar();
    r->FireNextBar();
    // Three requests give two bars and then the completion. The close of 5002 shows that the
    // replacement was read, and the 15:30 bar is absent.
    EXPECT_EQ(consumers->calls,
              (std::vector<std::string>{"2206 Connected to data source", "Ready", "Bar 10:00 5000 15/2",
                                        "Bar 10:15 5002 15/2", "BarDataComplete"}));
    // The specifier passed in left toTime unset and the reader filled it in. As the end lies past
    // 15:30, the session and not the requested range kept that bar back.
    EXPECT_GT(r->BarDataSpecifier().toTime, at(15, 30));

    // A second fetch while one is in progress is a fault of the caller's.
    auto busy = provider->CreateBarDataReader(consumers, consumers);
    busy->FetchBars(spec);
    busy->FetchBars(spec);
    ASSERT_EQ(common->fatalErrors.size(), 1u);
    // 0x80040404 is above the largest int32_t, so the cast turns it into the negative number that
    // the error carries.
    EXPECT_EQ(common->fatalErrors[0].number, static_cast<int32_t>(0x80040404u));
    EXPECT_EQ(common->fatalErrors[0].source, "Vaultine.HistDataReader::IBarDataReader_FetchBars");
    EXPECT_EQ(common->fatalErrors[0].description, "Request already in progress");
    r->ReleaseDataStore();
    // The reader named busy was not released here, yet the count has to be zero, so a reader that
    // met a fatal error is not counted either.
    EXPECT_EQ(provider->readerCount(), 0u);
}

TEST_P(HistDataTest, RefusalsAndThePeriodsServed) {
    EXPECT_EQ(common->registered, (std::vector<std::pair<int32_t, int32_t>>{{5, 16}}));
    const auto periods = provider->SupportedTimePeriods();
    ASSERT_EQ(periods.size(), 8u);
    EXPECT_EQ(periods.front().units, velmora::TimePeriodMinutes);
    EXPECT_EQ(periods.back().units, velmora::TimePeriodTickMovement);
    // Units 1, 7, 10 and 12 are refused, which leaves 12 - 4 = 8, the size of the list checked
    // above. A unit added to one of the two must be added to the other.
    for (int32_t u = 1; u <= 12; ++u)
        EXPECT_EQ(provider->IsSupportedTimePeriod({5, static_cast<TimePeriodUnits>(u)}),
                  u != 1 && u != 7 && u != 10 && u != 12)
            << u;
    EXPECT_TRUE(provider->Supports(1));
    EXPECT_FALSE(provider->Supports(2));

    auto r = provider->CreateBarDataReader(consumers, consumers);
    korvanesp::BarDataSpecifier spec;
    spec.contract = contract();
    spec.barLength = 30;
    spec.barUnit = velmora::TimePeriodSeconds;
    // An unsupported unit is answered inside the call, so no wait is needed. It also leaves no
    // request in progress: the same reader takes a second FetchBars without the fatal error that a
    // busy one reports.
    r->FetchBars(spec);
    spec.barUnit = velmora::TimePeriodTickVolume;
    r->FetchBars(spec);
    EXPECT_EQ(consumers->calls,
              (std::vector<std::string>{"2204 Bar time unit not supported", "2204 Bar time unit not supported"}));

    // A writer needs a specifier of a stored instrument.
    EXPECT_FALSE(provider->CreateBarDataWriter(consumers, nullptr, ""));
    // One error in total also shows that the two refused fetches went to the consumer as
    // notifications and not to the registry as fatal errors.
    ASSERT_EQ(common->fatalErrors.size(), 1u);
    EXPECT_EQ(common->fatalErrors[0].source,
              "Vaultine.HistDataServiceProvider::IBarDataServiceProvider_CreateBarDataWriter");
}

TK_INSTANTIATE_DATABASE_TEST(HistDataTest);

// A registry that raises while it hears of a failure must not make the member raise: the writer refused
// for want of a specifier still comes back empty, and the error is the one reported.
TEST(HistDataProvider, ARegistryRaisingOnAFatalErrorDoesNotRaiseFromTheMember) {
    auto common = std::make_shared<FakeCommonConsumer>();
    // The exception is thrown out of the provider's own error report, while it is already dealing
    // with the missing specifier.
    common->onFatal = [] { throw std::runtime_error("the registry failed too"); };
    auto provider = vaultine::createHistDataServiceProvider();
    provider->Link(common, 4);
    std::shared_ptr<korvanesp::IBarDataWriter> writer;
    // The assignment stands inside the macro so that both the absence of an exception and the
    // empty result can be checked.
    EXPECT_NO_THROW(writer = provider->CreateBarDataWriter(nullptr, nullptr, ""));
    EXPECT_FALSE(writer);
    // Exactly one entry: the registry's own exception must not be reported as a second error.
    ASSERT_EQ(common->fatalErrors.size(), 1u);
    EXPECT_EQ(common->fatalErrors[0].source,
              "Vaultine.HistDataServiceProvider::IBarDataServiceProvider_CreateBarDataWriter");
    EXPECT_EQ(common->fatalErrors[0].description, "A contract specifier must be given");
}

} // namespace
