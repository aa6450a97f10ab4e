// The real-time provider and its readers, shared engines, settings and enumeration texts.
#include "providers/tws/tests/BrokerTestSupport.h"

#include "platform/Error.h"
#include "providers/tws/EnumTexts.h"
#include "providers/tws/RealtimeDataReader.h"
#include "providers/tws/RealtimeDataServiceProvider.h"
#include "spinterfaces/IRealtimeDataReader.h"

#include <random>

// Drives the provider, its readers and the engine beneath them against a fake workstation on a
// hand-driven loop, so the state between two steps of a connection can be checked. Most tests go
// down from StartData to the messages the peer received, or back up from delivered ticks to the
// texts the data consumer recorded. Engines are shared through one registry, so a test that needs
// a fresh engine resets it and then sets the shared consumer again. The last tests push mutated
// and junk bytes into the decoder, by direct calls to receive and through the fuzz entry point
// declared here, whose C linkage keeps the unmangled name a fuzzing engine looks for.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace brokerlink::test {
namespace {

using namespace std::string_literals;
using namespace korvanesp;

class Realtime : public EngineFixture {
public:
    Realtime() {
        // Port 7496 and client id 5 come back in the expected connected texts, so a change here
        // has to be made there too.
        provider->port(7496);
        provider->clientID(5);
        provider->Link(common, 4);
    }
    // Without an argument the reader reports to the fixture's own data consumer. A test with two
    // readers passes a separate one to the second, so that the ticks of the two don't mix. The
    // service consumer is the same for both.
    std::shared_ptr<IRealtimeDataReader> reader(std::shared_ptr<testsupport::RecordingDataConsumer> d = nullptr) {
        return provider->CreateRealtimeDataReader(d ? d : data, service);
    }
    // Member initializers run before the constructor body, which is why the constructor can
    // already set the port and link.
    std::shared_ptr<RealtimeDataServiceProvider> provider = createRealtimeDataServiceProvider();
    std::shared_ptr<ServiceConsumer> service = std::make_shared<ServiceConsumer>();
};

TEST_F(Realtime, LinkRegistersRoleTwoAndSupportsDepthByPositionOnly) {
    // The pair is the id 4 given to Link in the fixture and the role 2.
    EXPECT_EQ(common->registered, (std::vector<std::pair<int32_t, int32_t>>{{4, 2}}));
    EXPECT_EQ(provider->name(), "IB TWS Realtime Data Service Provider");
    EXPECT_FALSE(provider->Supports(1));
    EXPECT_TRUE(provider->Supports(2));
    EXPECT_TRUE(provider->Supports(3));
    // Set before Details is asked for, so that a text built from the settings would show it.
    provider->password("secret");
    const auto d = provider->Details();
    for (const auto& text : {d.comments, d.companyName, d.fileDescription, d.productName, d.installationPath})
        EXPECT_EQ(text.find("secret"), std::string::npos);
}

TEST_F(Realtime, TwsLogLevelOutOfRangeIsRefused) {
    // 4 is accepted and has to survive the refused 5: the last line of the test still finds the
    // Detail level.
    provider->TWSLogLevel(4);
    try {
        provider->TWSLogLevel(5);
        // Reached only if the setter doesn't throw; without it the checks in the handler would be
        // skipped unnoticed.
        FAIL();
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.source(), "BrokerlinkSP.RealtimeDataServiceProvider::(let)TWSLogLevel");
        EXPECT_EQ(e.description(), "Value must be one of the TWSLogLevels enum");
    }
    EXPECT_EQ(provider->settings(platform::libraryKey).twsLogLevel, TWSLogLevelDetail);
}

