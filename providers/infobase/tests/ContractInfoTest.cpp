// Contract details from the stored instruments on both backends: one contract per instrument filled from
// its columns, one LoadComplete a timer expiry in the order asked, the full queue refused, and a request
// that fails while served (or an instrument without a tick size) reported without stalling the queue.
#include "api/contracts/Contracts.h"
#include "api/contracts/ContractsInternal.h"
#include "dataobjects/framework/ConfigStore.h"
#include "dataobjects/trading/CExchangeFactory.h"
#include "dataobjects/trading/ContractLocalSymbol.h"
#include "dataobjects/trading/ContractLocalSymbols.h"
#include "dataobjects/trading/SharedConnection.h"
#include "dataobjects/trading/cInstrumentFactory.h"
#include "platform/Date.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/ManualLoop.h"
#include "providers/infobase/InfobaseContractInfoServiceProvider.h"
#include "spinterfaces/IContractInfoServiceConsumer.h"
#include "spinterfaces/IContracts.h"
#include "testing/TestDatabase.h"
#include "testing/fakes/FakeCommonConsumer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::FakeCommonConsumer;

// Writes each callback down as text in order of arrival, so that one comparison checks order,
// handle, symbol and count together. It also keeps the lists, letting a test look into the
// contracts after the request is over.
class RecordingContractConsumer : public korvanesp::IContractInfoServiceConsumer {
public:
    void NotifyEvent(int32_t code, const std::string& message, const std::shared_ptr<korvanesp::IContracts>&,
                     int32_t) override {
        events.push_back(std::to_string(code) + " " + message);
    }
    void LoadComplete(int32_t handle, const std::shared_ptr<korvanesp::IContracts>& list) override {
        events.push_back("LoadComplete " + std::to_string(handle) + " " + list->ContractSpecifier()->Symbol() + " " +
                         std::to_string(list->Count()));
        lists.push_back(list);
        // Called after the event is recorded and while the provider is still inside its
        // LoadComplete call, which lets a test make a request in the middle of serving.
        if (onLoadComplete) onLoadComplete();
    }
    std::vector<std::string> events;
    std::vector<std::shared_ptr<korvanesp::IContracts>> lists;
    std::function<void()> onLoadComplete;
};

// Sets up a database with one exchange and a provider linked under handle 7. Tests store
// instruments, queue requests and then advance the loop by hand; until then nothing is served.
class ContractInfoTest : public testsupport::DatabaseTest {
public:
    void SetUp() override {
        testsupport::DatabaseTest::SetUp();
        // A skip in the base SetUp only returns from that function, so this one has to stop by
        // itself before it uses the database.
        if (IsSkipped()) return;
        scaffa::setConfigFolder(db().folder() + "/config");
        scaffa::config().setting("connectionstring", db().connectionString());
        // Dropped once the new connection string is in place, so the next use opens this test's
        // database and not the one before.
        ledgerly::resetSharedConnection(platform::libraryKey);
        auto e = ledgerly::createExchangeFactory()->makeNew();
        // Stored before any instrument, since store() names this exchange on each of them.
        e->name("GLOBEX");
        e->ApplyEdit();
        provider->Link(common, 7);
        provider->ContractInfoServiceConsumer(consumer);
    }
    void TearDown() override {
        // Keeps the next test from inheriting a connection to this one's database.
        ledgerly::resetSharedConnection(platform::libraryKey);
        scaffa::setConfigFolder("");
    }

    // A GLOBEX future; the tick value is in ten-thousandths (125000 is 12.50).
    void store(const std::string& symbol, const std::string& month, double tickSize = 0.25,
               int64_t tickValueScaled = 125000,
               const std::vector<std::pair<std::string, std::string>>& localSymbols = {}) {
        auto i = ledgerly::createInstrumentFactory()->makeNew();
        i->name(symbol + " " + month);
        // substr(4) is the month after the four-digit year: ES and 202403 give the name "ES
        // 202403", the short name "ES03" and, further down, an expiry on 15 March 2024.
        i->shortName(symbol + month.substr(4));
        i->symbol(symbol);
        i->category("FUT");
        i->month(month);
        i->exchange("GLOBEX");
        i->currencyCode("USD");
        i->TickSize(tickSize);
        i->TickValue(platform::Currency::fromScaled(tickValueScaled));
        i->priceMultiplier(1);
        i->daysBeforeExpiryToSwitch(3);
        i->ExpiryDate(platform::makeDate(2024, std::stoi(month.substr(4)), 15, 0, 0, 0));
        i->sessionStartTime(platform::TimeSerial(8, 30, 0));
        i->sessionEndTime(platform::TimeSerial(15, 15, 0));
        i->defaultTradeQuantity(1);
        i->ApplyEdit();
        if (localSymbols.empty()) return;
        // The local symbols are added through the saved instrument, read back by its id, and are
        // stored by their own list's save().
        auto list = ledgerly::createInstrumentFactory()->loadByID(i->id())->localSymbols();
        for (const auto& [key, local] : localSymbols) {
            auto pair = list->add();
            pair->providerKey(key);
            pair->localSymbol(local);
        }
        list->save();
    }

