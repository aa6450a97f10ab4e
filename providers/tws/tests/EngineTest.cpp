// The engine's connection, dispatch and error handling against the fake workstation on the virtual clock.
#include "providers/tws/tests/BrokerTestSupport.h"

#include "platform/ErrorNumbers.h"
#include "providers/tws/TWSSocketMsg.h"
#include "testing/LogCapture.h"

#include <functional>
#include <stdexcept>

namespace brokerlink::test {
namespace {

using namespace std::string_literals;

// Turns each engine event into one line of text in a single list, so one comparison covers the
// events, their order and any that should not have come. Only events raised after record() are
// listed, which is why a test that calls it after connected() does not see the first "Connected".
class Engine : public EngineFixture {
protected:
    void record(TWSAPI& e) {
        connections.push_back(e.Connected.connect([this] { events.push_back("Connected"); }));
        connections.push_back(e.ConnectFailed.connect([this](const std::string& d, bool r) {
            events.push_back("ConnectFailed " + d + (r ? " True" : " False"));
        }));
        connections.push_back(e.ConnectionToTWSClosed.connect(
            [this](bool r) { events.push_back(std::string("ConnectionToTWSClosed ") + (r ? "True" : "False")); }));
        connections.push_back(
            e.Disconnected.connect([this](const std::string& r) { events.push_back("Disconnected " + r); }));
        connections.push_back(e.ConnectionToIBClosed.connect([this] { events.push_back("ConnectionToIBClosed"); }));
        connections.push_back(
            e.ConnectionToIBRecovered.connect([this] { events.push_back("ConnectionToIBRecovered"); }));
    }
    std::vector<std::string> events;
    std::vector<platform::Connection> connections;
};

TEST_F(Engine, DescriptionAndEmptyServer) {
    EngineRegistry::instance().setSharedServiceConsumer(this, common);
    auto e = EngineRegistry::instance().obtainEngine("", 7496, 5, "", 0, false);
    EXPECT_EQ(e->connectionDescription(), "server=127.0.0.1; port=7496; client Id=5");
    tws.settle();
    EXPECT_EQ(e->connectionState(), ConnConnected);
}

// Version 19 sends its number alone; version 20 sends the time after it. A wrong choice spoils the
// next message: at 19 its first field would be taken for the time, at 20 the time would be taken
// for a message id, and "Volume 42" would not arrive.
TEST_F(Engine, ServerVersionDecidesWhetherTheTimeFollows) {
    for (int32_t sv : {19, 20}) {
        EngineRegistry::reset();
        testsupport::ManualWorkstation fake(loop, "127.0.0.1", 7496, sv);
        fake.core.answerHandshake = false;
        EngineRegistry::instance().setSharedServiceConsumer(this, common);
        auto e = EngineRegistry::instance().obtainEngine("127.0.0.1", 7496, 5, "", 10, false);
        auto d = std::make_shared<testsupport::RecordingDataConsumer>();
        fake.settle();
        fake.peer().send(std::to_string(sv) + "\0"s + (sv >= 20 ? "20070413 15:48:47\0"s : ""s));
        loop.doEvents();
        ASSERT_EQ(e->connectionState(), ConnConnected) << sv;
        e->RequestMarketDataEx(esSpecifier(), subscriber, d, false);
        // Message 2, version 1, for subscription 0, type 8, value 42. The fields are separate
        // literals because "\0" followed directly by the digit 1 would be read as the octal escape
        // \01.
        fake.peer().send("2\0"
                         "1\0"
                         "0\0"
                         "8\0"
                         "42\0"s);
        loop.doEvents();
        EXPECT_EQ(d->texts(), std::vector<std::string>{"Volume 42"}) << sv;
        e->disconnect("done");
    }
}

// A field ends at its NUL, not at the end of an arrival: "2" alone leaves the engine connecting,
// and "3" with the NUL completes 23. From version 20 on the time is still awaited, so Connected
// comes once, after the third piece.
TEST_F(Engine, VersionInTwoPiecesIsOneHandshake) {
    tws.core.answerHandshake = false;
    auto e = obtain();
    record(*e);
    tws.settle();
    tws.peer().send("2");
    loop.doEvents();
    EXPECT_EQ(e->connectionState(), ConnConnecting);
    tws.peer().send("3\0"s);
    loop.doEvents();
    tws.peer().send("20070413 15:48:47\0"s);
    loop.doEvents();
    EXPECT_EQ(e->serverVersion(), 23);
    EXPECT_EQ(events, std::vector<std::string>{"Connected"});
}

// The 10 s interval runs on the virtual clock: no new connection at 9999 ms, a second one at
// 10000. The fake answers 26 by then, so a version kept from the first handshake would show as 23.
TEST_F(Engine, ReconnectsAfterTheRetryIntervalWithTheVersionReadAfresh) {
    auto e = connected(23, 10);
    record(*e);
    e->RequestMarketDataEx(esSpecifier(), subscriber, data, true);
    tws.core.serverVersion = 26;
    tws.drop();
    tws.settle();
    EXPECT_EQ(events, std::vector<std::string>{"ConnectionToTWSClosed True"});
    EXPECT_EQ(e->connectionState(), ConnNotConnected);
    loop.advance(9999);
    tws.settle(2);
    EXPECT_EQ(tws.core.connections, 1);
    loop.advance(1);
    tws.settle();
    EXPECT_EQ(tws.core.connections, 2);
    EXPECT_EQ(e->serverVersion(), 26);
    EXPECT_EQ(events.back(), "Connected");
    // The subscription again under a new id, and its depth with a reset first told.
    const auto md = tws.core.messagesWithId("1");
    ASSERT_EQ(md.size(), 2u);
    // The entry's first id was 0; asking again on the same entry adds 4096, so the two requests
    // can be told apart.
    EXPECT_EQ(md[1][2], "4096");
    EXPECT_EQ(tws.core.messagesWithId("10").size(), 2u);
    EXPECT_EQ(data->texts(), std::vector<std::string>{"DepthReset"});
}

// With an interval of 0 the refusal is final: the one event ends in False, and a minute later
// nothing has been added.
TEST_F(Engine, RefusedWithoutRetryFailsOnce) {
    tws.refuse(true);
    EngineRegistry::instance().setSharedServiceConsumer(this, common);
    auto e = EngineRegistry::instance().obtainEngine("127.0.0.1", 7496, 5, "", 0, false);
    record(*e);
    tws.settle();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].starts_with("ConnectFailed ")) << events[0];
    EXPECT_TRUE(events[0].ends_with(" False"));
    loop.advance(60000);
    EXPECT_EQ(events.size(), 1u);
}