TEST_F(Realtime, StartWhileConnectingWaitsForConnected) {
    provider->password("secret");
    // The fullest log level gives the password search at the end as many log lines and records as
    // it can get.
    provider->logLevel(korvanesp::LogLevelAll);
    auto r = reader();
    r->StartData(esContract(), 0);
    // The loop hasn't run since StartData, so the engine is still connecting and the request has
    // to be held back, not sent or lost.
    EXPECT_TRUE(tws.core.messagesWithId("1").empty());
    tws.settle();
    EXPECT_EQ(service->events, std::vector<std::string>{"2309 Connected to server=127.0.0.1; port=7496; client Id=5"});
    ASSERT_EQ(tws.core.messagesWithId("1").size(), 1u);

    auto second = reader(std::make_shared<testsupport::RecordingDataConsumer>());
    second->StartData(esContract(), 1); // the engine is connected: at once, with depth
    tws.settle();
    // The fake keeps every message since the start, so this is the first reader's request plus the
    // second's.
    EXPECT_EQ(tws.core.messagesWithId("1").size(), 2u);
    // Index 2 is the ticker id, after message number and version. The first reader holds slot 0,
    // so the second one's request carries id 1.
    EXPECT_EQ(tws.core.messagesWithId("1")[1][2], "1");
    // One depth request: the first reader started with depth mode 0, only the second with 1.
    EXPECT_EQ(tws.core.messagesWithId("10").size(), 1u);
    // The password is kept only: not on the wire, not in a log line or a record.
    EXPECT_EQ(tws.core.received.find("secret"), std::string::npos);
    for (const auto& l : common->logs)
        EXPECT_EQ(l.find("secret"), std::string::npos) << l;
    // Only string records can be searched as text; those that carry an object are passed over.
    for (const auto& [type, value] : common->records)
        if (value.isString()) {
            EXPECT_EQ(platform::CStr(value).find("secret"), std::string::npos);
        }
}

TEST_F(Realtime, DepthModeTwoIsFatal) {
    auto r = reader();
    r->StartData(esContract(), 2);
    // The refusal comes through the consumer's fatal list and not as an exception out of
    // StartData. ASSERT, since the next line reads element 0.
    ASSERT_EQ(common->fatal.size(), 1u);
    // The code is printed as a signed 32-bit number, so 0x80040402 appears as -2147220478.
    EXPECT_EQ(common->fatal[0], std::to_string(static_cast<int32_t>(0x80040402u)) +
                                    " BrokerlinkSP.RealtimeDataReader::IRealtimeDataReader_StartData Only market depth "
                                    "by position is supported 4");
    // A refused reader must not stay in the provider's list, and settling afterwards must not send
    // a request for it either.
    EXPECT_TRUE(provider->readers(platform::libraryKey).empty());
    tws.settle();
    EXPECT_TRUE(tws.core.messagesWithId("1").empty());
}

TEST_F(Realtime, TicksAreFilteredAndRouted) {
    auto r = reader();
    r->StartData(esContract(), 0);
    tws.settle();
    // Ten messages give four calls. After the trade at 100, the bids 49.99 and 50.0 lie on either
    // side of half that price: the first is dropped, the second passes. The size 300 then updates
    // the bid, and the version 1 price 50.25 carries no size, so it is reported with the stored
    // 300. The type 6 price, the repeated 300, the zero volume and the trade size 2 that is
    // already known give nothing.
    deliver({{"1", "3", "0", "4", "100.0", "2", "0"},
             {"1", "3", "0", "1", "49.99", "5", "0"},
             {"1", "3", "0", "6", "40", "0", "0"},
             {"1", "3", "0", "1", "50.0", "5", "0"},
             {"2", "1", "0", "0", "300"},
             {"1", "1", "0", "1", "50.25"},
             {"2", "1", "0", "0", "300"},
             {"2", "1", "0", "8", "0"},
             {"2", "1", "0", "5", "2"},
             {"1", "1", "9", "1", "50.5"}}); // a free slot
    EXPECT_EQ(data->texts(), (std::vector<std::string>{"Trade 100 2", "Bid 50 5", "Bid 50 300", "Bid 50.25 300"}));
}

TEST_F(Realtime, SlotsAndIds) {
    auto e = connected();
    EXPECT_EQ(e->RequestMarketDataEx(esSpecifier(), subscriber, data, false), 0);
    e->CancelMarketData(0);
    tws.settle();
    // The cancelled slot 0 is handed out again, but under a new wire id, 4096 instead of 0. A late
    // tick that still carries the old id can thus be told from one for the new subscription.
    EXPECT_EQ(e->RequestMarketDataEx(esSpecifier(), subscriber, data, false), 0);
    tws.settle();
    EXPECT_EQ(tws.core.messagesWithId("1").back()[2], "4096");
    for (int i = 1; i <= 101; ++i)
        EXPECT_EQ(e->RequestMarketDataEx(esSpecifier(), subscriber, data, false), i);
    // Slots 0 to 101 are live, 102 in all, while the table has 201 entries: it grows ahead in
    // steps and not by one entry per request.
    EXPECT_EQ(e->tickerTable().size(), 201);
}

