// The order side against the fake workstation: PLACE_ORDER and the other order messages byte for byte,
// the four bracket shapes, ids and map keys, cancellations, statuses, executions and rejections.
#include "api/common/InfoListener.h"
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/orders/Executions.h"
#include "api/orders/OrderContext.h"
#include "api/orders/OrderContexts.h"
#include "api/orders/OrderPlex.h"
#include "api/orders/PositionManager.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "platform/Error.h"
#include "providers/tws/OrderSubmissionSrvcProvider.h"
#include "providers/tws/OrderSubmitter.h"
#include "providers/tws/RealtimeDataServiceProvider.h"
#include "providers/tws/tests/BrokerTestSupport.h"
#include "spinterfaces/IExecution.h"
#include "spinterfaces/IOrder.h"
#include "spinterfaces/IOrderPlex.h"
#include "testing/fakes/FakeContractInfoProvider.h"
#include "testing/fakes/FakePositionTicker.h"
#include "testing/fakes/RecordingSubmissionConsumer.h"

namespace brokerlink::test {
namespace {

using testsupport::Fields;

// A hand-driven order: the tests write its public fields directly and the submitter reads them
// through the interface. The broker id is the one value the interface can write back, so a test
// that wants another status or remaining quantity has to set the field itself.
class TestOrder : public korvanesp::IOrder {
public:
    korvanesp::OrderActions Action() const override { return action; }
    bool allOrNone() const override { return false; }
    bool blockOrder() const override { return false; }
    // The submitter stores the id it allots here, and an empty string means the order has not been
    // placed yet. A test may also preset the id to make the order go out again under it.
    void brokerId(const std::string& v) override { broker = v; }
    std::string brokerId() const override { return broker; }
    std::shared_ptr<korvanesp::IContract> Contract() const override { return contract; }
    int32_t displaySize() const override { return 0; }
    double discretionaryAmount() const override { return 0; }
    bool eTradeOnly() const override { return false; }
    bool firmQuoteOnly() const override { return false; }
    platform::Date goodAfterTime() const override { return goodAfter; }
    std::string goodAfterTimeTZ() const override { return "EST"; }
    platform::Date goodTillDate() const override { return 0; }
    std::string goodTillDateTZ() const override { return ""; }
    bool hidden() const override { return false; }
    bool ignoreRegularTradingHours() const override { return false; }
    double limitPrice() const override { return limit; }
    int32_t minimumQuantity() const override { return 0; }
    double NbboPriceCap() const override { return 0; }
    std::string originatorRef() const override { return ""; }
    korvanesp::OrderTypes orderType() const override { return type; }
    korvanesp::OrderOrigins origin() const override { return korvanesp::OriginCustomer; }
    bool overrideConstraints() const override { return false; }
    int32_t quantity() const override { return qty; }
    // Derived from the other two fields so that they cannot disagree: with qty 10 and remaining 4
    // it gives 6.
    int32_t quantityFilled() const override { return qty - remaining; }
    int32_t quantityRemaining() const override { return remaining; }
    bool regularTradingHoursOnly() const override { return false; }
    std::string settlingFirm() const override { return ""; }
    korvanesp::OrderStatuses status() const override { return orderStatus; }
    korvanesp::StopTriggerMethods stopTriggerMethod() const override { return korvanesp::StopTriggerDefault; }
    bool sweepToFill() const override { return false; }
    korvanesp::OrderTifs timeInForce() const override { return korvanesp::TIFDay; }
    std::string korvaneId() const override { return id; }
    double triggerPrice() const override { return trigger; }

