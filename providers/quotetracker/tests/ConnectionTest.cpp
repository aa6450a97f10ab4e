// The connection: its requests byte for byte, the logon and its refusals, errors from the program,
// logging, and what the socket's failures, closes and the reconnection timer do on the virtual clock.
#include "providers/quotetracker/tests/QuoteTestSupport.h"

#include "platform/Error.h"
#include "testing/LogCapture.h"

#include <functional>
#include <stdexcept>

namespace tickferry::test {
namespace {

using testsupport::qtFrame;

// Gives these tests a suite name of their own; the set-up is all in QuoteFixture.
class Connection : public QuoteFixture {};

TEST_F(Connection, RequestsGoOutByteForByte) {
    // The program compares the password as the request carries it, still escaped, while the client
    // below is given the plain "a<b&c". The logon succeeds only if the client escapes it.
    qt.core.password = "a&lt;b&amp;c"; // as it stands in the request
    auto q = obtain(10, "a<b&c");
    qt.settle();
    ASSERT_EQ(q->connectionState(), ConnConnected);
    // The field descriptions are asked for first and the logon follows, each request closed by the
    // ff terminator.
    EXPECT_EQ(qt.core.received, "<RECDESC><ReqType>SNAP</ReqType></RECDESC>" + ff +
                                    "<LOGIN><PASSWORD>a&lt;b&amp;c</PASSWORD><AppName>KvTickferry</AppName>"
                                    "<AppVer>1</AppVer></LOGIN>" +
                                    ff);
    EXPECT_EQ(events, (std::vector<std::string>{"Connecting", "Connected"}));

    qt.core.received.clear();
    auto sink = std::make_shared<TickSink>();
    const int32_t h = q->subscribeToL1Quotes(contractFor("ES"), sink);
    // Unsubscribing before the loop has run cancels nothing: both requests go out, in the order of
    // the calls.
    q->unsubscribeFromL1Quotes(h);
    qt.settle();
    EXPECT_EQ(qt.core.received, "<L1Quotes><ReqType>SUB</ReqType><Symbols>\"ES\"</Symbols></L1Quotes>" + ff +
                                    "<L1Quotes><ReqType>UNSUB</ReqType><Symbols>\"ES\"</Symbols></L1Quotes>" + ff);
    // The password is never logged.
    for (const auto& l : common->logs)
        EXPECT_EQ(l.find("a<b"), std::string::npos) << l;
}

TEST_F(Connection, APasswordOrSymbolARequestCannotCarryIsRefusedAndNothingIsSent) {
    // One byte outside plain ASCII and one control character: either makes requestText throw
    // before there is any text to send.
    for (const std::string& bad : {std::string("pw\xFF"), std::string("p\nw")}) {
        try {
            requestText(bad, "password");
            ADD_FAILURE() << "accepted";
        } catch (const platform::Error& e) {
            // The error number is a signed 32-bit value, so the hexadecimal constant has to be
            // cast before it is compared.
            EXPECT_EQ(e.number(), static_cast<int32_t>(0x80040402u));
        }
    }
    // A quote in a symbol would end it inside the quoted symbol list and start another one.
    for (const std::string& bad : {std::string("E\xFFS"), std::string("ES\",\"NQ")}) {
        testsupport::resetThreadState(); // the refusal is fatal: each case on a connection of its own
        common = std::make_shared<testsupport::FakeCommonConsumer>();
        auto q = connected();
        qt.core.received.clear();
        // A refused subscription gives -1 as its handle, sends nothing and leaves the first table
        // entry free, so the slot is not lost to later subscriptions.
        EXPECT_EQ(q->subscribeToL1Quotes(contractFor(bad), std::make_shared<TickSink>()), -1);
        qt.settle();
        EXPECT_EQ(qt.core.received, "");
        ASSERT_EQ(fatals(), std::vector<std::string>{"80040402 Tickferry.QTAPI::subscribeToL1Quotes -1"});
        EXPECT_FALSE(q->l1Entries()[0].inUse);
    }
}

// A refusal is reported three ways: to the provider's consumer, to the listeners, and as a fatal
// error. Trying again with the same password would fail the same way, so no reconnection is
// planned even though the interval is 10 seconds.
TEST_F(Connection, LogonRefusalsAreReportedAndFinal) {
    struct Case {
        std::string code, desc;
        std::string providerError, connectFailed, log;
    };
    // Code 1 is the refused password and has its own error, 704. The other code tried, 7, is
    // reported as 705 with the code and the program's text, "7: x". An empty log means that the
    // case does not check the log.
    const Case cases[] = {
        {"1", "", "704 Logon password invalid", "ConnectFailed(logon password invalid, False)",
         "Failed to connect to QuoteTracker: logon password invalid: server=127.0.0.1; port=16240; providerKey=QTIB"},
        {"7", "x", "705 7: x", "ConnectFailed(Logon error 7: x, False)", ""},
    };
    for (const auto& c : cases) {
        // The refusal is fatal, so each case starts from a cleared thread state and a new
        // consumer, whose error lists are empty.
        testsupport::resetThreadState();
        common = std::make_shared<testsupport::FakeCommonConsumer>();
        qt.core.logonCode = c.code;
        qt.core.logonDesc = c.desc;
        auto q = obtain(10);
        qt.settle();
        ASSERT_EQ(common->providerErrors.size(), 1u);
        EXPECT_EQ(std::to_string(common->providerErrors[0].number) + " " + common->providerErrors[0].message,
                  c.providerError);
        EXPECT_EQ(common->providerErrors[0].handle, -1);
        EXPECT_EQ(events, (std::vector<std::string>{"Connecting", c.connectFailed}));
        EXPECT_EQ(fatals(), std::vector<std::string>{"80040200 Tickferry.QTAPI::mSocket_DataArrival -1"});
        if (!c.log.empty()) {
            const auto all = logs();
            EXPECT_NE(std::find(all.begin(), all.end(), c.log), all.end());
        }
        // Not connected, no socket, and no retry however long one waits.
        EXPECT_EQ(q->connectionState(), ConnNotConnected);
        EXPECT_FALSE(q->hasSocket());
        // Six times the interval passes, and the count of description requests stays at the one
        // already sent.
        loop.advance(60000);
        EXPECT_EQ(qt.core.requestsWith("<RECDESC>"), 1u);
        // The program is shared by the cases, so its counts are cleared by hand; otherwise the
        // next case would find two requests.
        qt.core.allRequests.clear();
        qt.core.connections = 0;
    }
}

TEST_F(Connection, ALogonThatDoesNotParseIsReported) {
    qt.core.logonCode = "0";
    qt.core.onRequest = [](testsupport::FakeQuoteProgram&, const std::string&) {};
    auto q = obtain();
    qt.core.logonCode.clear();
    qt.core.password = "never";
    // Answer the logon with text that is no XML.
    qt.core.onRequest = [](testsupport::FakeQuoteProgram& p, const std::string& r) {
        if (r.starts_with("<LOGIN>")) {
            // Discards the output the program has waiting, so that the broken reply takes the
            // place of a proper answer to the logon.
            p.takeOutput();
            p.sendXml("LO", "<LOGIN><STATUS");
        }
    };
    qt.settle();
    ASSERT_EQ(common->providerErrors.size(), 1u);
    EXPECT_EQ(common->providerErrors[0].number, 701);
    EXPECT_EQ(common->providerErrors[0].message, "Logon response XML cannot be parsed");
    EXPECT_EQ(fatals(), std::vector<std::string>{"80040200 Tickferry.QTAPI::mSocket_DataArrival -1"});
    EXPECT_EQ(q->connectionState(), ConnNotConnected); // the logon ended with its socket
}

// An error reply that can be read is a message about some request and leaves the connection up.
// One that cannot be read means the stream no longer makes sense, so it is fatal and disconnects.
TEST_F(Connection, ErrorsFromTheProgramAreOnlyLogged) {
    auto q = connected();
    common->logs.clear();
    qt.core.sendXml("ER", "<ERROR><ERRORCODE>c</ERRORCODE><ERRORDESC>d</ERRORDESC></ERROR>");
    qt.settle();
    EXPECT_EQ(logs(), std::vector<std::string>{"QT API Error (c): d"});
    EXPECT_EQ(q->connectionState(), ConnConnected);
    EXPECT_TRUE(common->fatalErrors.empty());
    EXPECT_TRUE(common->providerErrors.empty());

    q->logLevel(0);
    qt.core.sendXml("ER", "<ERROR><ERRORCODE>c</ERRORCODE><ERRORDESC>d</ERRORDESC></ERROR>");
    qt.settle();
    // The one line is the entry from the first error; the second added none.
    EXPECT_EQ(logs().size(), 1u); // level 0 logs nothing

    // Logging is switched on again because the text of the unreadable reply is looked for in the
    // log.
    q->logLevel(1);
    qt.core.sendXml("ER", "<ERROR>");
    qt.settle();
    const auto all = logs();
    EXPECT_NE(std::find(all.begin(), all.end(), "QT API Error: XML cannot be parsed: <ERROR>"), all.end());
    EXPECT_EQ(fatals(), std::vector<std::string>{"80040200 Tickferry.QTAPI::mSocket_DataArrival -1"});
    EXPECT_EQ(q->connectionState(), ConnNotConnected); // the fatal path disconnects a connected one
    EXPECT_EQ(events.back(), "ConnectionClosed(False)");
}

// An interval of 0 means one attempt only. With 10 the failure carries True, for a retry to come,
// and the log line says "(retrying)". 10061 is the socket error for a refused connection.
TEST_F(Connection, ARefusedConnectionRetriesOnlyWithAnInterval) {
    qt.refuse(true);
    auto once = obtain(0);
    loop.runPending();
    loop.doEvents();
    EXPECT_EQ(events, std::vector<std::string>{"ConnectFailed(" + platform::socketErrorText(10061) + ", False)"});
    loop.advance(30000);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_FALSE(once->reconnectPending());

    auto retrying = gGetQTAPI(platform::libraryKey, "127.0.0.1", 16240, "", "QTIB", 10, false);
    retrying->serviceConsumer(common);
    retrying->logLevel(1);
    listen(retrying);
    loop.doEvents();
    EXPECT_EQ(events, std::vector<std::string>{"ConnectFailed(" + platform::socketErrorText(10061) + ", True)"});
    EXPECT_EQ(logs().back(), "Failed to connect to QuoteTracker (retrying): " + platform::socketErrorText(10061) +
                                 ": server=127.0.0.1; port=16240; providerKey=QTIB");
    qt.refuse(false);
    // Tests both sides of the limit: 10 seconds are 10000 milliseconds, so at 9999 nothing has
    // been tried and the next millisecond starts the attempt.
    loop.advance(9999);
    EXPECT_EQ(qt.peer().connections(), 0u);
    loop.advance(1);
    qt.settle();
    EXPECT_EQ(retrying->connectionState(), ConnConnected);
}

// The flag of ConnectionClosed says whether a retry follows: True when the program closes the
// socket, False after disconnect. The connection count stops at 2, which shows that disconnect
// leaves no timer behind.
TEST_F(Connection, APeerCloseReconnectsAndDisconnectIsFinal) {
    auto q = connected(10);
    qt.drop();
    qt.settle();
    EXPECT_EQ(events.back(), "ConnectionClosed(True)");
    EXPECT_EQ(logs().back(), "Connection to QT closed (retrying): server=127.0.0.1; port=16240; providerKey=QTIB");
    EXPECT_EQ(q->connectionState(), ConnNotConnected);
    loop.advance(10000);
    qt.settle();
    EXPECT_EQ(q->connectionState(), ConnConnected);
    EXPECT_EQ(qt.core.connections, 2);

    events.clear();
    q->disconnect();
    // No loop run stands between the call and this check: the event is raised inside disconnect.
    EXPECT_EQ(events, std::vector<std::string>{"ConnectionClosed(False)"}); // at once
    EXPECT_FALSE(q->hasSocket());
    loop.advance(60000);
    EXPECT_EQ(qt.core.connections, 2);
}

TEST_F(Connection, SocketErrorsAreConnectionFailuresOrFatal) {
    auto q = connected(10);
    // A reset is taken as the loss of the connection, so it is reported with True and the
    // reconnection timer runs.
    qt.peer().fail(platform::sockerr::ConnectionReset); // 10054: the program went away
    qt.settle();
    EXPECT_EQ(events.back(), "ConnectionClosed(True)");
    EXPECT_TRUE(common->fatalErrors.empty());
    EXPECT_TRUE(q->reconnectPending());
    loop.advance(10000);
    qt.settle();
    ASSERT_EQ(q->connectionState(), ConnConnected);

    common->logs.clear();
    // Lack of buffer space says nothing about the other side. It takes the fatal path instead,
    // even with a retry interval set, and carries the number 80040407.
    qt.peer().fail(platform::sockerr::NoBufferSpace); // 10055
    qt.settle();
    ASSERT_FALSE(logs().empty());
    EXPECT_TRUE(logs()[0].starts_with("RuntimeException in Tickferry.QTAPI::mSocket_error\r\nSocket error:\r\nNumber: "
                                      "10055\r\nDescription: "))
        << logs()[0];
    EXPECT_EQ(fatals(), std::vector<std::string>{"80040407 Tickferry.QTAPI::mSocket_Error -1"});
    EXPECT_TRUE(common->fatalErrors[0].description.starts_with("Socket error:\r\nNumber: 10055\r\nDescription: "));
    EXPECT_EQ(q->connectionState(), ConnNotConnected);
}

// A listener that fails with any exception inside a socket handler is a fatal report of that handler with
// its source, never a failure that only the loop's log hears of.
TEST_F(Connection, AnyFailureOfAListenerInASocketHandlerIsFatalWithItsSource) {
    struct Case {
        const char* source;
        std::function<platform::Connection(QTAPI&)> failOn;
        bool refuse;
    };
    // A standard exception has no number of its own, so the report is expected to carry 80040409
    // together with the exception's text.
    const auto fail = [] { throw std::runtime_error("listener failed"); };
    // Each event is raised from a different handler: Connecting when the socket connects,
    // Connected when the logon reply is read, and ConnectFailed from the error handler, for which
    // the connection must be refused.
    const Case cases[] = {
        {"mSocket_Connect", [&](QTAPI& q) { return q.Connecting.connect(fail); }, false},
        {"mSocket_DataArrival", [&](QTAPI& q) { return q.Connected.connect(fail); }, false},
        {"mSocket_Error", [&](QTAPI& q) { return q.ConnectFailed.connect([&](const std::string&, bool) { fail(); }); },
         true},
    };
    for (const auto& c : cases) {
        testsupport::resetThreadState();
        common = std::make_shared<testsupport::FakeCommonConsumer>();
        qt.refuse(c.refuse);
        testsupport::LogCapture log;
        auto q = obtain(0);
        // The listener is attached after the connection is obtained but before the loop runs, in
        // time for the events. The returned object is kept in a variable for the whole case.
        auto failing = c.failOn(*q);
        qt.settle();
        ASSERT_FALSE(common->fatalErrors.empty()) << c.source;
        // Only the first report is compared, because it is the one that names the handler where
        // the exception arose.
        EXPECT_EQ(fatals()[0], "80040409 Tickferry.QTAPI::" + std::string(c.source) + " -1");
        EXPECT_EQ(common->fatalErrors[0].description, "listener failed");
        // The exception must stop at the handler: had it escaped into the loop, its text would be
        // in the captured log.
        EXPECT_FALSE(log.contains("listener failed")) << c.source;
    }
}

// The password travels over the network to a server that is not this machine, so a warning is
// logged. It must appear once for the connection, not once for each logon, and no log line may
// contain the password.
TEST_F(Connection, AServerElsewhereIsWarnedOfOnce) {
    testsupport::ManualQuoteProgram remote(loop, "qt.example", 16240);
    remote.core.password = "pw";
    auto q = obtain(10, "pw", "qt.example");
    remote.settle();
    ASSERT_EQ(q->connectionState(), ConnConnected);
    // A second description reply sets off another logon, the moment at which a repeated warning
    // would show.
    remote.core.sendXml("DE", testsupport::defaultFieldsXml()); // logs on again
    remote.settle();
    size_t warnings = 0;
    for (const auto& l : logs()) {
        if (l.starts_with("Warning:")) ++warnings;
        EXPECT_EQ(l.find("pw"), std::string::npos) << l;
    }
    // The loop counts all lines that begin with "Warning:"; the last check then makes sure that
    // such a line does not name the local address.
    EXPECT_EQ(warnings, 1u);
    for (const auto& l : logs())
        EXPECT_FALSE(l.starts_with("Warning:") && l.find("127.0.0.1") != std::string::npos);
}

} // namespace
} // namespace tickferry::test
