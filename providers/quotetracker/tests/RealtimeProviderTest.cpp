// The real-time provider and its readers: settings, the handshake with the registry, sharing one
// connection, the notifications of connection progress and loss, the ticks to the data consumer, stop
// and terminate, and a reconnection mid-stream.
#include "providers/quotetracker/tests/QuoteTestSupport.h"

#include "platform/Error.h"
#include "providers/quotetracker/QTRealtimeDataReader.h"
#include "providers/quotetracker/QTRealtimeDataServiceProvider.h"
#include "spinterfaces/IRealtimeDataInputServiceConsumer.h"
#include "spinterfaces/IRealtimeDataReader.h"
#include "testing/fakes/RecordingConsumers.h"

namespace tickferry::test {
namespace {

using testsupport::QtRecord;

// Keeps each notification as "code message", such as "2309 Connected to data source", so that a
// test can compare the whole sequence at once. Only the latest handle is kept.
class Notes : public korvanesp::IRealtimeDataInputServiceConsumer {
public:
    void NotifyEvent(int32_t code, const std::string& message, int32_t handle) override {
        events.push_back(std::to_string(code) + " " + message);
        lastHandle = handle;
    }
    std::vector<std::string> events;
    int32_t lastHandle = 0;
};

class Realtime : public QuoteFixture {
public:
    // The 7 given to Link is the handle that the tests find again in the registry's record {7, 2}
    // and in each notification's handle.
    Realtime() {
        provider->providerKey("QTIB");
        provider->Link(common, 7);
    }
    std::shared_ptr<korvanesp::IRealtimeDataReader>
    reader(const std::shared_ptr<Notes>& n, const std::shared_ptr<testsupport::RecordingDataConsumer>& d) {
        // CreateRealtimeDataReader takes the data consumer first and the notification consumer
        // second, the reverse of this helper's order.
        return provider->CreateRealtimeDataReader(d, n);
    }
    std::shared_ptr<QTRealtimeDataServiceProvider> provider = createQTRealtimeDataServiceProvider();
    std::shared_ptr<Notes> notes = std::make_shared<Notes>();
    std::shared_ptr<testsupport::RecordingDataConsumer> data = std::make_shared<testsupport::RecordingDataConsumer>();
};

TEST_F(Realtime, SettingsAndTheRegistryHandshake) {
    EXPECT_EQ(provider->Name(), "Tickferry(RT)");
    EXPECT_EQ(provider->QTServer(), "127.0.0.1");
    // An empty server name does not stick: the setting reads back as the local address, as it did
    // before it was set.
    provider->QTServer("");
    EXPECT_EQ(provider->QTServer(), "127.0.0.1");
    EXPECT_EQ(provider->QTPort(), 16240);
    EXPECT_EQ(provider->ConnectionRetryIntervalSecs(), 10);
    EXPECT_EQ(common->registered, (std::vector<std::pair<int32_t, int32_t>>{{7, 2}}));
    EXPECT_FALSE(provider->Supports(0));
    EXPECT_FALSE(provider->Supports(-1));
    provider->password("secret");
    const auto d = provider->Details();
    EXPECT_EQ(d.productName, "Tickferry");
    // The password was set just before, and none of these descriptive texts may carry it.
    for (const auto& text : {d.comments, d.companyName, d.fileDescription, d.productName, d.installationPath})
        EXPECT_EQ(text.find("secret"), std::string::npos);
    try {
        // The byte 0xFF lies outside ASCII and makes the setter raise. FAIL is reached only if it
        // does not.
        provider->password(std::string("a\xFF"));
        FAIL();
    } catch (const platform::Error& e) {
        // The cast is needed because number() is compared as a signed value, in which 0x80040402
        // is negative.
        EXPECT_EQ(e.number(), static_cast<int32_t>(0x80040402u));
        EXPECT_EQ(e.source(), "Tickferry.QTRealtimeDataServiceProvider::(let)password");
    }
    auto r = reader(notes, data);
    EXPECT_FALSE(r->Supports(2));
    r->StartMarketDepth(1); // nothing
    r->StopMarketDepth();
}

TEST_F(Realtime, TwoTickersShareOneConnectionAndGetTheirQuotes) {
    provider->password("pw");
    // The fake program is given the same password as the provider, so that the logon succeeds.
    qt.core.password = "pw";
    auto first = reader(notes, data);
    first->StartData(contractFor("ES"), 0);
    auto notes2 = std::make_shared<Notes>();
    auto data2 = std::make_shared<testsupport::RecordingDataConsumer>();
    auto second = reader(notes2, data2);
    second->StartData(contractFor("NQ"), 0);
    // Both readers have started before the loop runs, so both wait for the same connection and
    // each is told once it is made, through its own consumer.
    qt.settle();
    EXPECT_EQ(notes->events, std::vector<std::string>{"2309 Connected to data source"});
    EXPECT_EQ(notes->lastHandle, 7);
    EXPECT_EQ(notes2->events, std::vector<std::string>{"2309 Connected to data source"});
    EXPECT_EQ(qt.core.connections, 1);
    EXPECT_EQ(qt.core.requestsWith("<ReqType>SUB</ReqType>"), 2u);

    auto notes3 = std::make_shared<Notes>();
    auto third = reader(notes3, std::make_shared<testsupport::RecordingDataConsumer>());
    third->StartData(contractFor("YM"), 0); // connected already: subscribed at once
    qt.settle();
    EXPECT_EQ(qt.core.requestsWith("<ReqType>SUB</ReqType>"), 3u);
    // The 2309 notification marks the making of the connection; a reader that joins afterwards is
    // not sent one.
    EXPECT_TRUE(notes3->events.empty());

    // Both frames go out in one send and must be told apart by ticker. In the ES frame fields 2
    // and 9 become "Bid 1.5 3"; in the NQ frame fields 4 and 11 become "Trade 2.5 4" and field 6
    // becomes "Volume 90". Field 15 yields no tick of its own.
    qt.core.send(QtRecord().text(1, "ES").number(2, 1.5).integer(9, 3).fixedText(15, "04072006120000", 14).frame() +
                 QtRecord().text(1, "NQ").number(4, 2.5).integer(11, 4).integer(6, 90).frame());
    qt.settle();
    EXPECT_EQ(data->texts(), std::vector<std::string>{"Bid 1.5 3"});
    EXPECT_EQ(data2->texts(), (std::vector<std::string>{"Trade 2.5 4", "Volume 90"}));
    // The password directly followed by "<", as it would stand at the end of an XML element, may
    // appear in no log line.
    for (const auto& l : common->logs)
        EXPECT_EQ(l.find("pw<"), std::string::npos);
}

TEST_F(Realtime, TheLastStopReportsTheLossBeforeItsConsumersGo) {
    auto first = reader(notes, data);
    auto notes2 = std::make_shared<Notes>();
    auto second = reader(notes2, std::make_shared<testsupport::RecordingDataConsumer>());
    first->StartData(contractFor("ES"), 0);
    second->StartData(contractFor("NQ"), 0);
    qt.settle();
    first->StopData();
    // The second reader still uses the connection, so stopping the first one reports no loss. Only
    // its own ticker is unsubscribed, once the loop has run.
    EXPECT_EQ(notes->events, std::vector<std::string>{"2309 Connected to data source"});
    qt.settle();
    EXPECT_EQ(qt.core.requestsWith("<ReqType>UNSUB</ReqType><Symbols>\"ES\""), 1u);
    second->StopData();
    // The loop has not run since StopData, so the loss must be reported within that call, while
    // the reader still has its consumer.
    EXPECT_EQ(notes2->events,
              (std::vector<std::string>{"2309 Connected to data source", "2302 Lost connection to QT"}));
    EXPECT_TRUE(provider->readers(platform::libraryKey).empty());
    qt.settle();
    EXPECT_FALSE(qt.peer().connected());
}

TEST_F(Realtime, AStopBeforeTheConnectionIsMadeUnsubscribesNothing) {
    // Without this answer the handshake stays unfinished, so the reader is stopped while it still
    // waits to subscribe.
    qt.core.answerRecDesc = false;
    auto r = reader(notes, data);
    r->StartData(contractFor("ES"), 0);
    qt.settle();
    r->StopData();
    qt.settle();
    EXPECT_EQ(qt.core.requestsWith("L1Quotes"), 0u);
    // The loss is reported even though no 2309 came before it.
    EXPECT_EQ(notes->events, std::vector<std::string>{"2302 Lost connection to QT"});
    EXPECT_TRUE(common->fatalErrors.empty());
}

// The retry interval decides the code: with the default of 10 seconds a refused connection gives
// 2301, with an interval of 0 it gives 2300. The error text is the same in both.
TEST_F(Realtime, FailedConnectionsAreNotified) {
    qt.refuse(true);
    auto retrying = reader(notes, data);
    retrying->StartData(contractFor("ES"), 0);
    // The clock is not advanced, so no retry falls due and exactly one failure is reported.
    loop.runPending();
    loop.doEvents();
    ASSERT_EQ(notes->events.size(), 1u);
    EXPECT_EQ(notes->events[0], "2301 " + platform::socketErrorText(10061));

    provider->ConnectionRetryIntervalSecs(0);
    auto notes2 = std::make_shared<Notes>();
    auto once = reader(notes2, data);
    once->StartData(contractFor("ES"), 0);
    loop.runPending();
    loop.doEvents();
    EXPECT_EQ(notes2->events, std::vector<std::string>{"2300 " + platform::socketErrorText(10061)});
}

TEST_F(Realtime, AReconnectionSubscribesAgainUnderTheSameHandleAndQuotesResume) {
    auto r = reader(notes, data);
    r->StartData(contractFor("ES"), 0);
    qt.settle();
    // The connection and the subscription handle are not on the interface, so the test needs the
    // concrete reader.
    auto qr = std::dynamic_pointer_cast<QTRealtimeDataReader>(r);
    const int32_t handle = qr->subscriptionHandle(platform::libraryKey);
    qt.core.send(QtRecord().text(1, "ES").number(2, 1).integer(9, 1).frame());
    qt.settle();
    qt.drop(); // mid-stream
    qt.settle();
    EXPECT_EQ(notes->events.back(), "2303 Lost connection to QT (reconnecting)");
    // 10000 ms is the default retry interval of 10 seconds, so the reconnection falls due here.
    loop.advance(10000);
    qt.settle();
    EXPECT_EQ(notes->events,
              (std::vector<std::string>{"2309 Connected to data source", "2303 Lost connection to QT (reconnecting)",
                                        "2309 Connected to data source"}));
    EXPECT_EQ(qr->subscriptionHandle(platform::libraryKey), handle);
    EXPECT_EQ(qt.core.requests.size(), 3u); // RECDESC, LOGIN and one SUB on the new connection
    // This count takes in the SUB of both connections, whereas the 3 requests above are those of
    // the new one alone.
    EXPECT_EQ(qt.core.requestsWith("<ReqType>SUB</ReqType>"), 2u);
    // The subscription must go back into its old place; a second entry in use would mean that it
    // had been added twice.
    EXPECT_EQ(qr->connection(platform::libraryKey)->l1Entries()[1].inUse, false);
    qt.core.send(QtRecord().text(1, "ES").number(2, 2).integer(9, 1).frame());
    qt.settle();
    EXPECT_EQ(data->texts(), (std::vector<std::string>{"Bid 1 1", "Bid 2 1"}));
}

TEST_F(Realtime, AFatalConnectionErrorFinishesTheReaders) {
    auto r = reader(notes, data);
    r->StartData(contractFor("ES"), 0);
    qt.settle();
    // No reader has subscribed to XYZ; a quote for it is treated as a fatal error of the
    // connection and not skipped.
    qt.core.send(QtRecord().text(1, "XYZ").number(2, 1).frame());
    qt.settle();
    EXPECT_EQ(fatals(), std::vector<std::string>{"80040402 Tickferry.QTAPI::mSocket_DataArrival -1"});
    EXPECT_EQ(notes->events.back(), "2302 Lost connection to QT");
    provider->Terminate();
    EXPECT_EQ(provider->readers(platform::libraryKey).size(), 1u); // finished, still listed
    auto qr = std::dynamic_pointer_cast<QTRealtimeDataReader>(r);
    // The finished reader has let go of its connection although the provider still lists it.
    EXPECT_FALSE(qr->connection(platform::libraryKey));
}

} // namespace
} // namespace tickferry::test