    // The specifier carries only a symbol, so a request matches every stored month of it. The
    // concrete type is returned because a test also listens to the list's TryLater event.
    std::shared_ptr<korvane::Contracts> listFor(const std::string& symbol) {
        auto list = korvane::createContracts();
        auto spec = common->NewContractSpecifier();
        spec->Symbol(symbol);
        std::dynamic_pointer_cast<korvanesp::IContracts>(list)->ContractSpecifier(spec);
        return list;
    }
    void request(const std::shared_ptr<korvane::Contracts>& list) {
        provider->RequestContractDetails(std::dynamic_pointer_cast<korvanesp::IContracts>(list));
    }
    void request(const std::string& symbol) { request(listFor(symbol)); }

    // Declared before the provider, so it exists when the provider is made and outlives it on
    // destruction.
    platform::ManualLoop loop;
    std::shared_ptr<FakeCommonConsumer> common = std::make_shared<FakeCommonConsumer>();
    std::shared_ptr<RecordingContractConsumer> consumer = std::make_shared<RecordingContractConsumer>();
    std::shared_ptr<vaultine::ContractInfoServiceProvider> provider = vaultine::createContractInfoServiceProvider();
};

TEST_P(ContractInfoTest, OneContractPerInstrumentThenOneLoadCompleteEachRequestAtItsOwnExpiry) {
    EXPECT_EQ(common->registered, (std::vector<std::pair<int32_t, int32_t>>{{7, 64}}));
    EXPECT_EQ(provider->Name(), "Korvane Contract Info Service Provider");
    // Only bit 1 is offered: 3 contains it and is accepted, 2 does not and is refused.
    EXPECT_TRUE(provider->Supports(1));
    EXPECT_TRUE(provider->Supports(3));
    EXPECT_FALSE(provider->Supports(2));
    store("ES", "202403", 0.25, 125000, {{"TWS", "ESH4"}, {"QT", "ES.H24"}});
    store("ES", "202406");
    store("ES", "202409");
    store("ZN", "202406", 0.01, 50000); // 5 / 0.01

    request("ES");
    request("ZN");
    request("YM"); // matches nothing
    EXPECT_TRUE(consumer->events.empty()) << "served only from the timer";
    loop.advance(1);
    EXPECT_EQ(consumer->events, std::vector<std::string>{"LoadComplete 7 ES 3"});
    // A request made while one is being served waits behind the queue.
    consumer->onLoadComplete = [&] {
        consumer->onLoadComplete = nullptr;
        request("ES");
    };
    // The first expiry serves ZN, and the ES request made from its LoadComplete lands behind YM,
    // which was already waiting. The three expiries therefore give ZN, YM and ES, and YM completes
    // with 0 contracts although nothing matches it.
    loop.advance(1);
    loop.advance(1);
    loop.advance(1);
    EXPECT_EQ(consumer->events, (std::vector<std::string>{"LoadComplete 7 ES 3", "LoadComplete 7 ZN 1",
                                                          "LoadComplete 7 YM 0", "LoadComplete 7 ES 3"}));
    EXPECT_EQ(provider->waitingRequests(), 0);
    EXPECT_TRUE(common->providerErrors.empty());

    const auto& es = consumer->lists.at(0);
    std::vector<std::string> expiries;
    // Item counts from 1, so the loop includes Count() itself.
    for (int32_t n = 1; n <= es->Count(); ++n)
        expiries.push_back(es->Item(platform::Variant(n))->Specifier()->Expiry());
    EXPECT_EQ(expiries, (std::vector<std::string>{"202403", "202406", "202409"}));

    auto c = es->Item(platform::Variant(1));
    auto spec = c->Specifier();
    EXPECT_EQ(spec->Symbol(), "ES");
    EXPECT_EQ(spec->SecType(), korvanesp::SecTypeFuture);
    EXPECT_EQ(spec->Exchange(), "GLOBEX");
    EXPECT_EQ(spec->CurrencyCode(), "USD");
    // This is the instrument's short name, not one of the provider-specific local symbols stored
    // with it.
    EXPECT_EQ(spec->LocalSymbol(), "ES03");
    EXPECT_EQ(c->Description(), "ES 202403");
    EXPECT_EQ(c->MarketName(), "ES");
    EXPECT_DOUBLE_EQ(c->MinimumTick(), 0.25);
    // Tick value over tick size: 12.50 / 0.25 = 50. The price multiplier of 1 set in store() is
    // not what appears here.
    EXPECT_EQ(c->Multiplier(), 50);
    EXPECT_EQ(c->DaysBeforeExpiryToSwitch(), 3);
    // Dates are day counts in floating point; 1e-9 of a day is under a tenth of a millisecond.
    EXPECT_NEAR(c->ExpiryDate(), platform::makeDate(2024, 3, 15, 0, 0, 0), 1e-9);
    EXPECT_NEAR(c->SessionStartTime(), platform::TimeSerial(8, 30, 0), 1e-9);
    EXPECT_NEAR(c->SessionEndTime(), platform::TimeSerial(15, 15, 0), 1e-9);
    EXPECT_EQ(c->ValidExchanges(), std::vector<std::string>{"GLOBEX"});
    EXPECT_EQ(c->ProviderID("TWS"), "ESH4");
    EXPECT_EQ(c->ProviderID("QT"), "ES.H24");
    // Without local symbols no provider ids are set: every key falls back to the specifier's local symbol.
    EXPECT_EQ(es->Item(platform::Variant(2))->ProviderID("TWS"), "ES06");
    EXPECT_EQ(consumer->lists.at(1)->Item(platform::Variant(1))->Multiplier(), 500);
}