TEST_F(Realtime, TableHoldsAtMost4096AndIdsNeverReachTheDepthRange) {
    auto e = connected();
    // ASSERT stops at the first wrong slot instead of reporting thousands of them.
    for (int i = 0; i < MaxTickerSlots; ++i)
        ASSERT_EQ(e->RequestMarketDataEx(esSpecifier(), subscriber, data, false), i);
    // A full table answers -1 and reports one fatal error; it neither throws nor takes over a live
    // slot.
    EXPECT_EQ(e->RequestMarketDataEx(esSpecifier(), subscriber, data, false), -1);
    EXPECT_EQ(common->fatal.size(), 1u);

    EngineRegistry::reset();
    // Another port than the fixture's 7496, so the second engine talks to this fake and its
    // messages are counted apart.
    testsupport::ManualWorkstation fake(loop, "127.0.0.1", 7497);
    EngineRegistry::instance().setSharedServiceConsumer(this, common);
    auto e2 = EngineRegistry::instance().obtainEngine("127.0.0.1", 7497, 5, "", 10, false);
    fake.settle();
    // Each reuse of slot 0 moves its id on by 4096, and 1024 * 4096 = 4194304 is where the depth
    // ids begin. 1030 rounds therefore go past the point where the id must have started over.
    for (int i = 0; i < 1030; ++i) {
        e2->RequestMarketDataEx(esSpecifier(), subscriber, data, false);
        e2->CancelMarketData(0);
    }
    fake.settle();
    for (const auto& m : fake.core.messagesWithId("1"))
        ASSERT_LT(std::stoi(m[2]), MarketDepthIdBase);
}

TEST_F(Realtime, ReconnectRequestsEachLiveSlotOnceAndNotAStoppedOne) {
    // Ten seconds, matched by the advance of 10000 milliseconds below. It has to be set before
    // StartData, since the retry interval is part of what selects an engine.
    provider->connectionRetryIntervalSecs(10);
    auto d2 = std::make_shared<testsupport::RecordingDataConsumer>();
    auto r1 = reader();
    auto r2 = reader(d2);
    // The order of the two starts decides the slots: r1 gets slot 0, r2 slot 1. The ids checked
    // after the reconnect depend on it.
    r1->StartData(esContract(), 1);
    r2->StartData(esContract(), 0);
    tws.settle();
    tws.drop();
    tws.settle();
    EXPECT_EQ(service->events.back(), "2303 Lost connection to TWS (reconnecting)");
    r2->StopData(); // meanwhile
    // Drops the requests of the first connection, so that the counts below hold only what the
    // reconnect sent.
    tws.core.allMessages.clear();
    loop.advance(10000);
    tws.settle();
    const auto md = tws.core.messagesWithId("1");
    ASSERT_EQ(md.size(), 1u);
    // Slot 0 is requested again under its next id, 4096. The stopped slot 1 sends nothing, hence
    // the single message.
    EXPECT_EQ(md[0][2], "4096");
    EXPECT_EQ(tws.core.messagesWithId("10").size(), 1u);
    EXPECT_EQ(data->texts(), std::vector<std::string>{"DepthReset"});
    ASSERT_EQ(data->depthResets.size(), 1u);
    EXPECT_EQ(data->depthResets[0].first, loop.now());
    EXPECT_TRUE(data->depthResets[0].second); // depth is asked for again
    // The new id reaches the same consumer. The size is 0 because a version 1 price has none and
    // no ask size came before it.
    deliver({{"1", "1", "4096", "2", "51"}});
    EXPECT_EQ(data->texts().back(), "Ask 51 0");
}

TEST_F(Realtime, SharedEnginesAndRelease) {
    auto r1 = reader();
    auto r2 = reader(std::make_shared<testsupport::RecordingDataConsumer>());
    r1->StartData(esContract(), 0);
    r2->StartData(esContract(), 0);
    tws.settle();
    // Both readers use the same host, port, client id and retry interval, so they share one engine
    // and one socket.
    EXPECT_EQ(tws.core.connections, 1);
    r1->StopData();
    tws.settle();
    // The first release must leave the socket open for the other reader; only the last one closes
    // it.
    EXPECT_TRUE(tws.peer().connected());
    r2->StopData();
    tws.settle();
    EXPECT_FALSE(tws.peer().connected());
    // The registry still counts the engine after its disconnect; release ends the connection, not
    // the entry.
    EXPECT_EQ(EngineRegistry::instance().used(), 1);
}