// A release asked for by the program is not told as a lost connection, so listeners of
// ConnectionToTWSClosed do not react to it.
TEST_F(Engine, DisconnectRaisesOnlyDisconnected) {
    auto e = connected();
    record(*e);
    e->disconnect("release");
    tws.settle();
    EXPECT_EQ(events, std::vector<std::string>{"Disconnected release"});
}

// A refused connection gives ConnectFailed, but once connected the same kind of socket error is
// told as a close. The flag is True because a retry is planned, which reconnectPending() confirms.
TEST_F(Engine, SocketErrorOnAnEstablishedConnectionIsAClose) {
    auto e = connected(23, 10);
    record(*e);
    tws.peer().fail(platform::sockerr::ConnectionReset);
    tws.settle();
    EXPECT_EQ(e->connectionState(), ConnNotConnected);
    EXPECT_EQ(events, std::vector<std::string>{"ConnectionToTWSClosed True"});
    EXPECT_TRUE(e->reconnectPending());
}

// A consumer that fails with any exception inside a socket handler (a listener of the engine's events, or
// the service consumer hearing the raw bytes) is a fatal error of that handler with its source: never a
// failure that only the loop's log hears of.
TEST_F(Engine, AnyFailureInASocketHandlerIsFatalWithItsSource) {
    // Throws on the raw bytes and passes everything else to the base, which still has to record
    // the fatal error that the test reads.
    struct RawDataFails : CommonConsumer {
        void NotifyListeners(const platform::Variant& value, int32_t valueType,
                             const std::shared_ptr<platform::Object>& source) override {
            if (valueType == ValueTypeRawSocketData) throw std::runtime_error("listener failed");
            CommonConsumer::NotifyListeners(value, valueType, source);
        }
    };
    struct Case {
        const char* source;
        std::function<platform::Connection(TWSAPI&)> failOn;
        std::function<void(testsupport::ManualWorkstation&)> provoke;
    };
    const auto fail = [] { throw std::runtime_error("listener failed"); };
    const auto nothing = [](testsupport::ManualWorkstation&) {};
    // The close and error cases listen to the same event. What separates them is the provocation,
    // a dropped peer against a failing socket, and with it the handler named in the error.
    const std::vector<Case> cases{
        {"mSocket_Connect", [&](TWSAPI& e) { return e.Connecting.connect(fail); }, nothing},
        {"mSocket_DataArrival",
         [&](TWSAPI& e) {
             e.logLevel(korvanesp::LogLevelHigh); // the raw bytes go to the consumer that fails
             return platform::Connection();
         },
         nothing},
        {"mSocket_Close", [&](TWSAPI& e) { return e.ConnectionToTWSClosed.connect([&](bool) { fail(); }); },
         [](testsupport::ManualWorkstation& peer) { peer.drop(); }},
        {"mSocket_Error", [&](TWSAPI& e) { return e.ConnectionToTWSClosed.connect([&](bool) { fail(); }); },
         [](testsupport::ManualWorkstation& peer) { peer.peer().fail(platform::sockerr::ConnectionReset); }},
    };
    for (const auto& c : cases) {
        EngineRegistry::reset();
        common = std::string(c.source) == "mSocket_DataArrival" ? std::make_shared<RawDataFails>()
                                                                : std::make_shared<CommonConsumer>();
        testsupport::LogCapture log;
        auto e = obtain();
        auto failing = c.failOn(*e);
        tws.settle();
        c.provoke(tws);
        tws.settle();
        const std::string expected =
            std::to_string(platform::errors::Unexpected) + " BrokerlinkSP.TWSAPI::" + c.source + " listener failed -1";
        ASSERT_FALSE(common->fatal.empty()) << c.source;
        EXPECT_EQ(common->fatal[0], expected) << c.source;
        EXPECT_FALSE(log.contains("listener failed")) << c.source;
        e->disconnect("done");
        tws.settle();
    }
}