    std::string id, broker;
    std::shared_ptr<korvanesp::IContract> contract = esContract();
    korvanesp::OrderActions action = korvanesp::ActionBuy;
    korvanesp::OrderTypes type = korvanesp::OrderTypeLimit;
    korvanesp::OrderStatuses orderStatus = korvanesp::OrderStatusCreated;
    int32_t qty = 1, remaining = 1;
    double limit = 1500.25, trigger = 0;
    platform::Date goodAfter{};
};

// A bracket whose legs are held as TestOrder, so a test can change their fields after submission.
// A leg left null is absent from the bracket. Access by index gives nothing here; the legs are
// reached through their four named accessors.
class TestPlex : public korvanesp::IOrderPlex {
public:
    std::shared_ptr<korvanesp::IOrder> closeoutOrder() const override { return closeout; }
    std::shared_ptr<korvanesp::IOrder> entryOrder() const override { return entry; }
    // This key is what the error text for a missing stop must contain, as in "Order plex P1 has no
    // stop order".
    std::string Key() const override { return "P1"; }
    std::shared_ptr<korvanesp::IOrder> Order(int32_t) const override { return nullptr; }
    int32_t numberOfOrders() const override { return 0; }
    std::shared_ptr<korvanesp::IOrder> stoporder() const override { return stop; }
    std::shared_ptr<korvanesp::IOrder> targetOrder() const override { return target; }
    std::shared_ptr<TestOrder> entry, stop, target, closeout;
};

// The broker id stays empty, so the first submission has to allot one. The other fields keep their
// defaults: a buy of 1 at 1500.25.
std::shared_ptr<TestOrder> order(const std::string& id, korvanesp::OrderTypes type = korvanesp::OrderTypeLimit) {
    auto o = std::make_shared<TestOrder>();
    o->id = id;
    o->type = type;
    return o;
}

// A consumer that applies executions to the test orders as the position manager does.
class Consumer : public testsupport::RecordingSubmissionConsumer {
public:
    // The base class records the call first, then the matching order's remaining quantity goes
    // down. This must happen within the call, because the status expected after a fill depends on
    // what is left: 10 less 6 leaves 4 and the order stays Submitted, while 4 less 4 leaves 0 and
    // it is Filled.
    void executionDetails(const std::shared_ptr<korvanesp::IContractSpecifier>& s,
                          const std::shared_ptr<korvanesp::IExecution>& x) override {
        RecordingSubmissionConsumer::executionDetails(s, x);
        for (auto& o : orders)
            if (o->id == x->orderKorvaneId()) o->remaining -= x->quantity();
    }
    // Orders a test wants reduced by fills must be added here. One that is not added is still
    // recorded when it fills, but keeps its remaining quantity.
    std::vector<std::shared_ptr<TestOrder>> orders;
};

// The fixture for tests that drive a submitter directly with hand-made orders. Members are created
// per test, but nothing is connected until start runs or the test links the provider itself.
class Orders : public EngineFixture {
protected:
    // Brings a submitter to the point where its contract is known and orders can be placed. The
    // server version and the answering handler are set before linking, since the connection and
    // the contract look-ups happen while the workstation settles.
    void start(int32_t serverVersion = 9, int32_t clientId = 5) {
        tws.core.serverVersion = serverVersion;
        // Plays the workstation's part in the contract look-up. A request naming ESM7 gets one
        // contract back, and a request with an empty local symbol gets error 200, so exactly one
        // contract matches. The test on the message id comes first, which keeps shorter messages
        // from being read at field 9.
        tws.core.onMessage = [](testsupport::FakeWorkstation& w, const Fields& m) {
            if (m[0] == "9" && m[9] == "ESM7")
                w.send({"10", "2", "ES", "FUT", "20070615", "0", "", "GLOBEX", "USD", "ESM7", "ES", "ES", "1", "0.25",
                        "50", "LMT,MKT,STP", "GLOBEX", "1"});
            if (m[0] == "9" && m[9].empty()) w.send({"4", "2", "-1", "200", "No security definition"});
        };
        provider->Link(common, 2);
        provider->clientID(clientId);
        submitter = std::dynamic_pointer_cast<OrderSubmitter>(provider->CreateOrderSubmitter(consumer, esContract()));
        tws.settle();
        // Message 9 carries the next valid order id. Although the workstation says 1 here, the
        // tests expect the first order to go out as 8388608, so a lower number does not pull the
        // engine's ids down.
        deliver({{"9", "1", "1"}});
        engine = submitter->engine(platform::libraryKey);
        // Forgets the traffic and consumer calls of the start-up, so that a test counts what it
        // caused itself.
        tws.core.messages.clear();
        tws.core.allMessages.clear();
        consumer->calls.clear();
    }
    // Gives the PLACE_ORDER messages recorded so far, in the order sent. A test that submits
    // several times clears allMessages in between to start the list afresh.
    std::vector<Fields> placed() const { return tws.core.messagesWithId("3"); }
    std::shared_ptr<OrderSubmissionSrvcProvider> provider = createOrderSubmissionSrvcProvider();
    std::shared_ptr<Consumer> consumer = std::make_shared<Consumer>();
    std::shared_ptr<OrderSubmitter> submitter;
    std::shared_ptr<TWSAPI> engine;
};

TEST_F(Orders, GoldenPlaceOrderAtNineAndTwentySixAndTheOtherMessages) {
    start(9);
    auto plex = std::make_shared<TestPlex>();
    plex->entry = order("O1");
    submitter->executeOrderPlex(plex);
    tws.settle();
    ASSERT_EQ(placed().size(), 1u);
    // Every field ends in a NUL, shown here as a dot, so two dots together mean an empty field.
    // Counting from 0, field 2 is the order id, 13 the type, 14 the limit price, 17 the group, 22
    // the transmit flag and 23 the parent id; later tests rely on these positions.
    EXPECT_EQ(testsupport::showNul(testsupport::wireBytes(placed()[0])),
              "3·18·8388608·ES·FUT·200706·0··GLOBEX·USD·ESM7·BUY·1·LMT·1500.25·0·DAY····0··1·0·0·0·0·0·0·0··");
    EXPECT_EQ(engine->orderIdMap().count("5/8388608"), 1u);
    // Nothing moves the fake order's status by itself, so it is set to a working one by hand
    // before the cancellation is asked for.
    plex->entry->orderStatus = korvanesp::OrderStatusSubmitted;
    EXPECT_TRUE(submitter->cancelOrderPlex(plex));
    ExecutionFilter filter;
    filter.clientID = 5;
    engine->RequestExecutions(filter);
    tws.settle();
    EXPECT_EQ(testsupport::showNul(testsupport::wireBytes(tws.core.messagesWithId("4").at(0))), "4·1·8388608·");
    // From server version 9 the request carries the filter: the client id 5, then six empty fields
    // for the criteria left unset.
    EXPECT_EQ(testsupport::showNul(testsupport::wireBytes(tws.core.messagesWithId("7").at(0))), "7·2·5·······");
    EXPECT_TRUE(common->fatal.empty()) << common->fatal[0];
}

TEST_F(Orders, PlaceOrderAtTwentySixAndPricesOfLondonAtTenAndEleven) {
    start(26);
    auto plex = std::make_shared<TestPlex>();
    plex->entry = order("O1");
    // A good-after time is set so that its text form can be checked below. The zone comes from the
    // order itself, giving "20070413 15:51:00 EST" in field 34.
    plex->entry->goodAfter = platform::DateSerial(2007, 4, 13) + platform::TimeSerial(15, 51, 0);
    submitter->executeOrderPlex(plex);
    tws.settle();
    ASSERT_EQ(placed().size(), 1u);
    const std::string wire = testsupport::showNul(testsupport::wireBytes(placed()[0]));
    // The count catches a field dropped or added in the long middle part, which the checks on the
    // start and end of the message would not show.
    EXPECT_EQ(placed()[0].size(), 66u);
    EXPECT_TRUE(wire.starts_with("3·18·8388608·ES·FUT·200706·0···GLOBEX··USD·ESM7·")) << wire;
    EXPECT_TRUE(wire.ends_with("·0···0·0····")) << wire;
    EXPECT_EQ(placed()[0][34], "20070413 15:51:00 EST");
}

// A London contract: before server 11 its prices go in pounds, from 11 in pence as given.
std::shared_ptr<korvanesp::IContract> londonContract() {
    // The contract is built through the library's own interface and then handed out as the
    // provider-side interface of the same object, which is what an order holds.
    auto spec = korvane::createContractSpecifier();
    spec->symbol(platform::libraryKey, "VOD");
    spec->exchange(platform::libraryKey, "lse");
    spec->currencyCode(platform::libraryKey, "GBP");
    spec->sectype(platform::libraryKey, korvane::SecTypeStock);
    auto contract = korvane::createContract();
    contract->specifier(platform::libraryKey, spec);
    contract->TickSize(platform::libraryKey, 0.25);
    return std::dynamic_pointer_cast<korvanesp::IContract>(contract);
}

TEST_F(Orders, LondonPricesInPoundsAtTen) {
    start(10);
    auto plex = std::make_shared<TestPlex>();
    plex->entry = order("O1");
    plex->entry->contract = londonContract();
    // The price is given in pence: 512.5 divided by 100 is the 5.125 expected in field 14. The
    // next test sends the same price to version 11 and expects it unchanged.
    plex->entry->limit = 512.5;
    submitter->executeOrderPlex(plex);
    tws.settle();
    ASSERT_EQ(placed().size(), 1u);
    EXPECT_EQ(placed()[0][8], "LSE"); // the specifier keeps exchanges upper-cased
    EXPECT_EQ(placed()[0][14], "5.125");
}

TEST_F(Orders, LondonPricesAsGivenAtEleven) {
    start(11);
    auto plex = std::make_shared<TestPlex>();
    plex->entry = order("O1");
    plex->entry->contract = londonContract();
    plex->entry->limit = 512.5;
    submitter->executeOrderPlex(plex);
    tws.settle();
    ASSERT_EQ(placed().size(), 1u);
    EXPECT_EQ(placed()[0][14], "512.5");
}

TEST_F(Orders, ExecutionsAskedBelowNineCarryNoFilter) {
    // Version 8 is the last one below the limit. The client id is set in the filter all the same,
    // to show that it is left out of the message and not merely empty.
    start(8);
    ExecutionFilter filter;
    filter.clientID = 5;
    engine->RequestExecutions(filter);
    tws.settle();
    ASSERT_EQ(tws.core.messagesWithId("7").size(), 1u);
    EXPECT_EQ(testsupport::showNul(testsupport::wireBytes(tws.core.messagesWithId("7")[0])), "7·2·");
}

TEST_F(Orders, MapKeysAreTheClientIdASlashAndTheOrderId) {
    // A negative client id shows that the sign is kept in the key. The bracket has no stop, so the
    // target takes the number straight after the entry: 8388608, then 8388609.
    start(9, -1);
    auto plex = std::make_shared<TestPlex>();
    plex->entry = order("E");
    plex->target = order("T");
    submitter->executeOrderPlex(plex);
    tws.settle();
    EXPECT_EQ(plex->entry->broker, "8388608");
    EXPECT_EQ(engine->orderIdMap().count("-1/8388608"), 1u);
    EXPECT_EQ(engine->orderIdMap().count("-1/8388609"), 1u);
}

// Each version of OPEN_ORDER is read to its last field and no further: the message after it decodes.
TEST_F(Orders, OpenOrderOfEveryVersionReadInStep) {
    start(9);
    // Builds the message cumulatively: each version has the fields of the one before plus its own.
    // Version 1 has 21 fields, version 2 has 22, version 3 has 23 and version 4 has 27. To cover a
    // new version, extend the bound and add its fields in wire order.
    for (int32_t v = 1; v <= 10; ++v) {
        Fields m{"5", std::to_string(v), "8388608", "ES", "FUT", "20070615", "0", "", "GLOBEX", "USD"};
        auto add = [&m](std::initializer_list<const char*> fields) {
            for (const char* f : fields)
                m.emplace_back(f);
        };
        // The local symbol sits in the middle of the message, before the action, so it has to be
        // added ahead of the common fields and not at the end with the later additions.
        if (v >= 2) add({"ESM7"});
        add({"BUY", "1", "LMT", "1500.25", "0", "DAY", "", "U1", "O", "0", "ref"});
        if (v >= 3) add({"5"});
        if (v >= 4) add({"77", "0", "1", "0.5"});
        if (v >= 5) add({"20070413 15:51:00"});
        if (v >= 6) add({""});
        if (v >= 7) add({"G", "M", "P", "F"});
        if (v >= 8) add({"20070414 16:00:00"});
        if (v >= 9)
            add({"", "0", "", "0", "", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"});
        if (v >= 10) add({"0", "0"});
        // The number differs for each version, from 9000001 to 9000010, so a value left from the
        // previous round cannot pass. If the decoder read one field too many or too few, the id
        // message behind the order would be misread and the engine would not reach this number.
        const std::string next = std::to_string(9000000 + v);
        deliver({m, {"9", "1", next}});
        EXPECT_EQ(engine->nextOrderId(), 9000000 + v) << "version " << v;
    }
    EXPECT_TRUE(common->fatal.empty()) << common->fatal[0];
    // Open orders reported by the workstation are decoded but not passed to the consumer as
    // statuses or executions.
    EXPECT_TRUE(consumer->take().empty());
}

TEST_F(Orders, AContractWithoutASecurityTypeIsNotKnown) {
    // The start helper is not used because it creates its submitter for the known ES future; this
    // test needs a specifier with the security type left out.
    provider->Link(common, 2);
    provider->clientID(5);
    auto spec = korvane::createContractSpecifier();
    spec->symbol(platform::libraryKey, "ES");
    spec->exchange(platform::libraryKey, "GLOBEX");
    auto contract = korvane::createContract();
    contract->specifier(platform::libraryKey, spec);
    submitter = std::dynamic_pointer_cast<OrderSubmitter>(
        provider->CreateOrderSubmitter(consumer, std::dynamic_pointer_cast<korvanesp::IContract>(contract)));
    tws.settle();
    const auto calls = consumer->take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "event 2404 Contract not known"), calls.end())
        << ::testing::PrintToString(calls);
    // The contract is refused before anything is asked: no look-up request reaches the
    // workstation.
    EXPECT_TRUE(tws.core.messagesWithId("9").empty());
}

TEST_F(Orders, FourBracketShapes) {
    start(9);
    struct Case {
        bool stop, autoStop, target, autoLimit;
        std::vector<std::string> sent; // type, transmit, parent
    };
    // In a bracket every leg but the last goes out with transmit 0, so the workstation holds it
    // until the last leg arrives with 1. An automatic stop or target is not sent, so the flag
    // moves to the last leg that is: the lone entry in the third case, the stop in the fourth.
    const std::vector<Case> cases{
        {false, false, false, false, {"LMT 1 0"}},
        {true, false, true, false, {"LMT 0 0", "STP 0 E", "LMT 1 E"}},
        {true, true, false, false, {"LMT 1 0"}},
        {true, false, true, true, {"LMT 0 0", "STP 1 E"}},
    };
    for (const auto& c : cases) {
        // Without this the messages of the previous case would be counted again in the comparison.
        tws.core.allMessages.clear();
        auto plex = std::make_shared<TestPlex>();
        plex->entry = order("E");
        if (c.stop) plex->stop = order("S", c.autoStop ? korvanesp::OrderTypeAutoStop : korvanesp::OrderTypeStop);
        if (c.target)
            plex->target = order("T", c.autoLimit ? korvanesp::OrderTypeAutoLimit : korvanesp::OrderTypeLimit);
        submitter->executeOrderPlex(plex);
        tws.settle();
        std::vector<std::string> got;
        // Reduces each message to type, transmit flag and parent. Order ids run on from case to
        // case, so a parent equal to this entry's id is written as E to keep the expected texts
        // the same whatever the number; the entry itself has parent 0.
        for (const auto& m : placed())
            got.push_back(m[13] + " " + m[22] + " " + (m[23] == plex->entry->broker ? "E" : m[23]));
        EXPECT_EQ(got, c.sent);
    }
    // An order that has its id is sent again under it, with no new id.
    auto again = order("X");
    again->broker = "8388610";
    auto plex = std::make_shared<TestPlex>();
    plex->entry = again;
    // Read before the submission, because the check afterwards is that the counter has not moved.
    const int32_t next = engine->nextOrderId();
    submitter->executeOrderPlex(plex);
    tws.settle();
    EXPECT_EQ(placed().back()[2], "8388610");
    EXPECT_EQ(engine->nextOrderId(), next);
}

TEST_F(Orders, CancelsAndTheirResults) {
    start(9);
    auto plex = std::make_shared<TestPlex>();
    plex->entry = order("E");
    plex->stop = order("S", korvanesp::OrderTypeStop);
    plex->target = order("T");
    submitter->executeOrderPlex(plex);
    tws.settle();
    tws.core.allMessages.clear();
    // The first of three rounds. With the entry still working, cancelling it is enough and one
    // message goes out, for 8388608. In the second round the entry is filled, so the stop and the
    // target are cancelled each on its own. In the third nothing is left to cancel: the call
    // returns false and sends nothing.
    plex->entry->orderStatus = korvanesp::OrderStatusSubmitted;
    plex->stop->orderStatus = korvanesp::OrderStatusPreSubmitted;
    plex->target->orderStatus = korvanesp::OrderStatusPreSubmitted;
    EXPECT_TRUE(submitter->cancelOrderPlex(plex));
    plex->entry->orderStatus = korvanesp::OrderStatusFilled;
    plex->stop->orderStatus = korvanesp::OrderStatusSubmitted;
    plex->target->orderStatus = korvanesp::OrderStatusSubmitted;
    EXPECT_TRUE(submitter->cancelOrderPlex(plex));
    plex->stop->orderStatus = korvanesp::OrderStatusCancelled;
    plex->target->orderStatus = korvanesp::OrderStatusFilled;
    EXPECT_FALSE(submitter->cancelOrderPlex(plex));
    tws.settle();
    std::vector<std::string> ids;
    for (const auto& m : tws.core.messagesWithId("4"))
        ids.push_back(m[2]);
    // Three messages from three calls: one for the entry, two for its children, none from the last
    // call.
    EXPECT_EQ(ids, (std::vector<std::string>{"8388608", "8388609", "8388610"}));

    // A filled target cannot be cancelled: the submitter ends.
    submitter->cancelTargetOrder(plex);
    ASSERT_EQ(common->fatal.size(), 1u);
    EXPECT_EQ(common->fatal[0], "-2147220477 BrokerlinkSP.OrderSubmitter::IOrderSubmitter_cancelTargetOrder Target "
                                "order state invalid for cancellation 2");
    EXPECT_TRUE(provider->submitters(platform::libraryKey).empty());
}

TEST_F(Orders, NoStopToCancelEndsTheSubmitterWithThePlexKey) {
    start(9);
    auto plex = std::make_shared<TestPlex>();
    plex->entry = order("E");
    // The bracket was never submitted and has no stop, so the missing leg is what is reported,
    // together with the key of the bracket.
    submitter->cancelStopOrder(plex);
    ASSERT_EQ(common->fatal.size(), 1u);
    EXPECT_NE(common->fatal[0].find("Order plex P1 has no stop order"), std::string::npos) << common->fatal[0];
}

TEST_F(Orders, ResubmittedStopGetsANewIdAndOneGroupWithTheTarget) {
    start(9);
    auto plex = std::make_shared<TestPlex>();
    plex->entry = order("E");
    plex->stop = order("S", korvanesp::OrderTypeStop);
    plex->target = order("T");
    submitter->executeOrderPlex(plex);
    tws.settle();
    tws.core.allMessages.clear();
    // The first submission used 8388608 to 8388610 for entry, stop and target. The stop now takes
    // 8388611, and the target is sent again under its old id so that both can carry the same
    // group.
    submitter->resubmitStopOrder(plex);
    tws.settle();
    ASSERT_EQ(placed().size(), 2u);
    EXPECT_EQ(placed()[0][2], "8388611");
    EXPECT_EQ(placed()[1][2], "8388610");
    // The group name itself is not fixed by the test; it must be present and the same on both
    // legs. Neither has a parent any more, and the stop is held with transmit 0 until the target
    // releases both with 1.
    EXPECT_FALSE(placed()[0][17].empty());
    EXPECT_EQ(placed()[0][17], placed()[1][17]);
    EXPECT_EQ(placed()[0][23], "0");
    EXPECT_EQ(placed()[1][23], "0");
    EXPECT_EQ(placed()[0][22], "0");
    EXPECT_EQ(placed()[1][22], "1");
}

TEST_F(Orders, StatusesExecutionsRejectionsAndCancellations) {
    start(9);
    auto plex = std::make_shared<TestPlex>();
    plex->entry = order("E");
    // Ten contracts instead of one allow a partial fill to be told from a complete one.
    plex->entry->qty = plex->entry->remaining = 10;
    consumer->orders.push_back(plex->entry);
    submitter->executeOrderPlex(plex);
    tws.settle();
    // Version 4 carries no client id: the order is this engine's own (client 5).
    deliver({{"3", "4", "8388608", "Submitted", "0", "10", "0", "77", "0", "0"}});
    EXPECT_EQ(consumer->take(), std::vector<std::string>{"E Submitted"});
    // Makes a version 4 execution report for the entry order, placed by client 5. The execution
    // id, quantity and side vary; the order id is fixed, so it fits the first order placed after
    // start.
    auto execution = [](const std::string& id, const std::string& qty, const std::string& side) {
        return Fields{"11",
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
                      id,
                      "20070413  15:51:00",
                      "U1",
                      "GLOBEX",
                      side,
                      qty,
                      "1500.25",
                      "77",
                      "5",
                      "0"};
    };
    // 6 of 10 leaves 4: not yet filled. The golden execution is split at every byte.
    const std::string bytes = testsupport::wireBytes(execution("E1", "6", "BUY"));
    // Handling events after each byte makes the decoder see every possible incomplete message. It
    // has to wait for the rest each time and still report the fill once.
    for (char ch : bytes) {
        tws.peer().send(std::string(1, ch));
        loop.doEvents();
    }
    EXPECT_EQ(consumer->take(), (std::vector<std::string>{"fill E 6 @ 1500.25", "E Submitted"}));
    EXPECT_EQ(consumer->executions[0]->time(), platform::DateSerial(2007, 4, 13) + platform::TimeSerial(15, 51, 0));
    EXPECT_EQ(consumer->executions[0]->action(), korvanesp::ActionBuy);
    // The second fill says SELL although the order is a buy, which shows that the action of an
    // execution is taken from the report and not from the order.
    deliver({execution("E2", "4", "SELL")});
    EXPECT_EQ(consumer->take(), (std::vector<std::string>{"fill E 4 @ 1500.25", "E Filled"}));
    EXPECT_EQ(consumer->executions[1]->action(), korvanesp::ActionSell);
    // The golden status; the entry stays, so a later status or a repeated execution still arrives.
    deliver({{"3", "5", "8388608", "Filled", "1", "0", "1500.25", "77", "0", "1500.25", "5"},
             {"3", "5", "8388608", "Filled", "1", "0", "1500.25", "77", "0", "1500.25", "5"}});
    EXPECT_EQ(consumer->take(), (std::vector<std::string>{"E Filled", "E Filled"}));
    // Another client's status passes nothing on.
    deliver({{"3", "5", "8388608", "Filled", "1", "0", "1500.25", "77", "0", "1500.25", "6"}});
    // The last field is the client id. The order number is the same, but 6 is not this engine's
    // client, and orders are looked up by client id and number together.
    EXPECT_TRUE(consumer->take().empty());

    auto second = std::make_shared<TestPlex>();
    second->entry = order("F");
    submitter->executeOrderPlex(second);
    tws.settle();
    // This bracket's entry is the second order placed, hence 8388609. Error 201 yields both a
    // status for the order and an event with the workstation's text.
    deliver({{"4", "2", "8388609", "201", "Order rejected - reason: no margin"}});
    EXPECT_EQ(consumer->take(),
              (std::vector<std::string>{"F Rejected", "event 2405 Order rejected - reason: no margin"}));
    // Error 202 gives a status and no event, and a repeated one is passed on again. The check that
    // follows shows that errors about an order leave the connection up.
    deliver({{"4", "2", "8388609", "202", "Order Canceled"}, {"4", "2", "8388609", "202", "Order Canceled"}});
    EXPECT_EQ(consumer->take(), (std::vector<std::string>{"F Cancelled", "F Cancelled"}));
    EXPECT_EQ(engine->connectionState(), ConnConnected);
}

TEST_F(Orders, ReadinessContractAnswersAndNotConnected) {
    // While connecting: the order is refused as the fatal "Not connected" and keeps its empty id.
    provider->Link(common, 2);
    provider->clientID(5);
    submitter = std::dynamic_pointer_cast<OrderSubmitter>(provider->CreateOrderSubmitter(consumer, esContract()));
    auto plex = std::make_shared<TestPlex>();
    plex->entry = order("E");
    // The submission comes before the workstation has settled, while the connection is still being
    // made.
    submitter->executeOrderPlex(plex);
    ASSERT_EQ(common->fatal.size(), 1u);
    EXPECT_EQ(common->fatal[0], "-2147220477 BrokerlinkSP.TWSAPI::placeOrder Not connected -1");
    EXPECT_TRUE(plex->entry->broker.empty());
    tws.settle();
    // Two contracts: not uniquely specified.
    const Fields twice{"10",   "2",  "ES", "FUT", "20070615", "0",  "",    "GLOBEX", "USD",
                       "ESM7", "ES", "ES", "1",   "0.25",     "50", "LMT", "GLOBEX", "1"};
    // Two matching contracts make the look-up ambiguous. The event is expected as the last call,
    // and afterwards asking for the permitted order types throws, since there is no single
    // contract to answer from.
    deliver({twice, twice, {"4", "2", "-1", "200", "No security definition"}});
    auto calls = consumer->take();
    EXPECT_EQ(calls.back(), "event 2406 Contract is not uniquely specified");
    EXPECT_THROW((void)submitter->permittedOrderTypes(), platform::Error);
}

TEST_F(Orders, ReadyOnceTheContractIsKnownAndTheProviderDefaults) {
    start(9);
    // Three flags added together, 37 in all, for the three type names LMT, MKT and STP in the
    // workstation's contract answer.
    EXPECT_EQ(submitter->permittedOrderTypes(), 1 + 4 + 32);
    EXPECT_EQ(submitter->permittedStopTriggerMethods(), 15);
    // A second submitter on a provider that is already connected. The calls made by the first were
    // cleared in start, so the connection event and "ready" below belong to this one.
    auto second = std::dynamic_pointer_cast<OrderSubmitter>(provider->CreateOrderSubmitter(consumer, esContract()));
    tws.settle();
    EXPECT_EQ(consumer->take(),
              (std::vector<std::string>{"event 2409 Connected to server=127.0.0.1; port=7496; client Id=5", "ready"}));
    EXPECT_EQ(provider->Name(), "IB TWS Order Submission Service Provider");
    // Finishing twice must be harmless: the second call changes nothing, and the first submitter
    // is the one left in the list.
    second->finish();
    second->finish();
    EXPECT_EQ(provider->submitters(platform::libraryKey).size(), 1u);
}

// The real position manager behind the broker's submitter: a fill made while the link was down is learnt
// from the executions asked for on reconnecting, and one already booked is not booked again.
class ReconnectWithOrders : public EngineFixture {
protected:
    // Gives the fake ticker a complete ES contract before the position manager is bound to it. The
    // multiplier of 50 enters into the profit checked later, and the last price of 1500 lies
    // between the stop at 1495 and the target at 1510.
    ReconnectWithOrders() {
        auto spec = korvane::createContractSpecifier();
        spec->symbol(platform::libraryKey, "ES");
        spec->localSymbol(platform::libraryKey, "ESM7");
        spec->exchange(platform::libraryKey, "GLOBEX");
        spec->currencyCode(platform::libraryKey, "USD");
        spec->expiry(platform::libraryKey, "20070615");
        spec->sectype(platform::libraryKey, korvane::SecTypeFuture);
        auto contract = korvane::createContract();
        contract->specifier(platform::libraryKey, spec);
        contract->TickSize(platform::libraryKey, 0.25);
        contract->multiplier(platform::libraryKey, 50);
        ticker->base->contract = contract;
        ticker->base->last = 1500;
    }
    // Runs while the ticker, the provider and the engine fixture still exist, since a derived
    // destructor's body comes before its members and its base are destroyed.
    ~ReconnectWithOrders() override { pm->finish(platform::libraryKey); }