TEST_F(Realtime, KeepConnectionKeepsIt) {
    provider->keepConnection(true);
    auto r1 = reader();
    r1->StartData(esContract(), 0);
    tws.settle();
    r1->StopData();
    tws.settle();
    EXPECT_TRUE(tws.peer().connected());
    auto r2 = reader();
    r2->StartData(esContract(), 0);
    tws.settle();
    // The second reader joins the connection that was kept open, so the fake has seen one connect
    // in all.
    EXPECT_EQ(tws.core.connections, 1);
    EXPECT_EQ(service->events.back(), "2309 Connected to server=127.0.0.1; port=7496; client Id=5");
}

TEST_F(Realtime, LastReleaseStopsAnEngineWaitingToReconnect) {
    tws.refuse(true);
    auto r = reader();
    r->StartData(esContract(), 0);
    tws.settle();
    // Only the event number is compared, not the text behind it.
    EXPECT_EQ(service->events.back().substr(0, 5), "2301 ");
    r->StopData();
    // The peer accepts again before time moves on, so a retry timer that survived StopData would
    // succeed and show up as a connection.
    tws.refuse(false);
    loop.advance(60000);
    tws.settle();
    EXPECT_EQ(tws.core.connections, 0);
}

TEST_F(Realtime, LastReleaseWhileConnectingClosesTheSocket) {
    tws.core.answerHandshake = false; // connected at the socket, the handshake not yet answered
    auto r = reader();
    r->StartData(esContract(), 0);
    tws.settle();
    ASSERT_TRUE(tws.peer().connected());
    // Fetched before StopData, and held here, so that the engine's state can still be read after
    // the reader has let go of it.
    auto engine = std::dynamic_pointer_cast<RealtimeDataReader>(r)->engine(platform::libraryKey);
    ASSERT_EQ(engine->connectionState(), ConnConnecting);
    r->StopData();
    tws.settle();
    EXPECT_FALSE(tws.peer().connected());
    EXPECT_EQ(engine->connectionState(), ConnNotConnected);
    EXPECT_FALSE(engine->reconnectPending());
    // A minute passes to bring out a reconnect that was still pending; the count of 1 is the
    // connect from the start of the test.
    loop.advance(60000);
    tws.settle();
    EXPECT_EQ(tws.core.connections, 1);
    EXPECT_TRUE(tws.core.messagesWithId("1").empty());
}

TEST_F(Realtime, EnginesMoveToAnotherProvidersConsumer) {
    auto other = std::make_shared<CommonConsumer>();
    auto p2 = createRealtimeDataServiceProvider();
    // Linking a second provider makes its consumer the shared one, so even an engine started
    // through the first provider reports there.
    p2->Link(other, 5);
    auto r = reader();
    r->StartData(esContract(), 0);
    tws.settle();
    auto engine = std::dynamic_pointer_cast<RealtimeDataReader>(r)->engine(platform::libraryKey);
    EXPECT_EQ(engine->serviceConsumer(), std::static_pointer_cast<ICommonServiceConsumer>(other));
    // Terminating the provider that linked last gives the existing engine back to the consumer
    // linked before it.
    p2->Terminate();
    EXPECT_EQ(engine->serviceConsumer(), std::static_pointer_cast<ICommonServiceConsumer>(common));
}

TEST(Registry, GrowsByFiveAndKeysOnTheRetryInterval) {
    testsupport::ThreadStateGuard guard;
    platform::ManualLoop loop;
    EngineRegistry::reset();
    auto& reg = EngineRegistry::instance();
    // Holding the engines keeps their addresses in use, so the pointer comparisons below can't be
    // fooled by a reused address.
    std::vector<std::shared_ptr<TWSAPI>> engines;
    for (int i = 0; i < 6; ++i)
        engines.push_back(reg.obtainEngine("127.0.0.1", 7496, i, "", 10, false));
    // Six engines fill the capacity of 6 exactly; the seventh takes it to 6 + 5 = 11.
    EXPECT_EQ(reg.capacity(), 6);
    engines.push_back(reg.obtainEngine("127.0.0.1", 7496, 6, "", 10, false));
    EXPECT_EQ(reg.capacity(), 11);
    // Only the retry interval differs from engines[0], 20 instead of 10, and that is enough for a
    // separate engine. The next line asks with the same values as at first and gets the first
    // engine back.
    EXPECT_NE(reg.obtainEngine("127.0.0.1", 7496, 0, "", 20, false), engines[0]);
    EXPECT_EQ(reg.obtainEngine("127.0.0.1", 7496, 0, "", 10, false), engines[0]);
    EXPECT_NE(reg.obtainEngine("", 7496, 0, "", 10, false), engines[0]);
    EngineRegistry::reset();
}

