// The bytes on the wire, both ways, against the fake workstation: each outgoing message compared byte for
// byte, each incoming one split at every byte giving the same calls once.
#include "providers/tws/tests/BrokerTestSupport.h"

#include "providers/tws/TWSSocketMsg.h"
#include "spinterfaces/IComboLeg.h"
#include "spinterfaces/IComboLegs.h"

namespace brokerlink::test {
namespace {

using namespace std::string_literals;
using testsupport::showNul;

// Compares what the engine writes to and reads from the socket with literal bytes, at a server
// version chosen for the case. Outgoing tests call a request and take what the peer collected;
// incoming ones let the peer send, or call receive directly, and gather the resulting calls as
// text. The table-driven tests repeat one order of steps: reset the registry, create the fake, set
// the shared consumer, obtain the engine, settle, and only then act. Taking the received bytes
// also empties them, which is how the handshake is kept out of a later comparison.
class Wire : public EngineFixture {};

TEST_F(Wire, HandshakeIsTwoSendsBeforeAnyReadThenTheLogLevel) {
    // Keeps the fake silent, so the test plays the workstation and can look between the two halves
    // of the handshake.
    tws.core.answerHandshake = false;
    auto engine = obtain();
    loop.doEvents();
    // Both fields are there before the peer has answered anything. Each field has its own literal
    // because \\0 followed by a digit in the same one would be read as a longer octal escape.
    // showNul makes the separators visible in a failure text.
    EXPECT_EQ(showNul(tws.peer().takeReceived()), showNul("23\0"s
                                                          "5\0"s));
    // The answer is the server version, 23, and the connection time. Only with both is the engine
    // connected.
    tws.peer().send("23\0"s
                    "20070413 15:48:47 EST\0"s);
    loop.doEvents();
    EXPECT_EQ(engine->connectionState(), ConnConnected);
    // The earlier take emptied the buffer, so this holds only what the engine sent after the
    // answer: the log level message.
    EXPECT_EQ(showNul(tws.peer().takeReceived()), showNul("14\0"s
                                                          "1\0"s
                                                          "1\0"s));
}

TEST_F(Wire, OutgoingRequests) {
    struct Case {
        const char* name;
        int32_t serverVersion;
        // The fixture is handed in as an argument, which lets the captureless lambdas in the table
        // reach its subscriber and data consumer.
        std::function<void(TWSAPI&, Wire&)> request;
        std::string bytes;
    };
    // Pairs of cases show which fields depend on the server version: the local symbol ESM7 is sent
    // at 23 and left off at 1, the account code is sent at 9 but not at 8, and so is the execution
    // filter. The message's own version field stays the same within each pair, so the server
    // version alone decides. With depth, a second message follows whose id is 4194304 plus the
    // slot, here 0.
    const std::vector<Case> cases = {
        {"market data", 23,
         [](TWSAPI& e, Wire& w) { e.RequestMarketDataEx(esSpecifier(), w.subscriber, w.data, false); },
         "1\0"
         "3\0"
         "0\0"
         "ES\0"
         "FUT\0"
         "200706\0"
         "0\0"
         "\0"
         "GLOBEX\0"
         "USD\0"
         "ESM7\0"s},
        {"market data at server 1", 1,
         [](TWSAPI& e, Wire& w) { e.RequestMarketDataEx(esSpecifier(), w.subscriber, w.data, false); },
         "1\0"
         "3\0"
         "0\0"
         "ES\0"
         "FUT\0"
         "200706\0"
         "0\0"
         "\0"
         "GLOBEX\0"
         "USD\0"s},
        {"market data with depth", 23,
         [](TWSAPI& e, Wire& w) { e.RequestMarketDataEx(esSpecifier(), w.subscriber, w.data, true); },
         "1\0"
         "3\0"
         "0\0"
         "ES\0"
         "FUT\0"
         "200706\0"
         "0\0"
         "\0"
         "GLOBEX\0"
         "USD\0"
         "ESM7\0"s
         "10\0"
         "1\0"
         "4194304\0"
         "ES\0"
         "FUT\0"
         "200706\0"
         "0\0"
         "\0"
         "GLOBEX\0"
         "USD\0"
         "ESM7\0"s},
        {"cancels", 23,
         [](TWSAPI& e, Wire& w) {
             // A cancel needs a live slot, so the request goes first and its bytes are thrown
             // away. What is left shows the order: the depth cancel for id 4194304, then the
             // market data cancel for id 0.
             e.RequestMarketDataEx(esSpecifier(), w.subscriber, w.data, true);
             w.tws.peer().takeReceived();
             e.CancelMarketData(0);
         },
         "11\0"
         "1\0"
         "4194304\0"
         "2\0"
         "2\0"
         "0\0"s},
        {"account at 8", 8, [](TWSAPI& e, Wire&) { e.requestAccountUpdates(true, "U1"); },
         "6\0"
         "2\0"
         "1\0"s},
        {"account at 9", 9, [](TWSAPI& e, Wire&) { e.requestAccountUpdates(true, "U1"); },
         "6\0"
         "2\0"
         "1\0"
         "U1\0"s},
        {"news", 23, [](TWSAPI& e, Wire&) { e.RequestNewsBulletins(true); },
         "12\0"
         "1\0"
         "1\0"s},
        {"news cancel", 23, [](TWSAPI& e, Wire&) { e.cancelNewsBulletins(); },
         "13\0"
         "1\0"s},
        {"open orders", 23, [](TWSAPI& e, Wire&) { e.RequestOpenOrders(); },
         "5\0"
         "1\0"s},
        {"auto open orders", 23, [](TWSAPI& e, Wire&) { e.requestAutoOpenOrders(false); },
         "15\0"
         "1\0"
         "0\0"s},
        {"all open orders", 23, [](TWSAPI& e, Wire&) { e.requestAllOpenOrders(); },
         "16\0"
         "1\0"s},
        {"managed accounts", 23, [](TWSAPI& e, Wire&) { e.requestManagedAccounts(); },
         "17\0"
         "1\0"s},
        {"advisor data", 13, [](TWSAPI& e, Wire&) { e.requestFA(FAProfile); },
         "18\0"
         "1\0"
         "2\0"s},
        {"advisor replace", 13, [](TWSAPI& e, Wire&) { e.ReplaceFA(FAGroups, "<x/>"); },
         "19\0"
         "1\0"
         "1\0"
         "<x/>\0"s},
        {"executions at 8", 8, [](TWSAPI& e, Wire&) { e.RequestExecutions({}); },
         "7\0"
         "2\0"s},
        {"executions at 9", 9,
         [](TWSAPI& e, Wire&) {
             // With only the client id set, the other six filter fields are still sent, as empty
             // ones, because the receiver tells fields apart by position.
             ExecutionFilter f;
             f.clientID = 5;
             e.RequestExecutions(f);
         },
         "7\0"
         "2\0"
         "5\0"
         "\0"
         "\0"
         "\0"
         "\0"
         "\0"
         "\0"s},
    };
    // Each case gets its own connection, as the server version is settled once, in the handshake.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // Host, port, client id and retry interval are the same in each round, so without the
        // reset the registry would return the engine of the round before, with its old server
        // version.
        EngineRegistry::reset();
        testsupport::ManualWorkstation fake(loop, "127.0.0.1", 7496, k.serverVersion);
        EngineRegistry::instance().setSharedServiceConsumer(this, common);
        auto e = EngineRegistry::instance().obtainEngine("127.0.0.1", 7496, 5, "", 10, false);
        fake.settle();
        ASSERT_EQ(e->connectionState(), ConnConnected);
        // Throws away the handshake and log level bytes, so that only the request is compared.
        fake.peer().takeReceived();
        k.request(*e, *this);
        EXPECT_EQ(showNul(fake.peer().takeReceived()), showNul(k.bytes));
        // Ends the connection while the fake of this round still exists; it goes out of scope
        // right after.
        e->disconnect("done");
    }
}

TEST_F(Wire, ComboLegsFollowFromServerVersion8) {
    // 7 and 8 are the last version without legs and the first with them.
    for (int32_t sv : {7, 8}) {
        EngineRegistry::reset();
        testsupport::ManualWorkstation fake(loop, "127.0.0.1", 7496, sv);
        EngineRegistry::instance().setSharedServiceConsumer(this, common);
        auto e = EngineRegistry::instance().obtainEngine("127.0.0.1", 7496, 5, "", 10, false);
        fake.settle();
        // Drops the start-up bytes here as well, before the combo request is sent.
        fake.peer().takeReceived();
        auto spec = korvane::createContractSpecifier();
        spec->symbol(platform::libraryKey, "SPRD");
        spec->sectype(platform::libraryKey, korvane::SecTypeBag);
        spec->exchange(platform::libraryKey, "SMART");
        spec->currencyCode(platform::libraryKey, "USD");
        // The specifier is created and filled through one interface; the request and the leg list
        // need the other one.
        auto ispec = std::dynamic_pointer_cast<korvanesp::IContractSpecifier>(spec);
        auto legs = ispec->ComboLegs();
        // The loop gives the two legs different values, 100/1/BUY and 101/2/SELL, so swapped legs
        // or mixed-up fields would show in the bytes.
        for (int i = 0; i < 2; ++i) {
            auto leg = legs->NewComboLeg();
            leg->ContractID(100 + i);
            leg->Ratio(1 + i);
            leg->Action(i == 0 ? korvanesp::ActionBuy : korvanesp::ActionSell);
            leg->Exchange("SMART");
            legs->Add(leg);
        }
        e->RequestMarketDataEx(ispec, subscriber, data, false);
        // The field after the symbol, where the security type stands, is empty because a bag has
        // no text of its own; the expiry, right and local symbol are empty as well, and the strike
        // is 0.
        const std::string head = "1\0"
                                 "3\0"
                                 "0\0"
                                 "SPRD\0"
                                 "\0"
                                 "\0"
                                 "0\0"
                                 "\0"
                                 "SMART\0"
                                 "USD\0"
                                 "\0"s;
        // The count 2 comes first, then four fields for each leg in the order of adding: contract
        // id, ratio, action, exchange.
        const std::string legBytes = "2\0"
                                     "100\0"
                                     "1\0"
                                     "BUY\0"
                                     "SMART\0"
                                     "101\0"
                                     "2\0"
                                     "SELL\0"
                                     "SMART\0"s;
        // Below version 8 the legs are left out and the request still goes out with an unchanged
        // head.
        EXPECT_EQ(showNul(fake.peer().takeReceived()), showNul(sv >= 8 ? head + legBytes : head)) << sv;
        e->disconnect("done");
    }
}

// An incoming message: its bytes and what the engine does with them, as text.
struct Incoming {
    const char* name;
    std::string bytes;
    // Grouped by kind and not by arrival: first the data consumer's texts, then errors, then what
    // the signals reported. An empty list means that the message must be read through without any
    // of these.
    std::vector<std::string> expected;
};

class Splits : public EngineFixture {
protected:
    // Despite its name it collects the lines of all four connected signals: portfolio, news,
    // accounts and advisor data.
    std::vector<std::string> portfolio;
};

TEST_F(Splits, EveryIncomingMessageSplitAtEveryByteGivesTheSameCallsOnce) {
    // Older message versions lack fields, and the cases show what stands in for them. A version 1
    // price has size 0, and a size that comes before any price is reported with price 0. The
    // portfolio line gains the local symbol at version 2, the cost and the two profit figures at
    // 3, and the account at 4; before that they are empty or 0. The scanner case reports nothing
    // itself, but the volume tick behind it comes out only if both rows were consumed to the exact
    // field.
    const std::vector<Incoming> cases = {
        {"tick price v1",
         "1\0"
         "1\0"
         "0\0"
         "1\0"
         "50.25\0"s,
         {"Bid 50.25 0"}},
        {"tick price v3",
         "1\0"
         "3\0"
         "0\0"
         "1\0"
         "50.25\0"
         "300\0"
         "1\0"s,
         {"Bid 50.25 300"}},
        {"tick size",
         "2\0"
         "1\0"
         "0\0"
         "0\0"
         "300\0"s,
         {"Bid 0 300"}},
        {"market depth",
         "12\0"
         "1\0"
         "4194304\0"
         "0\0"
         "0\0"
         "1\0"
         "50.25\0"
         "10\0"s,
         {"Depth 50.25 10"}},
        {"market depth L2",
         "13\0"
         "1\0"
         "4194304\0"
         "0\0"
         "MM1\0"
         "0\0"
         "1\0"
         "50.25\0"
         "10\0"s,
         {"DepthL2 50.25 10"}},
        {"two messages in one",
         "1\0"
         "1\0"
         "0\0"
         "2\0"
         "50.5\0"
         "2\0"
         "1\0"
         "0\0"
         "8\0"
         "7\0"s,
         {"Ask 50.5 0", "Volume 7"}},
        {"error",
         "4\0"
         "1\0"
         "-1\0"
         "502\0"
         "Couldn't connect\0"s,
         {"error 502 Couldn't connect -1"}},
        {"account value v2",
         "6\0"
         "2\0"
         "NetLiq\0"
         "100\0"
         "USD\0"
         "U1\0"s,
         {}},
        {"account time",
         "8\0"
         "1\0"
         "15:48\0"s,
         {}},
        {"next valid id",
         "9\0"
         "1\0"
         "57\0"s,
         {}},
        {"news",
         "14\0"
         "1\0"
         "3\0"
         "1\0"
         "Halted\0"
         "NYSE\0"s,
         {"news 3 Halted"}},
        {"managed accounts",
         "15\0"
         "1\0"
         "U1,U2\0"s,
         {"accounts U1,U2"}},
        {"advisor data",
         "16\0"
         "1\0"
         "1\0"
         "<g/>\0"s,
         {"fa 1 <g/>"}},
        {"scanner parameters",
         "19\0"
         "1\0"
         "<params/>\0"s,
         {}},
        {"scanner data in step",
         "20\0"
         "1\0"
         "7\0"
         "2\0"
         "1\0"
         "IBM\0"
         "STK\0"
         "\0"
         "0\0"
         "\0"
         "SMART\0"
         "USD\0"
         "IBM\0"
         "NMS\0"
         "IBM\0"
         "\0"
         "\0"
         "\0"
         "2\0"
         "MSFT\0"
         "STK\0"
         "\0"
         "0\0"
         "\0"
         "SMART\0"
         "USD\0"
         "MSFT\0"
         "NMS\0"
         "MSFT\0"
         "\0"
         "\0"
         "\0"
         "2\0"
         "1\0"
         "0\0"
         "8\0"
         "9\0"s,
         {"Volume 9"}},
        {"portfolio v1",
         "7\0"
         "1\0"
         "ES\0"
         "FUT\0"
         "200706\0"
         "0\0"
         "\0"
         "USD\0"
         "2\0"
         "1500.5\0"
         "150050\0"s,
         {"portfolio ES  2 1500.5 150050 0 0 0 "}},
        {"portfolio v2",
         "7\0"
         "2\0"
         "ES\0"
         "FUT\0"
         "200706\0"
         "0\0"
         "\0"
         "USD\0"
         "ESM7\0"
         "2\0"
         "1500.5\0"
         "150050\0"s,
         {"portfolio ES ESM7 2 1500.5 150050 0 0 0 "}},
        {"portfolio v3",
         "7\0"
         "3\0"
         "ES\0"
         "FUT\0"
         "200706\0"
         "0\0"
         "\0"
         "USD\0"
         "ESM7\0"
         "2\0"
         "1500.5\0"
         "150050\0"
         "1499\0"
         "3\0"
         "4\0"s,
         {"portfolio ES ESM7 2 1500.5 150050 1499 3 4 "}},
        {"portfolio v4",
         "7\0"
         "4\0"
         "ES\0"
         "FUT\0"
         "200706\0"
         "0\0"
         "\0"
         "USD\0"
         "ESM7\0"
         "2\0"
         "1500.5\0"
         "150050\0"
         "1499\0"
         "3\0"
         "4\0"
         "U1\0"s,
         {"portfolio ES ESM7 2 1500.5 150050 1499 3 4 U1"}},
    };
    for (const auto& k : cases) {
        // Runs from 0 up to and including the length, so the first and last rounds send the whole
        // message in one part, and the cuts between fall inside fields as well as right before and
        // after a separator.
        for (size_t cut = 0; cut <= k.bytes.size(); ++cut) {
            SCOPED_TRACE(std::string(k.name) + " cut at " + std::to_string(cut));
            // A new engine for each cut, so nothing half read in one round can help or spoil the
            // next.
            EngineRegistry::reset();
            testsupport::ManualWorkstation fake(loop, "127.0.0.1", 7496, 23);
            EngineRegistry::instance().setSharedServiceConsumer(this, common);
            auto e = EngineRegistry::instance().obtainEngine("127.0.0.1", 7496, 5, "", 10, false);
            fake.settle();
            // The consumers belong to the fixture and outlive the round, so what the previous cut
            // left is removed first.
            data->ticks.clear();
            common->errors.clear();
            portfolio.clear();
            // Takes slot 0 with depth, which makes ids 0 and 4194304 in the cases refer to a live
            // subscription.
            e->RequestMarketDataEx(esSpecifier(), subscriber, data, true);
            // The fields are joined with single blanks, so a missing local symbol shows as two
            // blanks in a row and a missing account as one at the end.
            auto c1 = e->updatePortfolioValue.connect(
                [this](const std::shared_ptr<korvanesp::IContractSpecifier>& s, int32_t pos, double price, double value,
                       double cost, double unrealized, double realized, const std::string& account) {
                    portfolio.push_back("portfolio " + s->Symbol() + " " + s->LocalSymbol() + " " +
                                        std::to_string(pos) + " " + platform::CStr(price) + " " +
                                        platform::CStr(value) + " " + platform::CStr(cost) + " " +
                                        platform::CStr(unrealized) + " " + platform::CStr(realized) + " " + account);
                });
            // Only the id and the text go into the line; the type and the exchange of the bulletin
            // aren't compared.
            auto c2 =
                e->updateNewsBulletin.connect([this](int16_t id, int32_t, const std::string& m, const std::string&) {
                    portfolio.push_back("news " + std::to_string(id) + " " + m);
                });
            // The date argument is left out, as a time in the line couldn't be matched by a fixed
            // expected text.
            auto c3 = e->managedAccounts.connect(
                [this](platform::Date, const std::string& a) { portfolio.push_back("accounts " + a); });
            auto c4 = e->FAData.connect(
                [this](int32_t t, const std::string& x) { portfolio.push_back("fa " + std::to_string(t) + " " + x); });
            std::string bytes = k.bytes;
            // The loop runs between the two sends, so the engine has to deal with the first part
            // alone and keep it. Sent without that, both parts could be read at once and the cut
            // would test nothing.
            fake.peer().send(bytes.substr(0, cut));
            loop.doEvents();
            fake.peer().send(bytes.substr(cut));
            loop.doEvents();
            // Collects in the same order as the expected lists: ticks, errors, signals.
            std::vector<std::string> got = data->texts();
            for (const auto& err : common->errors)
                got.push_back("error " + err);
            for (const auto& m : portfolio)
                got.push_back(m);
            // The whole lists are compared, so a call made twice, once for each part, fails just
            // like a missing one.
            EXPECT_EQ(got, k.expected);
            EXPECT_EQ(e->connectionState(), ConnConnected);
            e->disconnect("done");
        }
    }
}

TEST_F(Splits, RawBytesAndRecordsReachListenersAtLogLevelThree) {
    auto e = connected();
    // High is the level three of the test's name, the one at which records are handed out.
    e->logLevel(korvanesp::LogLevelHigh);
    e->RequestMarketDataEx(esSpecifier(), subscriber, data, false);
    // Leaves only the records that the delivered message causes.
    common->records.clear();
    deliver({{"1", "3", "0", "1", "50.25", "300", "1"}});
    ASSERT_EQ(common->records.size(), 2u);
    // The raw bytes come before the decoded message, each NUL shown as an underscore.
    EXPECT_EQ(common->records[0].first, ValueTypeRawSocketData);
    EXPECT_EQ(platform::CStr(common->records[0].second), "1_3_0_1_50.25_300_1_");
    EXPECT_EQ(common->records[1].first, ValueTypeTWSSocketMsgTickPrice);
    // The record travels as an object inside the variant. The assertion after the cast guards the
    // field reads, as a failed cast gives a null pointer.
    auto r = std::dynamic_pointer_cast<TWSSocketMsgTickPrice>(common->records[1].second.objectValue());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->tickerid, 0);
    EXPECT_EQ(r->size, 300);
}