    // Static, so that a workstation handler can call it without capturing the fixture. The
    // quantity is fixed at 1; the execution id is what tells a replayed fill from a new one.
    static Fields execution(const std::string& orderId, const std::string& execId, const std::string& side,
                            const std::string& price) {
        return {"11",
                "4",
                orderId,
                "ES",
                "FUT",
                "20070615",
                "0",
                "",
                "GLOBEX",
                "USD",
                "ESM7",
                execId,
                "20070413  15:51:00",
                "U1",
                "GLOBEX",
                side,
                "1",
                price,
                "77",
                "5",
                "0"};
    }

    std::shared_ptr<testsupport::FakePositionTicker> ticker = std::make_shared<testsupport::FakePositionTicker>();
    std::shared_ptr<korvane::PositionManager> pm = korvane::createPositionManager();
    std::shared_ptr<OrderSubmissionSrvcProvider> provider = createOrderSubmissionSrvcProvider();
};

TEST_F(ReconnectWithOrders, FillsReplayedAfterAReconnectionAreBookedOnce) {
    tws.core.serverVersion = 9;
    bool reconnected = false;
    // The flag is captured by reference and is still false during the first connection, so an
    // executions request made then is not answered with fills. Setting it later turns the replay
    // on.
    tws.core.onMessage = [&reconnected](testsupport::FakeWorkstation& w, const Fields& m) {
        if (m[0] == "9" && m[9] == "ESM7")
            w.send({"10", "2", "ES", "FUT", "20070615", "0", "", "GLOBEX", "USD", "ESM7", "ES", "ES", "1", "0.25", "50",
                    "LMT,MKT,STP,DAY,GTC", "GLOBEX", "1"});
        if (m[0] == "9" && m[9].empty()) w.send({"4", "2", "-1", "200", "No security definition"});
        if (m[0] == "7" && reconnected) {
            // Both of the day's executions; the target's happened while the link was down.
            w.send(execution("8388608", "E1", "BUY", "1500.25"));
            // This fill is new to the position manager, while E1 before it has been booked
            // already. Order status and cancellation follow the executions, so the stop ends up
            // Cancelled and the target Filled.
            w.send(execution("8388610", "T1", "SELL", "1510"));
            w.send({"3", "5", "8388610", "Filled", "1", "0", "1510", "79", "8388608", "1510", "5"});
            w.send({"4", "2", "8388609", "202", "Order Canceled"});
        }
    };
    provider->Link(common, 2);
    provider->clientID(5);
    provider->connectionRetryIntervalSecs(1);
    pm->OrderContexts()->add("$default");
    pm->Ticker(platform::libraryKey, ticker);
    // The position manager is itself the submission consumer, so statuses and fills go straight to
    // it. It also needs the submitter bound to it in return, to be able to place orders.
    auto submitter = provider->CreateOrderSubmitter(pm, esContract());
    pm->OrderSubmitter(platform::libraryKey, submitter);
    tws.settle();
    deliver({{"9", "1", "1"}});

    int32_t quantity = 1;
    // A complete bracket: buy at a limit of 1500.25, stop at 1495, target limit at 1510. Three
    // messages must result, numbered from 8388608 in the order entry, stop, target.
    auto plex = pm->OrderContexts()
                    ->item(platform::Variant("$default"))
                    ->Buy(quantity, korvane::EntryOrderTypeLimit, 1500.25, 0, 0, korvane::StopOrderTypeStop, 1495, 0, 0,
                          korvane::TargetOrderTypeLimit, 1510, 0, 0);
    ASSERT_TRUE(plex) << ::testing::PrintToString(ticker->texts(korvane::VTOrder));
    tws.settle();
    ASSERT_EQ(tws.core.messagesWithId("3").size(), 3u);
    EXPECT_EQ(plex->entryOrder()->brokerId(), "8388608");
    EXPECT_EQ(plex->stoporder()->brokerId(), "8388609");
    EXPECT_EQ(plex->targetOrder()->brokerId(), "8388610");

    deliver({execution("8388608", "E1", "BUY", "1500.25"),
             {"3", "5", "8388608", "Filled", "1", "0", "1500.25", "77", "0", "1500.25", "5"}});
    EXPECT_EQ(pm->positionSize(), 1);
    EXPECT_EQ(ticker->executions->Count(), 1);

    // The link goes; the workstation fills the target meanwhile and, asked on the way back, replays both.
    reconnected = true;
    // Settling after the drop lets the client notice the loss. Advancing the clock by 1000 ms then
    // reaches the retry interval of one second set above, and the second settling completes the
    // new connection and the replay.
    tws.drop();
    tws.settle();
    loop.advance(1000);
    tws.settle();
    EXPECT_EQ(tws.core.connections, 2);
    // Three orders had been sent before the drop, so a size of three means the list holds the new
    // connection's messages. The third is the executions request, filtered to client 5.
    ASSERT_EQ(tws.core.messages.size(), 3u) << ::testing::PrintToString(tws.core.messages);
    EXPECT_EQ(testsupport::showNul(testsupport::wireBytes(tws.core.messages[2])), "7·2·5·······");
    tws.settle();

    // Two and not three: E1 came twice but counts once. The position goes from 1 to 0 through the
    // sale, and the profit is 9.75 points times 50, which is 487.5.
    EXPECT_EQ(ticker->executions->Count(), 2);
    EXPECT_EQ(pm->positionSize(), 0);
    EXPECT_EQ(plex->entryOrder()->quantityFilled(), 1);
    EXPECT_EQ(plex->targetOrder()->quantityFilled(), 1);
    EXPECT_EQ(plex->targetOrder()->status(), korvane::OrderStatusFilled);
    EXPECT_EQ(plex->stoporder()->status(), korvane::OrderStatusCancelled);
    EXPECT_DOUBLE_EQ(pm->profit().toDouble(), (1510 - 1500.25) * 50);
    EXPECT_TRUE(common->fatal.empty()) << common->fatal[0];
}

// The workstation's execution report, as the fixture above writes it.
struct ExecutionReport : ReconnectWithOrders {
    using ReconnectWithOrders::execution;
};

// A ticker of the trading library with live orders over the fake workstation. A lost link stops the
// ticker; its order side, which still has working orders or a position, stays bound to its submitter, so
// that what the workstation replays after the reconnection is booked, and booked once.
class RealTickerAcrossAReconnection : public EngineFixture {
protected:
    // Finds the ES June 2007 future for any look-up.
    class EsContracts : public testsupport::FakeContractInfoProvider {
    public:
        EsContracts() : FakeContractInfoProvider("contracts", {"ESM7"}) {}
        // Whatever the list asks for, it gets one contract built through the consumer's factories,
        // and completion is reported before this call returns.
        void RequestContractDetails(const std::shared_ptr<korvanesp::IContracts>& list) override {
            auto contract = consumer()->NewContract();
            auto spec = consumer()->NewContractSpecifier();
            spec->LocalSymbol("ESM7");
            spec->Symbol("ES");
            spec->SecType(korvanesp::SecTypeFuture);
            spec->Expiry("20070615");
            spec->Exchange("GLOBEX");
            spec->CurrencyCode("USD");
            contract->Specifier(spec);
            contract->MinimumTick(0.25);
            contract->Multiplier(50);
            list->AddContract(contract);
            contractConsumer->LoadComplete(handle, list);
        }
    };