TEST(EnumTexts, Tables) {
    // Text and value don't map one to one. MOC and MKTCLS both parse to market on close, in lower
    // case too, but only MKTCLS is written. A quote is written as QUOTE and read from RFQ, while
    // QUOTE itself parses to none.
    EXPECT_EQ(orderTypeToString(OrderTypeMarketOnClose), "MKTCLS");
    EXPECT_EQ(orderTypeFromString("MOC"), OrderTypeMarketOnClose);
    EXPECT_EQ(orderTypeFromString("mktcls"), OrderTypeMarketOnClose);
    EXPECT_EQ(orderTypeToString(OrderTypeQuote), "QUOTE");
    EXPECT_EQ(orderTypeFromString("RFQ"), OrderTypeQuote);
    EXPECT_EQ(orderTypeFromString("QUOTE"), OrderTypeNone);
    for (auto t : {OrderTypeAutoStop, OrderTypeAutoLimit, OrderTypeNone}) {
        try {
            orderTypeToString(t);
            // ADD_FAILURE lets the loop go on to the remaining types, where FAIL would leave the
            // test.
            ADD_FAILURE() << t;
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.number(), static_cast<int32_t>(0x80040402u));
        }
    }
    EXPECT_EQ(secTypeToString(SecTypeBag), "");
    EXPECT_EQ(optionRightFromString("c"), OptCall);
    EXPECT_EQ(optionRightToString(OptCall), "CALL");
    EXPECT_EQ(legOpenCloseFromString(""), LegUnknownPos);
    EXPECT_EQ(legOpenCloseFromString("x"), LegSamePos);
    EXPECT_EQ(legOpenCloseToString(LegUnknownPos), "");
    EXPECT_EQ(orderStatusFromString("PendingCancel"), OrderStatusCancelling);
    EXPECT_EQ(stopTriggerMethodToString(StopTriggerDoubleLast), "3");
    EXPECT_EQ(exchangeCodeCount(), 63);
    // Letter case doesn't matter in an exchange code, but the rest has to match exactly: SMART
    // with a trailing blank is refused below.
    for (const char* code : {"SMART", "smart", "SmArT", "ACE", "VWAP", "OSE.JPN", "LIFFE_NF"})
        EXPECT_TRUE(isValidExchange(code)) << code;
    for (const char* code : {"SMART ", "", "XYZ", "AAA", "ZZZ"})
        EXPECT_FALSE(isValidExchange(code)) << code;
    // Pounds are scaled by 100 up to 22 in the third argument, 12.5 to 1250, and left as received
    // from 23 on. Dollars stay unchanged even at 1.
    EXPECT_EQ(adjustReceivedPrice(12.5, "GBP", 22), 1250);
    EXPECT_EQ(adjustReceivedPrice(12.5, "GBP", 23), 12.5);
    EXPECT_EQ(adjustReceivedPrice(12.5, "USD", 1), 12.5);
}