// A refusal is reported from the error handler, so a listener that throws there gives
// mSocket_Error as the source. The interval of 0 leaves a single attempt, and the whole list of
// fatal errors can be compared.
TEST_F(Engine, RefusedConnectionWhoseListenerFailsIsFatalAtTheError) {
    tws.refuse(true);
    testsupport::LogCapture log;
    auto e = obtain(0);
    auto failing =
        e->ConnectFailed.connect([](const std::string&, bool) { throw std::runtime_error("listener failed"); });
    tws.settle();
    EXPECT_EQ(common->fatal, std::vector<std::string>{std::to_string(platform::errors::Unexpected) +
                                                      " BrokerlinkSP.TWSAPI::mSocket_Error listener failed -1"});
    EXPECT_FALSE(log.contains("listener failed"));
}

TEST_F(Engine, InvalidMessageIdDisconnectsWithADump) {
    auto e = connected();
    record(*e);
    // The message has 3 + 2 + 61 = 66 bytes, and the dump shows a NUL as an underscore. The x's
    // fill offsets 5 to 64, so the row at 0050 holds the last 15 of them and the closing NUL at
    // 65.
    deliver({{"99", "1", std::string(60, 'x')}});
    ASSERT_EQ(events.size(), 1u);
    const std::string& reason = events[0];
    EXPECT_TRUE(reason.starts_with("Disconnected Invalid message code from TWS: msgID=99 version=1\r\nmIndexIn="))
        << reason;
    EXPECT_NE(reason.find("Buffer contents: \r\n0000  99_1_xxxx"), std::string::npos) << reason;
    EXPECT_NE(reason.find("\r\n0050  " + std::string(15, 'x') + "_"), std::string::npos) << reason;
    EXPECT_TRUE(common->errors.empty());
}

// The failure is told twice: as error 13 to the service consumer, and as the reason with which the
// engine disconnects.
TEST_F(Engine, LettersInALongFieldAreADecoderFailure) {
    auto e = connected();
    record(*e);
    deliver({{"9", "1", "abc"}});
    EXPECT_EQ(common->errors, std::vector<std::string>{"13 Type mismatch -1"});
    EXPECT_EQ(events, std::vector<std::string>{"Disconnected Error 13: Type mismatch"});
}

// A status of an order this engine did not number is read whole and passed to nobody; the message after
// it is decoded as its own.
TEST_F(Engine, StatusOfAnUnknownOrderIsConsumed) {
    auto e = connected();
    record(*e);
    // 7 lies below 8388608, where this engine's own order numbers begin. If the status were read a
    // field short or long, the 9 after it would not be taken for a message id and 8388700 would
    // not be stored.
    deliver({{"3", "1", "7", "Filled", "1", "0", "1500.25"}, {"9", "1", "8388700"}});
    EXPECT_TRUE(common->errors.empty());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(e->nextOrderId(), 8388700);
}