    // The handler answers contract look-ups for the whole test and passes an executions request on
    // to replay if a test has set one. An empty replay leaves the request unanswered, hence the
    // check before the call.
    RealTickerAcrossAReconnection() {
        tws.core.onMessage = [this](testsupport::FakeWorkstation& w, const Fields& m) {
            if (m[0] == "9" && m[9] == "ESM7")
                w.send({"10", "2", "ES", "FUT", "20070615", "0", "", "GLOBEX", "USD", "ESM7", "ES", "ES", "1", "0.25",
                        "50", "LMT,MKT,STP,DAY,GTC", "GLOBEX", "1"});
            if (m[0] == "9" && m[9].empty()) w.send({"4", "2", "-1", "200", "No security definition"});
            if (m[0] == "7" && replay) replay(w);
        };
        for (const auto& p : std::initializer_list<std::shared_ptr<korvanesp::ICommonServiceProvider>>{
                 std::make_shared<EsContracts>(), realtime, orders})
            root->ServiceProviders()->add(p);
        // Both providers use the same client id. The reconnection check expects two connections in
        // total after one drop, so the market data and order sides share one link instead of
        // opening one each.
        realtime->clientID(5);
        realtime->connectionRetryIntervalSecs(1);
        orders->clientID(5);
        orders->connectionRetryIntervalSecs(1);
    }
    // Tickers are stopped first, skipping those never started or already stopped by the lost link.
    // The providers are removed after that, and a last settling lets pending events run before the
    // members go.
    ~RealTickerAcrossAReconnection() override {
        // The client lets go of everything; LeakSanitizer sees whether anything was left in a cycle.
        for (const auto& t : {ticker, second})
            if (t && t->State() != korvane::TickerStateStopped) t->StopTicker();
        if (terminateProviders) root->ServiceProviders()->RemoveAll();
        tws.settle();
    }