// A message that arrives in tiny pieces is read once: each arrival examines its own bytes and resumes
// the message where the last one stopped, rather than reading everything held again. The work is the
// bytes examined in looking for the ends of fields, which the codec counts; a tick after each message
// shows that the stream stays in step.
TEST_F(Splits, MessagesInTinyPiecesAreReadOnce) {
    auto join = [](const testsupport::Fields& fields) { return testsupport::wireBytes(fields); };
    // Two very long fields, of 1500 and 2500 characters, make up the 4 KB, so in 1-byte pieces
    // most arrivals end in the middle of a field.
    testsupport::Fields contract{"10",
                                 "2",
                                 "ES",
                                 "FUT",
                                 "20070615",
                                 "0",
                                 "",
                                 "GLOBEX",
                                 "USD",
                                 "ESM7",
                                 std::string(1500, 'm'),
                                 "ES",
                                 "1",
                                 "0.25",
                                 "50",
                                 "LMT,MKT,STP,DAY,GTC",
                                 std::string(2500, 'x'),
                                 "1"};
    // The last header field is the number of bars and has to match the loop below, which adds
    // eight fields for each. With a wrong count the decoder would take the tick that follows for
    // part of the history, or a bar for a new message.
    testsupport::Fields historical{"17", "2", "4259840", "200"};
    for (int i = 0; i < 200; ++i)
        for (const char* f : {"20070413  15:30:00", "1500.25", "1501", "1500", "1500.75", "120", "1500.5", "0"})
            historical.push_back(f);
    // The same rule holds here: 150 announced rows of 14 fields each, in the order of the shorter
    // scanner case above.
    testsupport::Fields scanner{"20", "1", "7", "150"};
    for (int i = 0; i < 150; ++i)
        for (const char* f : {"1", "ES", "FUT", "20070615", "0", "", "GLOBEX", "USD", "ESM7", "ES", "ES", "", "", ""})
            scanner.push_back(f);
    const struct {
        const char* name;
        std::string bytes;
        size_t piece;
        // Only the advisor signal is recorded in this test, so the other cases expect no calls and
        // are judged by the tick behind them and by the work counted.
        std::vector<std::string> calls;
    } cases[] = {
        {"a 32 KB advisor text in 2-byte pieces",
         join({"16", "1", "1", std::string(32768, 'a')}),
         2,
         {"fa 1 " + std::string(32768, 'a')}},
        {"contract details of 4 KB in 1-byte pieces", join(contract), 1, {}},
        {"200 historical bars in 1-byte pieces", join(historical), 1, {}},
        {"150 scanner rows in 1-byte pieces", join(scanner), 1, {}},
    };
    const std::string tick = join({"1", "1", "0", "1", "50.25"});
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        EngineRegistry::reset();
        testsupport::ManualWorkstation fake(loop, "127.0.0.1", 7496, 23);
        EngineRegistry::instance().setSharedServiceConsumer(this, common);
        auto e = EngineRegistry::instance().obtainEngine("127.0.0.1", 7496, 5, "", 10, false);
        fake.settle();
        ASSERT_EQ(e->connectionState(), ConnConnected);
        data->ticks.clear();
        common->errors.clear();
        e->RequestMarketDataEx(esSpecifier(), subscriber, data, false);
        std::vector<std::string> calls;
        auto fa = e->FAData.connect(
            [&calls](int32_t t, const std::string& x) { calls.push_back("fa " + std::to_string(t) + " " + x); });
        // Message and tick form one stream, cut without regard to where the first ends, so a piece
        // may hold the end of one and the start of the other.
        const std::string bytes = k.bytes + tick;
        // The counter runs on from the handshake, so only the difference belongs to this stream.
        const uint64_t before = e->codec().scannedBytes();
        // Calls receive directly, since bytes sent through the socket could be merged and arrive
        // in larger pieces than the case asks for.
        for (size_t from = 0; from < bytes.size(); from += k.piece)
            e->receive(platform::libraryKey, bytes.data() + from, std::min(k.piece, bytes.size() - from));
        // Leaves room for looking at each byte twice, so the work has to grow in line with the
        // length. For the 32 KB text that is about 65 thousand bytes; starting over at each of its
        // 16384 pieces would examine about 268 million.
        EXPECT_LE(e->codec().scannedBytes() - before, 2 * bytes.size());
        EXPECT_EQ(calls, k.calls);
        // A single bid proves that the decoder stopped at the exact end of the long message; one
        // field more or less and the tick would be lost or garbled.
        EXPECT_EQ(data->texts(), std::vector<std::string>{"Bid 50.25 0"});
        EXPECT_TRUE(common->errors.empty()) << common->errors[0];
        EXPECT_EQ(e->connectionState(), ConnConnected);
        e->disconnect("done");
    }
}