// Order ids start at 8388608 (2^23), above the ids of market data, depth and history requests. 57
// is raised to that floor; 9000000 is already above it and is kept.
TEST_F(Engine, NextValidIdIsRaisedToTheOrderRange) {
    auto e = connected();
    e->logLevel(korvanesp::LogLevelHigh);
    deliver({{"9", "1", "57"}});
    EXPECT_EQ(e->nextOrderId(), 8388608);
    auto r = std::dynamic_pointer_cast<TWSSocketMsgNextValidId>(common->records.back().second.objectValue());
    ASSERT_TRUE(r);
    // The record keeps the number as it was sent; the raising applies to the engine's next id.
    EXPECT_EQ(r->id, 57);
    deliver({{"9", "1", "9000000"}});
    EXPECT_EQ(e->nextOrderId(), 9000000);
}

TEST_F(Engine, AdvisorRequestsNeedServerVersion13) {
    auto e = connected(12);
    tws.peer().takeReceived();
    e->requestFA(FAGroups);
    EXPECT_EQ(tws.peer().takeReceived(), "");
    ASSERT_EQ(common->fatal.size(), 1u);
    // 0x80040409 has its top bit set, so as a signed 32-bit number it is printed as -2147220471.
    EXPECT_EQ(common->fatal[0], std::to_string(static_cast<int32_t>(0x80040409u)) +
                                    " BrokerlinkSP.TWSAPI::requestFA Server version does not support requestFA -1");
    EXPECT_EQ(e->connectionState(), ConnNotConnected); // the fatal-error step disconnects
}

TEST_F(Engine, EventRateIsLoggedEveryTenSecondsAtLevelTwo) {
    auto e = connected();
    e->logLevel(korvanesp::LogLevelMedium);
    deliver({{"8", "1", "t"}});    // starts the window
    for (int i = 0; i < 1232; ++i) // with the first and the last: 1234 in the window
        tws.peer().send(testsupport::wireBytes({"8", "1", "t"}));
    loop.doEvents();
    loop.advance(10000);
    deliver({{"8", "1", "t"}});
    // 1234 messages over 10 s give 123.4.
    EXPECT_TRUE(common->logged("Event rate per second = 123.4")) << common->logs.size();
    e->logLevel(korvanesp::LogLevelLow);
    common->logs.clear();
    loop.advance(10000);
    deliver({{"8", "1", "t"}});
    EXPECT_TRUE(common->logs.empty());
}

// The id of an error leads back to its entry: for market data it is the remainder by 4096, for
// depth the offset from 4194304. An id of -1 names no request, and the code then decides whether
// the depth, the log or the service consumer is concerned.
TEST_F(Engine, ErrorsReachTheirOwners) {
    auto e = connected();
    record(*e);
    std::vector<std::shared_ptr<Subscriber>> subs;
    for (int i = 0; i < 8; ++i) {
        subs.push_back(std::make_shared<Subscriber>());
        e->RequestMarketDataEx(esSpecifier(), subs.back(), data, i == 7);
    }
    // 8197 = 2 * 4096 + 5, so entry 5. Error 101 is told to its subscriber, and the entry stays in
    // use.
    deliver({{"4", "1", "8197", "101", "too many"}});
    EXPECT_EQ(subs[5]->calls, std::vector<std::string>{"data Maximum number of tickers reached"});
    EXPECT_TRUE(e->tickerTable()[5].inUse);

    // 4101 = 4096 + 5 is the same entry. Error 200 is told as well, and frees it.
    deliver({{"4", "1", "4101", "200", "No security definition"}});
    EXPECT_EQ(subs[5]->calls.back(), "data No security definition");
    EXPECT_FALSE(e->tickerTable()[5].inUse);

    deliver({{"4", "1", "4194311", "309", "x"}});
    EXPECT_EQ(subs[7]->calls, std::vector<std::string>{"depth Max market depth requests exceeded"});

    data->ticks.clear();
    tws.core.allMessages.clear();
    deliver({{"4", "1", "-1", "316", "x"}});
    EXPECT_EQ(tws.core.messagesWithId("10").size(), 1u);
    deliver({{"4", "1", "-1", "317", "x"}});
    EXPECT_EQ(tws.core.messagesWithId("10").size(), 1u);
    ASSERT_EQ(data->ticks.size(), 2u);
    ASSERT_EQ(data->depthResets.size(), 2u);
    EXPECT_TRUE(data->depthResets[0].second);  // 316: depth is asked for again
    EXPECT_FALSE(data->depthResets[1].second); // 317: it is not

    common->records.clear();
    e->logLevel(korvanesp::LogLevelHigh);
    deliver({{"4", "1", "12", "321", "x"}});
    EXPECT_EQ(common->records.size(), 2u); // the raw bytes and the record, nothing else
    e->logLevel(korvanesp::LogLevelLow);

    common->logs.clear();
    deliver({{"4", "1", "-1", "2104", "Market data farm connection is OK"}});
    EXPECT_EQ(common->logs, std::vector<std::string>{"BrokerlinkSP: Market data farm connection is OK"});

    deliver({{"4", "1", "-1", "502", "Couldn't connect"}});
    EXPECT_EQ(common->errors, std::vector<std::string>{"502 Couldn't connect -1"});
    EXPECT_EQ(e->connectionState(), ConnConnected);
}