TEST_P(ContractInfoTest, TheHundredAndFirstWaitingRequestIsRefusedAndTheHundredAreServed) {
    store("ES", "202406");
    std::vector<std::string> refusals;
    // The loop is not advanced between the requests, so all hundred are still waiting when the
    // next one comes.
    for (int n = 0; n < 100; ++n)
        request("ES");
    auto refused = listFor("ES");
    // Connected before the request, because the refusal is raised inside the call: it is checked
    // below without advancing the loop.
    auto c = refused->TryLater.connect(
        [&](const std::string& reason, const std::string& name) { refusals.push_back(reason + " / " + name); });
    request(refused);
    EXPECT_EQ(refusals, std::vector<std::string>{
                            "Too many contract details requests queued / Korvane Contract Info Service Provider"});
    EXPECT_EQ(provider->waitingRequests(), 100);
    // Five expiries more than there are requests, to show that an empty queue produces no further
    // LoadComplete.
    for (int n = 0; n < 105; ++n)
        loop.advance(1);
    EXPECT_EQ(consumer->events.size(), 100u);
    // Compared by address, as the refused list has the same symbol as the others and would look
    // the same by content.
    for (const auto& list : consumer->lists)
        EXPECT_NE(list.get(), std::dynamic_pointer_cast<korvanesp::IContracts>(refused).get());
    EXPECT_EQ(provider->waitingRequests(), 0);
}

TEST_P(ContractInfoTest, AFailureWhileServingIsReportedAndTheQueueGoesOnAndNoTickSizeIsLeftOut) {
    store("ES", "202406");
    store("ES", "202409");
    // The instrument's own rules refuse a tick size of 0; another writer of the table does not.
    db().exec("UPDATE instrument SET TickSize = 0 WHERE NAME = 'ES 202409'");
    request("ES");
    loop.advance(1);
    // The instrument without a tick size is left out, yet the request still completes with the
    // other one.
    EXPECT_EQ(consumer->events, std::vector<std::string>{"LoadComplete 7 ES 1"});
    // ASSERT and not EXPECT, since the lines below index the first error.
    ASSERT_EQ(common->providerErrors.size(), 1u);
    EXPECT_NE(common->providerErrors[0].message.find("ES 202409"), std::string::npos)
        << common->providerErrors[0].message;
    EXPECT_EQ(common->providerErrors[0].handle, 7);

    // The database out of reach while a request is served, back for the next.
    scaffa::config().setting("connectionstring", "sqlite:" + db().folder() + "/gone/none.sqlite");
    // Without this the connection already open would go on serving and the unreachable path would
    // never be tried.
    ledgerly::resetSharedConnection(platform::libraryKey);
    request("ES");
    // The second request is there to outlast the first one's failure and be served once the
    // database is back.
    request("ES");
    loop.advance(1);
    // A request that fails still ends in a LoadComplete, with 0 contracts, so whoever asked is not
    // left waiting.
    EXPECT_EQ(consumer->events.back(), "LoadComplete 7 ES 0");
    // Two in total: the missing tick size from before and this failure.
    EXPECT_EQ(common->providerErrors.size(), 2u);
    EXPECT_EQ(provider->waitingRequests(), 1);
    scaffa::config().setting("connectionstring", db().connectionString());
    ledgerly::resetSharedConnection(platform::libraryKey);
    loop.advance(1);
    // One contract and not two, as ES 202409 still has its tick size of 0.
    EXPECT_EQ(consumer->events.back(), "LoadComplete 7 ES 1");
    EXPECT_EQ(provider->waitingRequests(), 0);
    // Failures while serving go out as provider errors; a fatal one would mean that the provider
    // had given up.
    EXPECT_TRUE(common->fatalErrors.empty());
}

// TEST_P only defines the tests; this instantiation is what makes them run.
TK_INSTANTIATE_DATABASE_TEST(ContractInfoTest);

} // namespace