// The contract, order and history answers: contract data of both versions and a bond's, an order's
// status, an open order, an execution and a history answer.
std::string orderAndHistoryFixtures() {
    using testsupport::wireBytes;
    // Each wireBytes call makes one whole message, so the result can be appended to another stream
    // or fed alone, as the two tests below do.
    return wireBytes({"10", "2", "ES", "FUT", "20070615", "0", "", "GLOBEX", "USD", "ESM7", "ES", "ES", "12345", "0.25",
                      "50", "LMT,MKT,STP,DAY,GTC,AON,XYZ", "GLOBEX,ECBOT", "1"}) +
           wireBytes({"10", "1", "Z", "FUT", "20050318", "0", "", "LIFFE", "GBP", "ZH5", "Z", "Z", "1", "0.5", "1000",
                      "LMT", "LIFFE"}) +
           wireBytes({"18",    "1",        "IBM",      "BOND", "IBM 7 1/8 12/01/09",
                      "7.125", "20091201", "20011201", "A",    "",
                      "",      "0",        "0",        "0",    "",
                      "",      "",         "",         "",     "12345",
                      "0.01",  "USD",      "IBM"}) +
           wireBytes({"3", "5", "8388608", "Filled", "1", "0", "1500.25", "77", "0", "1500.25", "5"}) +
           wireBytes({"5", "1",   "8388608", "ES", "FUT", "200706", "0", "", "GLOBEX", "USD", "BUY",
                      "1", "LMT", "1500.25", "0",  "DAY", "",       "",  "", "0",      ""}) +
           wireBytes({"11",
                      "4",
                      "8388608",
                      "ES",
                      "FUT",
                      "20070615",
                      "0",
                      "",
                      "GLOBEX",
                      "USD",
                      "ESM7",
                      "E1",
                      "20070413  15:51:00",
                      "U1",
                      "GLOBEX",
                      "BUY",
                      "1",
                      "1500.25",
                      "77",
                      "5",
                      "0"}) +
           wireBytes({"17", "2", "4259840", "1", "20070413  15:30:00", "1500.25", "1501", "1500", "1500.75", "120",
                      "1500.5", "0"});
}

