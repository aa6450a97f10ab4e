// The contract-details queue and provider against the fake workstation: the wire both ways, the sentinel
// that ends each answer, the queue's order, the records of what a contract permits, and the requests
// that end without an answer.
#include "api/contracts/Contracts.h"
#include "api/contracts/ContractsInternal.h"
#include "providers/tws/ContractInfoServiceProvider.h"
#include "providers/tws/EngineRegistry.h"
#include "providers/tws/RealtimeDataServiceProvider.h"
#include "providers/tws/tests/BrokerTestSupport.h"
#include "spinterfaces/IContractInfoServiceConsumer.h"
#include "spinterfaces/IContracts.h"
#include "spinterfaces/IRealtimeDataReader.h"

namespace brokerlink::test {
namespace {

using testsupport::Fields;

// Checks how contract requests travel from the engine's queue to the workstation and back to the
// requester. A request goes out, its data messages are gathered, and a second, sentinel request is
// sent whose refusal shows that the answer is over; then the next queued request follows.
// Requester and ContractConsumer turn the outcomes into strings that the tests compare in order.
// The wire constants here are shared by the tests, so changing a field changes what several of
// them expect.
const Fields esRequest{"9", "1", "ES", "FUT", "200706", "0", "", "GLOBEX", "USD", "ESM7"};
// Asks for an ES future on LIFFE in GBP and is answered with a refusal. The data messages carry no
// end mark, so this refusal, coming after the contracts, serves as one.
const Fields sentinel{"9", "1", "ES", "FUT", "200501", "0", "", "LIFFE", "GBP", ""};
// A version 2 message; its last field is the price magnifier, which version 1 lacks. XYZ is not an
// order type the engine knows.
const Fields esData{"10",           "2",    "ES", "FUT", "20070615", "0",    "",   "GLOBEX",
                    "USD",          "ESM7", "ES", "ES",  "12345",    "0.25", "50", "LMT,MKT,STP,DAY,GTC,AON,XYZ",
                    "GLOBEX,ECBOT", "1"};
// The id is -1, so the message does not say which request it refuses; the engine has to tell from
// the request it has in hand.
const Fields refusal{"4", "2", "-1", "200", "No security definition has been found for the request"};

class Requester : public ContractDetailsRequester {
public:
    void cancelRequest(const TWSContractDetailsRequestQueueEntry& r, const std::string& reason) override {
        calls.push_back("cancel " + r.contractSpec->LocalSymbol() + " " + reason);
    }
    // The entry is not recorded, so expected strings show the reason but not which request failed.
    void contractSpecifierInvalid(const TWSContractDetailsRequestQueueEntry&, const std::string& reason) override {
        calls.push_back("invalid " + reason);
    }
    void contractsLoaded(const TWSContractDetailsRequestQueueEntry& r) override {
        calls.push_back("loaded " + std::to_string(r.localContracts.size()));
        // Replaced by each completed answer, so a test that loads several times sees the latest.
        records = r.localContracts;
    }
    std::vector<std::string> calls;
    std::vector<std::shared_ptr<Contract>> records;
};

// Symbol, currency and expiry stay the same whatever the arguments, so requests made here differ
// in local symbol, exchange and type.
std::shared_ptr<korvanesp::IContractSpecifier> spec(const std::string& local, const std::string& exchange = "GLOBEX",
                                                    korvane::SecurityTypes type = korvane::SecTypeFuture) {
    auto s = korvane::createContractSpecifier();
    s->symbol(platform::libraryKey, "ES");
    s->localSymbol(platform::libraryKey, local);
    s->exchange(platform::libraryKey, exchange);
    s->currencyCode(platform::libraryKey, "USD");
    s->expiry(platform::libraryKey, "20070615");
    s->sectype(platform::libraryKey, type);
    return std::dynamic_pointer_cast<korvanesp::IContractSpecifier>(s);
}

class ContractDetails : public EngineFixture {
protected:
    // The sentinel has message id 9 like a real request, so counts taken from this list include
    // both.
    std::vector<Fields> sent(const std::string& id) const { return tws.core.messagesWithId(id); }
    std::shared_ptr<Requester> requester = std::make_shared<Requester>();
};

// Two contracts in one answer draw a single sentinel, and the requester hears nothing until that
// is refused.
TEST_F(ContractDetails, GoldenRequestAnswerSentinelAndEnd) {
    auto e = connected();
    e->RequestContract(esSpecifier(), nullptr, requester);
    tws.settle();
    ASSERT_EQ(sent("9"), std::vector<Fields>{esRequest});
    // The middle dot stands for the zero byte that ends a field; two in a row are the empty right
    // between strike and exchange.
    EXPECT_EQ(testsupport::showNul(testsupport::wireBytes(esRequest)), "9·1·ES·FUT·200706·0··GLOBEX·USD·ESM7·");
    // Two contracts, split at every byte: one sentinel after the first, then its refusal ends the answer.
    const std::string bytes = testsupport::wireBytes(esData) + testsupport::wireBytes(esData);
    // The loop runs after each byte, so the engine must keep a half-received field until the rest
    // arrives.
    for (char c : bytes) {
        tws.peer().send(std::string(1, c));
        loop.doEvents();
    }
    tws.settle();
    EXPECT_EQ(sent("9"), (std::vector<Fields>{esRequest, sentinel}));
    EXPECT_TRUE(requester->calls.empty());
    // With contracts already gathered, the refusal completes the request instead of failing it.
    deliver({refusal});
    ASSERT_EQ(requester->calls, std::vector<std::string>{"loaded 2"});
    const auto& r = *requester->records[0];
    EXPECT_EQ(r.permittedOrderTypes, 37);
    EXPECT_EQ(r.permittedOrderTifs, 3);
    EXPECT_EQ(r.permittedOrderAttributes, 670666764 + 16384);
    EXPECT_EQ(r.permittedStopTriggerMethods, 15);
    // An unknown name is logged and skipped; the contract still loads with the names that are
    // known.
    EXPECT_TRUE(common->logged("Unknown order type XYZ received from TWS"));
    const auto& c = *r.korvaneContract;
    EXPECT_EQ(c.Multiplier(), 50);
    EXPECT_DOUBLE_EQ(c.MinimumTick(), 0.25);
    EXPECT_EQ(c.ContractID(), 12345);
    EXPECT_EQ(c.ExpiryDate(), platform::DateSerial(2007, 6, 15));
    EXPECT_EQ(c.ValidExchanges(), (std::vector<std::string>{"GLOBEX", "ECBOT"}));
    EXPECT_EQ(c.Specifier()->LocalSymbol(), "ESM7");
    // The message after << is evaluated only when the check fails, so errors[0] is not read from
    // an empty list.
    EXPECT_TRUE(common->errors.empty()) << common->errors[0];
}

TEST_F(ContractDetails, VersionOneMagnifierAndTheMagnifierZeroCountsAsOne) {
    struct Case {
        Fields message;
        int32_t multiplier;
        double tick;
        platform::Date expiry;
    };
    // The first two cases are version 1, without a magnifier, and work out as 100: tick 0.5
    // becomes 50, multiplier 1000 becomes 10, and multiplier 10 becomes 0 because 0.1 does not fit
    // a whole number. The third has magnifier 0, taken as 1, so 0.5 and 10 stay. An empty expiry
    // gives date 0.
    const std::vector<Case> cases{
        {{"10", "1", "Z", "FUT", "20050318", "0", "", "LIFFE", "GBP", "Z", "Z", "Z", "1", "0.5", "1000", "LMT",
          "LIFFE"},
         10,
         50,
         platform::DateSerial(2005, 3, 18)},
        {{"10", "1", "Z", "FUT", "", "0", "", "LIFFE", "GBP", "Z", "Z", "Z", "1", "0.5", "10", "LMT", "LIFFE"},
         0,
         50,
         0},
        {{"10", "2", "Z", "FUT", "", "0", "", "LIFFE", "USD", "Z", "Z", "Z", "1", "0.5", "10", "LMT", "LIFFE", "0"},
         10,
         0.5,
         0},
    };
    auto e = connected();
    for (const auto& c : cases) {
        // All cases run on one engine, so the previous outcome is cleared first.
        requester->calls.clear();
        e->RequestContract(spec("Z", "LIFFE"), nullptr, requester);
        tws.settle();
        deliver({c.message, refusal});
        ASSERT_EQ(requester->calls, std::vector<std::string>{"loaded 1"}) << c.message[1];
        const auto& k = *requester->records[0]->korvaneContract;
        EXPECT_EQ(k.Multiplier(), c.multiplier);
        EXPECT_DOUBLE_EQ(k.MinimumTick(), c.tick);
        EXPECT_EQ(k.ExpiryDate(), c.expiry);
    }
    // Neither the empty expiry nor the magnifier 0 counts as bad data that ends the connection.
    EXPECT_EQ(e->connectionState(), ConnConnected);
}

// Three of the four requests fail before reaching the wire, and none of them holds up the fourth.
TEST_F(ContractDetails, RefusedAtOnceInvalidExchangeAndNoMatch) {
    auto e = connected();
    e->RequestContract(spec("ESM7", "GLOBEX", korvane::SecTypeNone), nullptr, requester);
    auto noSymbol = spec("");
    // The local symbol is already empty; clearing the symbol as well leaves nothing to identify
    // the contract by.
    noSymbol->Symbol("");
    e->RequestContract(noSymbol, nullptr, requester);
    e->RequestContract(spec("ESM7", "XYZ"), nullptr, requester);
    e->RequestContract(spec("ESU7"), nullptr, requester); // goes at once after the invalid exchange
    tws.settle();
    EXPECT_EQ(requester->calls, (std::vector<std::string>{"invalid security type must be supplied",
                                                          "invalid either symbol or local symbol must be supplied",
                                                          "invalid invalid exchange"}));
    ASSERT_EQ(sent("9").size(), 1u);
    // Field 0 is the message id, which puts the local symbol at index 9.
    EXPECT_EQ(sent("9")[0][9], "ESU7");
    // No contract came before this refusal, so it is the request's own and its text goes to the
    // requester as the reason.
    deliver({refusal});
    EXPECT_EQ(requester->calls.back(), "invalid No security definition has been found for the request");
}

TEST_F(ContractDetails, QueuedWhileDisconnectedGoOneAtATime) {
    auto e = obtain();
    for (const char* local : {"ESM7", "ESU7", "ESZ7"})
        e->RequestContract(spec(local), nullptr, requester);
    // The loop has not run yet, so there is no connection and all three requests wait.
    EXPECT_EQ(e->queuedContractRequests(), 3);
    tws.settle();
    ASSERT_EQ(sent("9").size(), 1u);
    // Data first, then the refusal in a later arrival: the pause lets the sentinel go out before
    // the answer ends.
    deliver({esData});
    tws.settle();
    deliver({refusal});
    tws.settle();
    EXPECT_EQ(sent("9").size(), 3u); // the sentinel, then the second request
    EXPECT_EQ(sent("9")[2][9], "ESU7");
}

TEST_F(ContractDetails, BondAnswerEndsTheRequestAndTheQueueMovesOn) {
    auto e = connected();
    e->RequestContract(spec("ESM7"), nullptr, requester);
    e->RequestContract(spec("ESU7"), nullptr, requester);
    tws.settle();
    // Id and version are followed by 21 filler fields. Messages have no length on the wire, so the
    // engine must read them all to find the next one, although it refuses the content.
    Fields bond{"18", "1"};
    for (const char* f :
         {"A", "B", "C", "1.5", "D", "E", "F", "G", "H", "1", "0", "1", "I", "J", "K", "L", "M", "7", "2.5", "N", "O"})
        bond.push_back(f);
    deliver({bond});
    tws.settle();
    // A bond ends the request at once, with no refusal needed, and ESU7 is sent next.
    EXPECT_EQ(requester->calls, std::vector<std::string>{"invalid bonds not yet supported"});
    EXPECT_EQ(sent("9").back()[9], "ESU7");
}

TEST_F(ContractDetails, ReconnectSendsTheCurrentAgainAndGivingUpCancelsAll) {
    auto e = connected(23, 10);
    e->RequestContract(spec("ESM7"), nullptr, requester);
    e->RequestContract(spec("ESU7"), nullptr, requester);
    tws.settle();
    tws.drop();
    tws.settle();
    // 10,000 milliseconds, the 10 second retry interval the engine was obtained with.
    loop.advance(10'000);
    tws.settle();
    // The list compared next holds the new connection's messages, so esRequest in it is the
    // repeat. ESU7 is absent because it still waits behind ESM7.
    ASSERT_EQ(e->connectionState(), ConnConnected);
    // The request cut off is sent again; so are the order requests that book what happened meanwhile.
    EXPECT_EQ(tws.core.messages,
              std::vector<Fields>({{"14", "1", "1"}, esRequest, {"5", "1"}, {"7", "2", "5", "", "", "", "", "", ""}}));
    // With interval 0 the engine does not try again, so the lost connection cancels the current
    // request first and then the queued one.
    e->connectionRetryIntervalSecs(0);
    tws.drop();
    tws.settle();
    EXPECT_EQ(requester->calls,
              (std::vector<std::string>{"cancel ESM7 Lost connection to TWS", "cancel ESU7 Lost connection to TWS"}));
}

// The provider as the registry sees it.
class ContractConsumer : public korvanesp::IContractInfoServiceConsumer {
public:
    void NotifyEvent(int32_t code, const std::string& message, const std::shared_ptr<korvanesp::IContracts>&,
                     int32_t) override {
        events.push_back(std::to_string(code) + " " + message);
    }
    // Records the count, so "LoadComplete 1" also shows that the contract was put into the list.
    void LoadComplete(int32_t, const std::shared_ptr<korvanesp::IContracts>& list) override {
        events.push_back("LoadComplete " + std::to_string(list->Count()));
    }
    std::vector<std::string> events;
};

// A provider stopped by a fatal error leaves the engines' registry as a terminated one does: the engines
// report to the consumer of another linked provider, not to the failed one's.
TEST_F(ContractDetails, AFatalErrorUnlinksTheProviderFromTheEngines) {
    auto first = std::make_shared<CommonConsumer>();
    auto realtime = createRealtimeDataServiceProvider();
    realtime->Link(first, 1);
    auto failing = createContractInfoServiceProvider();
    failing->Link(common, 2);
    // The provider linked later has taken over as the engines' consumer, which is what the failure
    // below must undo.
    EXPECT_EQ(EngineRegistry::instance().sharedServiceConsumer().get(), common.get());
    // 9 lies outside TWSLogLevels, 0 to 4. The 2 at the end of the expected text is the handle
    // given to Link.
    failing->TWSLogLevel(9); // refused through the fatal path
    EXPECT_EQ(common->fatal,
              (std::vector<std::string>{"-2147220478 BrokerlinkSP.ContractInfoServiceProvider::TWSLogLevel "
                                        "Value must be one of the TWSLogLevels enum 2"}));
    EXPECT_EQ(EngineRegistry::instance().sharedServiceConsumer().get(), first.get());
}

TEST_F(ContractDetails, ProviderFillsTheListDrawsAnIdOnceAndTerminateEndsTheSharedEngine) {
    auto provider = createContractInfoServiceProvider();
    auto consumer = std::make_shared<ContractConsumer>();
    provider->Link(common, 3);
    provider->ContractInfoServiceConsumer(consumer);
    EXPECT_EQ(common->registered, (std::vector<std::pair<int32_t, int32_t>>{{3, 64}}));
    auto list = std::dynamic_pointer_cast<korvanesp::IContracts>(korvane::createContracts());
    list->ContractSpecifier(esSpecifier());
    provider->RequestContractDetails(list);
    // The id is read after the first request, which draws it; the check after the second request
    // shows that it is kept.
    const int32_t drawn = provider->clientID();
    EXPECT_GE(drawn, 1);
    tws.settle();
    deliver({esData, refusal});
    EXPECT_EQ(consumer->events, std::vector<std::string>{"LoadComplete 1"});
    auto none = std::dynamic_pointer_cast<korvanesp::IContracts>(korvane::createContracts());
    none->ContractSpecifier(esSpecifier());
    provider->RequestContractDetails(none);
    tws.settle();
    // No contract was loaded for this list, so the consumer gets event 2102 with the workstation's
    // text in place of LoadComplete.
    deliver({refusal});
    EXPECT_EQ(consumer->events.back(), "2102 No security definition has been found for the request");
    EXPECT_EQ(provider->clientID(), drawn);

    // A real-time reader on the same settings shares the engine; the provider's Terminate ends it.
    auto realtime = createRealtimeDataServiceProvider();
    realtime->Link(common, 4);
    // The client id and port must match the provider's, or the reader would get an engine of its
    // own and not notice the Terminate below.
    realtime->clientID(drawn);
    realtime->port(7496);
    auto events = std::make_shared<ServiceConsumer>();
    auto reader = realtime->CreateRealtimeDataReader(data, events);
    reader->StartData(esContract(), 0);
    tws.settle();
    provider->Terminate();
    EXPECT_EQ(events->events.back(), "2307 release");
}

} // namespace
} // namespace brokerlink::test