    // Returns after the contract look-up and connection have had time to run. The state is not
    // checked here, so callers assert that the ticker is running.
    std::shared_ptr<korvane::Ticker> startTicker() {
        auto t = root->Tickers()->add(true);
        t->StartTicker(root->newContractSpecifier("ESM7", "ES", "GLOBEX", korvanesp::SecTypeFuture, "USD"));
        tws.settle();
        return t;
    }
    // A bracket bought at 1500.25, its entry filled, and then the link goes: the ticker stops.
    void filledEntryThenLinkLost() {
        ticker = startTicker();
        ASSERT_EQ(ticker->State(), korvane::TickerStateRunning);
        deliver({{"9", "1", "1"}});
        // Kept apart from the ticker, because the tests go on examining this order side after its
        // ticker has stopped and a new one may have started.
        pm = ticker->PositionManager();
        int32_t quantity = 1;
        plex = ticker->defaultOrderContext()->Buy(quantity, korvane::EntryOrderTypeLimit, 1500.25, 0, 0,
                                                  korvane::StopOrderTypeStop, 1495, 0, 0, korvane::TargetOrderTypeLimit,
                                                  1510, 0, 0);
        ASSERT_TRUE(plex);
        tws.settle();
        ASSERT_EQ(tws.core.messagesWithId("3").size(), 3u);
        ASSERT_EQ(plex->targetOrder()->brokerId(), "8388610");
        deliver({ExecutionReport::execution("8388608", "E1", "BUY", "1500.25"),
                 {"3", "5", "8388608", "Filled", "1", "0", "1500.25", "77", "0", "1500.25", "5"}});
        ASSERT_EQ(pm->positionSize(), 1);
        tws.drop();
        tws.settle();
        // Ten milliseconds are enough for the ticker to stop but well short of the one-second
        // retry, so the test sees it stopped before any reconnection.
        loop.advance(10);
        tws.settle();
        ASSERT_EQ(ticker->State(), korvane::TickerStateStopped);
    }
    // Advances by a full retry interval. The count of two is the first connection plus this one; a
    // second drop in the same test would not fit this check.
    void reconnect() {
        loop.advance(1000);
        tws.settle();
        ASSERT_EQ(tws.core.connections, 2);
    }