// Every decoded message of this engine hands its record to the listeners at log level 3, with the fields as
// received (the ids too), after routing it.
TEST_F(Splits, EachMessageHandsItsRecordToTheListeners) {
    // Turns a record into a line by trying one type after another: message number and version
    // first, then the fields. Texts that may be empty stand in brackets, so that a missing account
    // still shows as [].
    auto text = [](const platform::Variant& v) -> std::string {
        const auto o = v.objectValue();
        const auto n = [](double d) { return platform::CStr(d); };
        const auto i = [](int32_t x) { return std::to_string(x); };
        if (auto r = std::dynamic_pointer_cast<TWSSocketMsgTickPrice>(o))
            return i(r->msgType) + "/" + i(r->version) + " " + i(r->tickerid) + " " + i(r->tickType) + " " +
                   n(r->price) + " " + i(r->size);
        if (auto r = std::dynamic_pointer_cast<TWSSocketMsgTickSize>(o))
            return i(r->msgType) + "/" + i(r->version) + " " + i(r->tickerid) + " " + i(r->tickType) + " " + i(r->size);
        // Tried before the plain depth record, so that an L2 record can't lose its market maker
        // from the line, even if it could also be cast to the plain type.
        if (auto r = std::dynamic_pointer_cast<TWSSocketMsgMarketDepthL2>(o))
            return i(r->msgType) + "/" + i(r->version) + " " + i(r->tickerid) + " " + i(r->position) + " " +
                   r->marketmaker + " " + i(r->operation) + " " + i(r->side) + " " + n(r->price) + " " + i(r->size);
        if (auto r = std::dynamic_pointer_cast<TWSSocketMsgMarketDepth>(o))
            return i(r->msgType) + "/" + i(r->version) + " " + i(r->tickerid) + " " + i(r->position) + " " +
                   i(r->operation) + " " + i(r->side) + " " + n(r->price) + " " + i(r->size);
        if (auto r = std::dynamic_pointer_cast<TWSSocketMsgErrMsg>(o))
            return i(r->msgType) + "/" + i(r->version) + " " + i(r->id) + " " + i(r->errorCode) + " " + r->errorMsg;
        if (auto r = std::dynamic_pointer_cast<TWSSocketMsgAcctValue>(o))
            return i(r->msgType) + "/" + i(r->version) + " " + r->key + " " + r->value + " " + r->currencyCode + " [" +
                   r->accountName + "]";
        if (auto r = std::dynamic_pointer_cast<TWSSocketMsgPortfolioValue>(o))
            return i(r->msgType) + "/" + i(r->version) + " " + r->symbol + " " + r->sectype + " " + r->expiry + " " +
                   n(r->strike) + " [" + r->right + "] " + r->currencyCode + " " + r->localSymbol + " " +
                   i(r->position) + " " + n(r->marketPrice) + " " + n(r->marketValue) + " " + n(r->averageCost) + " " +
                   n(r->unrealizedPNL) + " " + n(r->realizedPNL) + " [" + r->accountName + "]";
        if (auto r = std::dynamic_pointer_cast<TWSSocketMsgAcctUpdateTime>(o))
            return i(r->msgType) + "/" + i(r->version) + " " + r->accountTime;
        if (auto r = std::dynamic_pointer_cast<TWSSocketMsgNextValidId>(o))
            return i(r->msgType) + "/" + i(r->version) + " " + i(r->id);
        if (auto r = std::dynamic_pointer_cast<TWSSocketMsgNewsBulletins>(o))
            return i(r->msgType) + "/" + i(r->version) + " " + i(r->newsID) + " " + i(r->newsType) + " " +
                   r->newsMessage + " " + r->originatingExch;
        if (auto r = std::dynamic_pointer_cast<TWSSocketMsgManagedAccts>(o))
            return i(r->msgType) + "/" + i(r->version) + " " + r->accountsList;
        if (auto r = std::dynamic_pointer_cast<TWSSocketMsgReceiveFa>(o))
            return i(r->msgType) + "/" + i(r->version) + " " + i(r->DataType) + " " + r->XMLData;
        // A type not handled above gives a text that matches no expected line, so the case fails
        // instead of passing unseen.
        return "?";
    };
    // Each case has the fields sent, the value type and the record as text. A field that the
    // version doesn't send shows its default: the version 1 price has size 0 and the version 1
    // account value an empty account.
    const struct {
        testsupport::Fields message;
        int32_t valueType;
        std::string record;
    } cases[] = {
        {{"1", "1", "0", "1", "50.25"}, ValueTypeTWSSocketMsgTickPrice, "1/1 0 1 50.25 0"},
        {{"1", "3", "0", "2", "50.5", "7", "1"}, ValueTypeTWSSocketMsgTickPrice, "1/3 0 2 50.5 7"},
        {{"2", "1", "0", "8", "900"}, ValueTypeTWSSocketMsgTickSize, "2/1 0 8 900"},
        {{"12", "1", "4194304", "0", "0", "1", "50.25", "10"},
         ValueTypeTWSSocketMsgMarketDepth,
         "12/1 4194304 0 0 1 50.25 10"},
        {{"13", "1", "4194304", "0", "MM1", "0", "1", "50.25", "10"},
         ValueTypeTWSSocketMsgMarketDepthL2,
         "13/1 4194304 0 MM1 0 1 50.25 10"},
        {{"4", "2", "12", "321", "bad request"}, ValueTypeTWSSocketMsgErrMsg, "4/2 12 321 bad request"},
        {{"6", "1", "NetLiq", "100", "USD"}, ValueTypeTWSSocketMsgAcctValue, "6/1 NetLiq 100 USD []"},
        {{"6", "2", "NetLiq", "100", "USD", "U1"}, ValueTypeTWSSocketMsgAcctValue, "6/2 NetLiq 100 USD [U1]"},
        {{"7", "4", "ES", "FUT", "200706", "0", "", "USD", "ESM7", "2", "1500.5", "150050", "1499", "3", "4", "U1"},
         ValueTypeTWSSocketMsgPortfolioValue,
         "7/4 ES FUT 200706 0 [] USD ESM7 2 1500.5 150050 1499 3 4 [U1]"},
        {{"8", "1", "15:48"}, ValueTypeTWSSocketMsgAcctUpdateTime, "8/1 15:48"},
        {{"9", "1", "57"}, ValueTypeTWSSocketMsgNextValidId, "9/1 57"},
        {{"14", "1", "3", "1", "Halted", "NYSE"}, ValueTypeTWSSocketMsgNewsBulletins, "14/1 3 1 Halted NYSE"},
        {{"15", "1", "U1,U2"}, ValueTypeTWSSocketMsgManagedAccts, "15/1 U1,U2"},
        {{"16", "1", "1", "<g/>"}, ValueTypeTWSSocketMsgReceiveFa, "16/1 1 <g/>"},
    };
    auto e = connected();
    e->logLevel(korvanesp::LogLevelHigh);
    // Makes slot 0 live with depth, so the price and size cases can be routed. The error case uses
    // id 12, which has no subscription, and its record keeps that id all the same.
    e->RequestMarketDataEx(esSpecifier(), subscriber, data, true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        common->records.clear();
        // The ticks pile up over the cases, so the count before the delivery is kept to compare
        // with.
        const size_t ticks = data->ticks.size();
        deliver({c.message});
        std::vector<std::pair<int32_t, platform::Variant>> records;
        // The raw socket bytes arrive as a record too and are sorted out here, which leaves
        // exactly one record per message.
        for (const auto& r : common->records)
            if (r.first != ValueTypeRawSocketData) records.push_back(r);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].first, c.valueType);
        EXPECT_EQ(text(records[0].second), c.record);
        // Relies on the numeric order of the value types: those up to the tick size have to be the
        // ones whose message reaches the data consumer.
        if (c.valueType <= ValueTypeTWSSocketMsgTickSize) {
            EXPECT_GT(data->ticks.size(), ticks); // routed as well
        }
    }
    // Below log level 3 no record is made.
    e->logLevel(korvanesp::LogLevelMedium);
    common->records.clear();
    // Two messages that would both give records at the higher level. The list stays empty even of
    // raw bytes, and the engine still reads them and stays connected.
    deliver({{"9", "1", "58"}, {"1", "3", "0", "1", "50.25", "300", "1"}});
    EXPECT_TRUE(common->records.empty());
    EXPECT_EQ(e->connectionState(), ConnConnected);
}

} // namespace
} // namespace brokerlink::test