// Mutations of the golden stream, fed in random pieces to a connected engine: whatever happens must be
// decoded, or end in a clean disconnect; never a crash, a hang or an unchecked index. One engine takes
// input after input while it stays connected (what a mutation left half read runs into the next one); a
// fresh one is connected only after a failure. Four seeds, each its own test, so that they run side by side.
class SeededMutations : public Realtime, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(SeededMutations, EndCleanly) {
    using testsupport::wireBytes;
    // Valid messages one after another, so that an edit in one also tests how the decoder gets on
    // with those behind it.
    const std::string golden =
        wireBytes({"1", "3", "0", "1", "50.25", "300", "1"}) + wireBytes({"1", "1", "0", "2", "50.5"}) +
        wireBytes({"2", "1", "0", "0", "300"}) + wireBytes({"12", "1", "4194304", "0", "0", "1", "50.25", "10"}) +
        wireBytes({"13", "1", "4194304", "0", "MM1", "0", "1", "50.25", "10"}) +
        wireBytes({"4", "2", "4096", "200", "gone"}) + wireBytes({"4", "2", "-1", "2104", "farm ok"}) +
        wireBytes({"6", "2", "NetLiq", "100", "USD", "U1"}) + wireBytes({"8", "1", "15:48"}) +
        wireBytes({"9", "1", "57"}) + wireBytes({"14", "1", "3", "1", "Halted", "NYSE"}) +
        wireBytes({"15", "1", "U1,U2"}) + wireBytes({"16", "1", "1", "<g/>"}) + wireBytes({"19", "1", "<p/>"}) +
        wireBytes({"7", "4", "ES", "FUT", "200706", "0", "", "USD", "ESM7", "2", "1", "2", "3", "4", "5", "U1"}) +
        wireBytes({"20", "1", "7", "1", "1", "A", "STK", "", "0", "", "S", "U", "A", "N", "A", "", "", ""}) +
        orderAndHistoryFixtures();
    const auto spec = esSpecifier();
    const std::string handshake = wireBytes({"23", "20070413 15:48:47 EST"});
    // The standard fixes the output of mt19937 for a given seed, and the plain remainders below
    // keep the choices the same on each library, so a failing seed and input number can be run
    // again.
    std::mt19937 rng(GetParam());
    // NUL makes or splits fields; the digits, sign, point and E bend numbers; the letter and 0xff
    // put text and a non-ASCII byte where a number may be expected.
    const char alphabet[] = {'\0', '0', '1', '9', '-', '.', 'a', 'E', '\xff'};
    const int inputs = 18000;
    int mutations = 0;
    int failures = 0;
    std::shared_ptr<TWSAPI> e;
    std::string bytes;
    for (int i = 0; i < inputs; ++i) {
        if (!e) {
            // Straight to connected: the peer answers the handshake itself (the fake's parsing is not
            // what this test is about, and it would be most of its time).
            EngineRegistry::reset();
            EngineRegistry::instance().setSharedServiceConsumer(this, common);
            e = EngineRegistry::instance().obtainEngine("127.0.0.1", 7496, 5, "", 0, false);
            loop.doEvents();
            tws.peer().send(handshake);
            loop.doEvents();
            ASSERT_EQ(e->connectionState(), ConnConnected);
            // Slot 0 with depth, so that ids 0 and 4194304 in the golden stream have a
            // subscription to reach.
            e->RequestMarketDataEx(spec, subscriber, data, true);
            tws.peer().takeReceived();
            subscriber->calls.clear();
        }
        bytes = golden;
        // One to eight edits, 4.5 on average, so 18000 inputs give about 81000, a little above the
        // floor of 75000 checked at the end.
        const int n = 1 + static_cast<int>(rng() % 8);
        for (int m = 0; m < n; ++m) {
            // Taken from the current length, since erasing and inserting change it. At most eight
            // bytes go, so the length can't reach zero.
            const size_t at = rng() % bytes.size();
            switch (rng() % 3) {
            case 0:
                bytes[at] = alphabet[rng() % sizeof alphabet];
                break;
            case 1:
                bytes.erase(at, 1);
                break;
            default:
                bytes.insert(at, 1, alphabet[rng() % sizeof alphabet]);
                break;
            }
        }
        mutations += n;
        // A bad piece can end the connection halfway, and the rest of the input must then not be
        // fed to the closed engine.
        for (size_t from = 0; from < bytes.size() && e->connectionState() == ConnConnected;) {
            const size_t piece = 1 + rng() % 40;
            e->receive(platform::libraryKey, bytes.data() + from, std::min(piece, bytes.size() - from));
            from += piece;
        }
        ASSERT_TRUE(common->fatal.empty()) << i << ": " << common->fatal[0];
        if (e->connectionState() != ConnConnected) {
            // A clean end: closed, not reconnecting (no retry interval), the socket gone.
            ++failures;
            ASSERT_EQ(e->connectionState(), ConnNotConnected) << i;
            ASSERT_FALSE(e->reconnectPending()) << i;
            // Lets the loop carry the close to the peer before its side of the socket is looked
            // at.
            loop.doEvents();
            ASSERT_FALSE(tws.peer().connected()) << i;
            // Makes the next round build a fresh engine.
            e.reset();
        } else if (std::find(subscriber->calls.begin(), subscriber->calls.end(), "released") !=
                   subscriber->calls.end()) {
            e->RequestMarketDataEx(spec, subscriber, data, true); // a mutated error ended the subscription
        }
        // The consumers live through all rounds, so their lists are emptied here; otherwise an old
        // \"released\" would be found again with each later input.
        subscriber->calls.clear();
        data->ticks.clear();
        data->depthResets.clear();
        common->errors.clear();
        common->logs.clear();
    }
    EXPECT_GE(mutations, 75000); // a few hundred thousand over the four seeds
    // Both outcomes have to occur: over 1800 inputs must break the connection and at least one
    // must not, or one of the two branches above went untested.
    EXPECT_GT(failures, inputs / 10);
    EXPECT_LT(failures, inputs);
}

INSTANTIATE_TEST_SUITE_P(Realtime, SeededMutations, ::testing::Values(20070615u, 19u, 23u, 26u));

// The fuzz target's own entry over a few inputs, so that it builds and runs where no fuzzing engine is.
TEST(FuzzTarget, RunsOnGoldenAndJunkInput) {
    testsupport::ThreadStateGuard guard;
    // The literals are split on purpose: in \"\\x07abc\" the letters would be read as more digits
    // of the hex escape. The s suffix keeps the NULs inside the third input, where a plain C
    // string would end.
    const std::string inputs[] = {"\x05" + testsupport::wireBytes({"1", "3", "0", "1", "50.25", "300", "1"}),
                                  "\x00" + testsupport::wireBytes({"99", "1", "x"}),
                                  "\x07"
                                  "abc\0\0\0-1\0"s,
                                  "\x01" + std::string(5000, '9'), "\x03" + orderAndHistoryFixtures()};
    // Passed by pointer and length, so NULs inside an input don't shorten it.
    for (const auto& in : inputs)
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(in.data()), in.size()), 0);
}

} // namespace
} // namespace brokerlink::test