    std::shared_ptr<korvane::KorvaneAPI> root = korvane::createKorvaneAPI();
    std::shared_ptr<RealtimeDataServiceProvider> realtime = createRealtimeDataServiceProvider();
    std::shared_ptr<OrderSubmissionSrvcProvider> orders = createOrderSubmissionSrvcProvider();
    std::function<void(testsupport::FakeWorkstation&)> replay;
    // Cleared by the test that wants the root released with its providers still in place; the
    // destructor then skips removing them.
    bool terminateProviders = true;
    std::shared_ptr<korvane::Ticker> ticker, second;
    std::shared_ptr<korvane::PositionManager> pm;
    std::shared_ptr<korvane::OrderPlex> plex;
};

TEST_F(RealTickerAcrossAReconnection, TheTargetFilledWhileTheLinkWasDownIsBookedOnce) {
    // Set before the link is lost, so that it is in place when the reconnection asks for
    // executions. E1 repeats the booked entry fill, and T1 is the sale of the target that happened
    // meanwhile.
    replay = [](testsupport::FakeWorkstation& w) {
        w.send(ExecutionReport::execution("8388608", "E1", "BUY", "1500.25"));
        w.send(ExecutionReport::execution("8388610", "T1", "SELL", "1510"));
        w.send({"3", "5", "8388610", "Filled", "1", "0", "1510", "79", "8388608", "1510", "5"});
        w.send({"4", "2", "8388609", "202", "Order Canceled"});
    };
    filledEntryThenLinkLost();
    reconnect();
    EXPECT_EQ(pm->positionSize(), 0);
    EXPECT_DOUBLE_EQ(pm->profit().toDouble(), (1510 - 1500.25) * 50);
    EXPECT_EQ(ticker->Executions()->Count(), 2);
    EXPECT_EQ(plex->entryOrder()->quantityFilled(), 1);
    EXPECT_EQ(plex->targetOrder()->quantityFilled(), 1);
    EXPECT_EQ(plex->targetOrder()->status(), korvane::OrderStatusFilled);
    EXPECT_EQ(plex->stoporder()->status(), korvane::OrderStatusCancelled);
    // Flat and with nothing working, the order side lets go of its submitter; a replay again books nothing.
    EXPECT_TRUE(orders->submitters(platform::libraryKey).empty());
    // A second loss and retry, with replay still set. With the submitter gone, profit and
    // execution count must stay as they were.
    tws.drop();
    tws.settle();
    loop.advance(1000);
    tws.settle();
    EXPECT_DOUBLE_EQ(pm->profit().toDouble(), (1510 - 1500.25) * 50);
    EXPECT_EQ(ticker->Executions()->Count(), 2);
}

// A ticker started again for the contract has an order side of its own: the replayed fills of the
// stopped ticker's orders are booked by the side that placed them, and not by the new one. The client
// then lets go of everything while the stopped side still has a working stop and target.
TEST_F(RealTickerAcrossAReconnection, ANewTickerDoesNotTakeTheStoppedOnesFills) {
    // Replays the entry fill alone, so the old side stays long 1 with its stop and target still
    // working. If the new side took the fill, its own position and execution count would no longer
    // be 0.
    replay = [](testsupport::FakeWorkstation& w) {
        w.send(ExecutionReport::execution("8388608", "E1", "BUY", "1500.25"));
    };
    filledEntryThenLinkLost();
    reconnect();
    second = startTicker();
    ASSERT_EQ(second->State(), korvane::TickerStateRunning);
    EXPECT_EQ(second->PositionManager()->positionSize(), 0);
    EXPECT_EQ(second->Executions()->Count(), 0);
    EXPECT_EQ(pm->positionSize(), 1);
    EXPECT_EQ(ticker->Executions()->Count(), 1);
    // The stop and the target still work at the broker: the stopped side keeps them and its submitter.
    EXPECT_TRUE(pm->kept(platform::libraryKey));
    // One submitter belongs to the stopped ticker's order side and one to the new ticker.
    EXPECT_EQ(orders->submitters(platform::libraryKey).size(), 2u);
    EXPECT_EQ(plex->targetOrder()->quantityFilled(), 0);
}

// The client lets the root go without terminating its providers while the stopped side still has orders
// working: the side finishes with its provider, and nothing is left in a cycle.
TEST_F(RealTickerAcrossAReconnection, LettingTheRootGoFinishesTheStoppedSide) {
    filledEntryThenLinkLost();
    EXPECT_TRUE(pm->kept(platform::libraryKey));
    // The body ends here without reconnecting, so the real check is the teardown: with the flag
    // cleared, the root goes while its providers are still registered, and a leftover cycle would
    // show up as a leak.
    terminateProviders = false;
}

} // namespace
} // namespace brokerlink::test