// The ids fall in the ranges of market data (5), depth (4194350), history (4259841) and orders
// (8388610), with no request behind them. They must neither end the connection nor reach the
// consumer as errors.
TEST_F(Engine, ErrorsForRequestsThatAreGoneAreOnlyLogged) {
    auto e = connected();
    for (const char* id : {"5", "4194350", "4259841", "8388610", "-1"})
        deliver({{"4", "1", id, "200", "gone"}});
    deliver({{"4", "1", "9", "101", "gone"}, {"4", "1", "8388610", "202", "gone"}, {"4", "1", "4194399", "309", "x"}});
    EXPECT_EQ(e->connectionState(), ConnConnected);
    EXPECT_TRUE(common->errors.empty());
}

// 1100 tells of the loss, 1101 of a recovery with data lost, 1102 of one without. After 1101 the
// subscriptions are made anew; 1102 leads to two messages instead of six.
TEST_F(Engine, LinkToTheBrokerLostAndRecovered) {
    auto e = connected(23);
    record(*e);
    e->RequestMarketDataEx(esSpecifier(), subscriber, data, true);
    tws.settle();
    tws.core.allMessages.clear();
    deliver({{"4", "1", "-1", "1100", "lost"}});
    EXPECT_EQ(events, std::vector<std::string>{"ConnectionToIBClosed"});
    EXPECT_TRUE(common->logged("Connection to IB has been lost"));
    deliver({{"4", "1", "-1", "1101", "restored"}});
    tws.settle(2);
    std::vector<std::string> ids;
    for (const auto& m : tws.core.allMessages)
        ids.push_back(m[0]);
    // The order counts: the old depth (11) and market data (2) are cancelled before both are asked
    // for again (1, 10), and the open orders (5) and executions (7) follow.
    EXPECT_EQ(ids, (std::vector<std::string>{"11", "2", "1", "10", "5", "7"}));
    EXPECT_EQ(tws.core.messagesWithId("1")[0][2], "4096");
    EXPECT_EQ(tws.core.messagesWithId("7")[0][2], "5");
    EXPECT_EQ(events.back(), "ConnectionToIBRecovered");
    EXPECT_TRUE(common->logged("Connection to IB recovered: market data re-established"));
    tws.core.allMessages.clear();
    deliver({{"4", "1", "-1", "1102", "restored"}});
    tws.settle(2);
    EXPECT_EQ(tws.core.allMessages.size(), 2u);
    EXPECT_TRUE(common->logged("Connection to IB recovered: no loss of data"));
}

// Without a NUL no field is ever complete, and the input grows until more is refused. That must
// end the connection with one error. The bound of 18 chunks of 1 MiB ends the loop if it does not.
TEST_F(Engine, FieldThatNeverEndsDisconnects) {
    auto e = connected();
    record(*e);
    const std::string chunk(1 << 20, 'q');
    for (int i = 0; i < 18 && e->connectionState() == ConnConnected; ++i) {
        tws.peer().send(chunk);
        loop.doEvents();
    }
    EXPECT_EQ(e->connectionState(), ConnNotConnected);
    ASSERT_EQ(common->errors.size(), 1u);
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(events.back().starts_with("Disconnected Error "));
}

} // namespace
} // namespace brokerlink::test
