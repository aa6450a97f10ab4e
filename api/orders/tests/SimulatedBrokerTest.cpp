/*
 * Exercises the simulated broker from provider registration through to booked profit. Most tests
 * build a plex of orders, hand it to a submitter, then push bid, ask and trade prices into that
 * same submitter. Its market moves the orders along on those ticks, and a recording consumer keeps
 * the resulting reports as text lines. Expected lines therefore depend on the exact order in which
 * orders are created, placed and ticked. The last test replaces the recorder with a real position
 * manager and checks position and profit as well.
 */
#include "api/contracts/Contract.h"
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/orders/AdvancedOrderSimulator.h"
#include "api/orders/OrderPlex.h"
#include "api/orders/OrderSimulatorSP.h"
#include "api/orders/PositionManager.h"
#include "api/orders/SimulatedOrderSubmitter.h"
#include "api/orders/SimulatorOrder.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IOrderPlex.h"
#include "testing/ErrorAssertions.h"
#include "testing/ThreadState.h"
#include "testing/fakes/FakeOrderContext.h"
#include "testing/fakes/FakeOrderTicker.h"
#include "testing/fakes/FakePositionTicker.h"
#include "testing/fakes/RecordingSubmissionConsumer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace korvane;
using testsupport::expectError;
using Lines = std::vector<std::string>;

// The provider's view of a plex, holding whichever orders a test gives it.
class PlexView : public korvanesp::IOrderPlex {
public:
    // Any of these may be empty. An empty pointer means the plex has no such order, which is how
    // the tests express an entry without stop or target, or no entry at all.
    std::shared_ptr<korvane::Order> entry, stop, target, closeout;

    std::shared_ptr<korvanesp::IOrder> closeoutOrder() const override { return view(closeout); }
    std::shared_ptr<korvanesp::IOrder> entryOrder() const override { return view(entry); }
    std::string Key() const override { return "P1"; }
    // The index counts from 1 and runs over the orders present only, so with no stop the target is
    // number 2. An index outside the range, 0 included, makes at() throw.
    std::shared_ptr<korvanesp::IOrder> Order(int32_t index) const override { return present().at(size_t(index - 1)); }
    int32_t numberOfOrders() const override { return static_cast<int32_t>(present().size()); }
    std::shared_ptr<korvanesp::IOrder> stoporder() const override { return view(stop); }
    std::shared_ptr<korvanesp::IOrder> targetOrder() const override { return view(target); }

private:
    // An empty pointer casts to an empty pointer, so the accessors answer null for an order that
    // is not there.
    static std::shared_ptr<korvanesp::IOrder> view(const std::shared_ptr<korvane::Order>& o) {
        return std::dynamic_pointer_cast<korvanesp::IOrder>(o);
    }
    std::vector<std::shared_ptr<korvanesp::IOrder>> present() const {
        std::vector<std::shared_ptr<korvanesp::IOrder>> list;
        // This sequence fixes the numbering seen through Order(): entry, stop, target, close-out,
        // with gaps closed up.
        for (const auto& o : {entry, stop, target, closeout})
            if (o) list.push_back(view(o));
        return list;
    }
};

// Fixture with one provider, one fake ticker and one submitter on its own market. The position
// manager is absent, so reports reach only the recorder, and an order's own status stays as it is
// unless a test sets it.
class SimulatedBrokerTest : public testsupport::ThreadStateTest {
protected:
    // Creating the submitter already records a "requestTickData" line, so tests that compare
    // reports first empty the recorder with take().
    void SetUp() override {
        ticker->contract = testsupport::makeOrderContract(0.25, 50);
        context->ticker = ticker;
        root->ServiceProviders()->add(provider);
        // The cast reaches the concrete class, since the tests call its tick methods, clockRate,
        // marketIndex and finish directly.
        submitter = std::dynamic_pointer_cast<SimulatedOrderSubmitter>(provider->CreateOrderSubmitter(
            consumer, std::dynamic_pointer_cast<korvanesp::IContract>(ticker->contract)));
        // A fatal failure here skips the test body but still runs TearDown, which is one reason
        // TearDown checks the pointer.
        ASSERT_TRUE(submitter);
    }
    // The pointer is also empty when a test has finished the submitter itself and reset it, which
    // keeps finish from being called a second time.
    void TearDown() override {
        if (submitter) submitter->finish();
    }

    // Each order is for a quantity of 1. The limit comes before the trigger, so a plain stop has
    // to pass 0 for its limit.
    std::shared_ptr<korvane::Order> order(OrderActions action, OrderTypes type, double limit = 0, double trigger = 0) {
        return testsupport::makeOrder(*context, action, type, 1, limit, trigger);
    }
    // Entry buy at market, stop sell at 99, target sell limit at 101.
    std::shared_ptr<PlexView> bracket(OrderTypes stopType = OrderTypeStop, OrderTypes targetType = OrderTypeLimit) {
        // The order of creation matters: the context numbers orders as they are made, so the first
        // bracket of a test is O1 entry, O2 stop, O3 target and the next is O4 to O6. Expected
        // lines rely on this. Broker ids are counted separately, as orders reach the exchange.
        auto plex = std::make_shared<PlexView>();
        plex->entry = order(ActionBuy, OrderTypeMarket);
        plex->stop = order(ActionSell, stopType, 0, 99);
        plex->target = order(ActionSell, targetType, 101);
        return plex;
    }
    // The market reports ready only once it has seen both a bid and an ask, so this pair opens it.
    // A market buy then fills at the ask and a market sell at the bid.
    void quotes(double bidPrice, double askPrice) {
        submitter->Bid(now, bidPrice, 1);
        submitter->Ask(now, askPrice, 1);
    }
    // The exchange belongs to the provider rather than the submitter, so it is reached through the
    // provider with the library key.
    AdvancedOrderSimulator& exchange() { return *provider->simulator(platform::libraryKey); }
    // Looks the order up by its own id, not its broker id. The result is dereferenced unchecked,
    // so use it only for an order that has already been placed; an automatic stop or target does
    // not qualify until it is sent.
    const SimulatorOrder& held(const std::shared_ptr<korvane::Order>& o) { return *exchange().getOrder(o->id()); }

    std::shared_ptr<KorvaneAPI> root = createKorvaneAPI();
    std::shared_ptr<OrderSimulatorSP> provider = createOrderSimulatorSP();
    std::shared_ptr<testsupport::FakeOrderTicker> ticker = std::make_shared<testsupport::FakeOrderTicker>();
    std::shared_ptr<testsupport::FakeOrderContext> context = std::make_shared<testsupport::FakeOrderContext>();
    std::shared_ptr<testsupport::RecordingSubmissionConsumer> consumer =
        std::make_shared<testsupport::RecordingSubmissionConsumer>();
    std::shared_ptr<SimulatedOrderSubmitter> submitter;
    // The fixture's ticks all carry this one time. Progress in these tests comes from the number
    // and prices of ticks, or from the loop, not from timestamps.
    platform::Date now = 46023.4;
};

TEST_F(SimulatedBrokerTest, TheProviderRegistersAsTheSimulatedRoleUnderItsName) {
    EXPECT_EQ(root->ServiceProviders()->providerName(platform::libraryKey, 0), "Korvane Default Order Simulator");
    EXPECT_EQ(provider->handle(platform::libraryKey), 0);
    // The registry asks this provider and adds no other.
    auto another =
        root->ServiceProviders()->CreateSimulatedOrderSubmitter(platform::libraryKey, consumer, ticker->contract);
    EXPECT_EQ(root->ServiceProviders()->providerName(platform::libraryKey, 1), "");
    // TearDown finishes only the fixture's submitter, so this extra one has to be finished here.
    another->finish();
    const auto details = provider->Details();
    EXPECT_EQ(details.productName, "Korvane");
    // Renaming does not release the name the provider was registered under: the twin below comes
    // with the default name and still clashes, although this provider now answers "Paper".
    provider->name("Paper");
    EXPECT_EQ(provider->Name(), "Paper");
    // A second one under the same name is refused by the registry.
    auto twin = createOrderSimulatorSP();
    expectError([&] { root->ServiceProviders()->add(twin); }, platform::errors::InvalidArgument, {},
                "A Service Provider with this name has already been added");
}

TEST_F(SimulatedBrokerTest, TheSubmitterPermitsWhatTheExchangeTakes) {
    // The four values are compared whole, so permitting or dropping any single kind shows up here.
    EXPECT_EQ(submitter->permittedOrderTypes(), 101);
    EXPECT_EQ(submitter->permittedOrderTifs(), 1);
    EXPECT_EQ(submitter->permittedStopTriggerMethods(), 4);
    EXPECT_EQ(submitter->permittedOrderAttributes(), 132120580);
}

TEST_F(SimulatedBrokerTest, TheSubmitterSubscribesAtOnceAndItsTicksMakeTheMarketReady) {
    // The request was made during SetUp, before any order or tick. take() returns the recorded
    // lines and empties the recorder, so each later check sees only what is new.
    EXPECT_EQ(consumer->take(), (Lines{"requestTickData"}));
    ASSERT_EQ(consumer->tickConsumers.size(), 1u);
    EXPECT_EQ(consumer->tickConsumers[0], submitter);
    submitter->Trade(now, 100, 1);
    submitter->Volume(now, 10);
    submitter->Bid(now, 99.75, 1);
    // A trade, a volume and a bid are not enough; the ask is still needed.
    EXPECT_TRUE(consumer->calls.empty());
    submitter->Ask(now, 100, 1);
    EXPECT_EQ(consumer->take(), (Lines{"ready"}));
}

TEST_F(SimulatedBrokerTest, ABracketIsHeldUntilItsTargetIsPlacedAndBoundIntoOneGroup) {
    consumer->take();
    auto plex = bracket();
    submitter->executeOrderPlex(plex);
    // One call places all three, entry first, so that the stop and target can name it as their
    // parent.
    EXPECT_EQ(consumer->take(), (Lines{"O1 PendingSubmit", "O2 PendingSubmit", "O3 PendingSubmit"}));
    EXPECT_EQ(plex->entry->brokerId(), "1");
    EXPECT_EQ(held(plex->stop).parentId(), plex->entry->id());
    EXPECT_EQ(held(plex->target).parentId(), plex->entry->id());
    EXPECT_FALSE(held(plex->stop).ocaGroup().empty());
    EXPECT_EQ(held(plex->stop).ocaGroup(), held(plex->target).ocaGroup());
    // The entry must stay outside the group: a fill cancels the other members, so a grouped entry
    // would take its own stop and target away when it filled.
    EXPECT_TRUE(held(plex->entry).ocaGroup().empty());

    // Another plex draws another group.
    auto second = bracket();
    submitter->executeOrderPlex(second);
    // If two plexes shared a group, a fill in one would cancel the protective orders of the other.
    EXPECT_NE(held(second->stop).ocaGroup(), held(plex->stop).ocaGroup());
}

TEST_F(SimulatedBrokerTest, AutomaticStopsAndTargetsWaitAndTheEntryGoesAtOnce) {
    consumer->take();
    auto plex = bracket(OrderTypeAutoStop, OrderTypeAutoLimit);
    submitter->executeOrderPlex(plex);
    EXPECT_EQ(consumer->take(), (Lines{"O1 PendingSubmit"}));
    // An empty broker id shows that the order was never sent; only the plex knows it.
    EXPECT_TRUE(plex->stop->brokerId().empty());
    EXPECT_TRUE(plex->target->brokerId().empty());

    // The first bracket used O1 to O3 even though two of them were not sent, so this entry is O4.
    auto alone = std::make_shared<PlexView>();
    alone->entry = order(ActionSell, OrderTypeLimit, 100);
    submitter->executeOrderPlex(alone);
    EXPECT_EQ(consumer->take(), (Lines{"O4 PendingSubmit"}));
    submitter->executeOrderPlex(std::make_shared<PlexView>()); // no entry: nothing
    EXPECT_TRUE(consumer->calls.empty());
}

TEST_F(SimulatedBrokerTest, AModificationPlacesNewOrdersAndChangesHeldOnes) {
    quotes(99.5, 100);
    auto plex = bracket(OrderTypeAutoStop, OrderTypeAutoLimit);
    submitter->executeOrderPlex(plex);
    consumer->take();
    // The plex priced its target: placed as a new order of its own, the stop untouched.
    plex->target->orderType(platform::libraryKey, OrderTypeLimit);
    plex->target->limitPrice(platform::libraryKey, 101);
    // The last three flags select stop, target and close-out, in that order; the first is false
    // throughout these tests. An order flagged without a broker id is placed, one already held is
    // changed.
    submitter->modifyOrderPlex(plex, false, false, true, false);
    EXPECT_EQ(consumer->take(), (Lines{"O3 PendingSubmit"}));
    // The entry took broker id 1 and the stop was never sent, so the target, though third in the
    // plex, gets 2.
    EXPECT_EQ(plex->target->brokerId(), "2");
    EXPECT_TRUE(plex->stop->brokerId().empty());
    // Placed by a modification, the target is not a child of the entry, unlike a target sent
    // together with it.
    EXPECT_TRUE(held(plex->target).parentId().empty());

    // A close-out order flagged twice is placed once and then changed.
    plex->closeout = order(ActionSell, OrderTypeMarket);
    submitter->modifyOrderPlex(plex, false, false, false, true);
    EXPECT_EQ(plex->closeout->brokerId(), "3");
    plex->closeout->quantity(2);
    submitter->modifyOrderPlex(plex, false, false, false, true);
    // The same broker id means the held order was changed rather than replaced. The change reports
    // no status either: the two calls together leave a single line.
    EXPECT_EQ(plex->closeout->brokerId(), "3");
    EXPECT_EQ(held(plex->closeout).order()->quantity(), 2);
    EXPECT_EQ(consumer->take(), (Lines{"O4 PendingSubmit"}));
}

// A stop or target that reaches the exchange only after the entry has filled (an automatic one) is bound
// into one group with the other, so that the fill of either cancels the other.
TEST_F(SimulatedBrokerTest, OrdersPlacedAfterTheEntryFillShareAGroupWithTheOther) {
    quotes(99.5, 100);
    auto plex = bracket(OrderTypeAutoStop, OrderTypeAutoLimit);
    submitter->executeOrderPlex(plex);
    submitter->Bid(now, 99.5, 1); // the entry fills at 100
    // The orders stop being automatic before the modification is sent, as automatic ones are kept
    // back.
    plex->stop->orderType(platform::libraryKey, OrderTypeStop);
    plex->stop->triggerPrice(platform::libraryKey, 99);
    plex->target->orderType(platform::libraryKey, OrderTypeLimit);
    plex->target->limitPrice(platform::libraryKey, 101);
    submitter->modifyOrderPlex(plex, false, true, true, false);
    EXPECT_FALSE(held(plex->stop).ocaGroup().empty());
    EXPECT_EQ(held(plex->stop).ocaGroup(), held(plex->target).ocaGroup());
    consumer->take();
    // One tick does all of this. The bid of 101 meets the sell limit of 101, so the target is
    // submitted and filled at 101, and its fill starts the cancellation of the stop, which had
    // only just become PreSubmitted.
    submitter->Bid(now, 101, 1);
    EXPECT_EQ(consumer->take(),
              (Lines{"O2 PreSubmitted", "O3 Submitted", "fill O3 1 @ 101", "O3 Filled", "O2 Cancelling"}));

    // With the target placed at once, the automatic stop joins the target's group.
    auto second = bracket(OrderTypeAutoStop);
    // Here the target is a plain limit order and goes out with the entry; only the stop is kept
    // back.
    submitter->executeOrderPlex(second);
    submitter->Bid(now, 99.5, 1);
    // No trigger price needs setting: bracket() gives the stop 99 whatever its type.
    second->stop->orderType(platform::libraryKey, OrderTypeStop);
    submitter->modifyOrderPlex(second, false, true, false, false);
    EXPECT_FALSE(held(second->target).ocaGroup().empty());
    EXPECT_EQ(held(second->stop).ocaGroup(), held(second->target).ocaGroup());
}

TEST_F(SimulatedBrokerTest, AResubmittedStopJoinsTheTargetsGroup) {
    quotes(99.5, 100);
    auto plex = bracket();
    submitter->executeOrderPlex(plex);
    submitter->Bid(now, 99.5, 1); // entry filled, target working, stop on its way
    // Copied before the resubmission, so that the new stop is compared with the group the target
    // had already.
    const std::string group = held(plex->target).ocaGroup();
    consumer->take();
    submitter->resubmitStopOrder(plex);
    // Resubmitting keeps the order's own id, O2, but the exchange treats it as a new order: 1 to 3
    // went to the bracket, so it gets 4.
    EXPECT_EQ(plex->stop->brokerId(), "4");
    EXPECT_EQ(held(plex->stop).ocaGroup(), group);
    EXPECT_EQ(consumer->take(), (Lines{"O2 PendingSubmit"}));
    // The new stop triggered and filled cancels the target.
    submitter->Bid(now, 99.5, 1);
    // The bid before this brings the stop to PreSubmitted. The trade at 99 touches its trigger and
    // makes it a working market sell, which the next bid fills at 98.75, below the trigger.
    submitter->Trade(now, 99, 1);
    submitter->Bid(now, 98.75, 1);
    EXPECT_EQ(consumer->take(),
              (Lines{"O2 PreSubmitted", "O2 Submitted", "fill O2 1 @ 98.75", "O2 Filled", "O3 Cancelling"}));
}

TEST_F(SimulatedBrokerTest, ResubmittingBothMakesANewGroupReleasedByTheTarget) {
    quotes(99.5, 100);
    auto plex = bracket();
    submitter->executeOrderPlex(plex);
    // Kept as a copy, because the resubmission below puts the stop into a different group under
    // the same order id.
    const std::string oldGroup = held(plex->stop).ocaGroup();
    consumer->take();
    submitter->resubmitStopAndTargetOrders(plex);
    EXPECT_EQ(plex->stop->brokerId(), "4");
    EXPECT_EQ(plex->target->brokerId(), "5");
    // Replacing both orders leaves no old member to join, so a fresh group is drawn; replacing the
    // stop alone keeps the target's group, as the test above shows.
    EXPECT_NE(held(plex->stop).ocaGroup(), oldGroup);
    EXPECT_EQ(held(plex->stop).ocaGroup(), held(plex->target).ocaGroup());
    EXPECT_EQ(consumer->take(), (Lines{"O2 PendingSubmit", "O3 PendingSubmit"}));

    // Resubmitting the target alone when the exchange does not hold the stop: no group.
    auto lone = bracket(OrderTypeAutoStop);
    submitter->executeOrderPlex(lone);
    // The automatic stop was never sent, so the target has no partner on the exchange to be
    // grouped with.
    submitter->resubmitTargetOrder(lone);
    EXPECT_TRUE(held(lone->target).ocaGroup().empty());
}

// One case of the cancellation checks: which call to make, the state of the order, and the error
// expected.
struct CancelRefusal {
    // Becomes the suffix of the generated test's name, so it has to be unique and made of letters
    // and digits.
    const char* name;
    bool stop;               // cancelStopOrder, else cancelTargetOrder
    bool missing;            // the plex has no such order
    OrderStatuses status;    // the order's status otherwise
    const char* description; // empty: accepted
};

class CancelChecks : public SimulatedBrokerTest, public ::testing::WithParamInterface<CancelRefusal> {};

TEST_P(CancelChecks, StopAndTargetCancelsCheckTheOrderFirst) {
    const CancelRefusal& c = GetParam();
    quotes(99.5, 100);
    auto plex = bracket();
    submitter->executeOrderPlex(plex);
    // A reference to the plex's own pointer, not a copy: resetting it removes the order from the
    // plex that is then passed to the cancel call.
    auto& o = c.stop ? plex->stop : plex->target;
    if (c.missing)
        o.reset();
    else
        o->status(platform::libraryKey, c.status);
    // The order was really placed, and its status is then overwritten on the order itself. The
    // checks thus judge the status the plex's order carries, not the one the exchange holds.
    auto call = [&] {
        if (c.stop)
            submitter->cancelStopOrder(plex);
        else
            submitter->cancelTargetOrder(plex);
    };
    // An accepted case passes if the call does not throw; what it sends is not looked at here.
    if (*c.description == '\0') {
        call();
        return;
    }
    expectError(call, platform::errors::InvalidState,
                std::string("OrderSubmissionServiceProvider::") + (c.stop ? "cancelStopOrder" : "cancelTargetOrder"),
                c.description);
}

// Created, Cancelling and Cancelled are refused for both orders. They differ on Filled: the stop's
// check refuses it and the target's accepts it, so the two cannot be merged without changing a
// case here.
INSTANTIATE_TEST_SUITE_P(
    SimulatedBroker, CancelChecks,
    ::testing::Values(
        CancelRefusal{"NoStop", true, true, OrderStatusCreated, "Order plex has no stop order"},
        CancelRefusal{"StopCreated", true, false, OrderStatusCreated, "Stop order state invalid for cancellation"},
        CancelRefusal{"StopFilled", true, false, OrderStatusFilled, "Stop order state invalid for cancellation"},
        CancelRefusal{"StopCancelling", true, false, OrderStatusCancelling,
                      "Stop order state invalid for cancellation"},
        CancelRefusal{"StopCancelled", true, false, OrderStatusCancelled, "Stop order state invalid for cancellation"},
        CancelRefusal{"StopPending", true, false, OrderStatusPendingSubmit, ""},
        CancelRefusal{"NoTarget", false, true, OrderStatusCreated, "Order plex has no target order"},
        CancelRefusal{"TargetCreated", false, false, OrderStatusCreated, "Target order state invalid for cancellation"},
        CancelRefusal{"TargetCancelling", false, false, OrderStatusCancelling,
                      "Target order state invalid for cancellation"},
        CancelRefusal{"TargetCancelled", false, false, OrderStatusCancelled,
                      "Target order state invalid for cancellation"},
        CancelRefusal{"TargetFilledIsAccepted", false, false, OrderStatusFilled, ""}),
    [](const ::testing::TestParamInfo<CancelRefusal>& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(SimulatedBrokerTest, CancellingAPlexSendsOnlyWhatIsOpen) {
    // The orders take the statuses reported, as the position manager would have them.
    std::vector<std::shared_ptr<korvane::Order>> orders;
    // The cancel call decides by the orders' own statuses. With the recorder alone they would
    // never leave their first status and nothing would count as open.
    consumer->onStatus = [&](const std::string& id, OrderStatuses status) {
        for (const auto& o : orders)
            if (o->id() == id) o->status(platform::libraryKey, status);
    };
    // Orders join the list before they are submitted, so that even their first report finds them.
    auto make = [&] {
        auto plex = bracket();
        orders.insert(orders.end(), {plex->entry, plex->stop, plex->target});
        return plex;
    };
    quotes(99.5, 100);
    // Nothing placed yet: nothing sent.
    EXPECT_FALSE(submitter->cancelOrderPlex(make()));
    // Both lines come from the setup and the quotes; the cancel call added none. Its unplaced
    // bracket still used up O1 to O3.
    EXPECT_EQ(consumer->take(), (Lines{"requestTickData", "ready"}));

    // An open entry takes its children with it.
    auto plex = make();
    submitter->executeOrderPlex(plex);
    consumer->take();
    EXPECT_TRUE(submitter->cancelOrderPlex(plex));
    // The children are reported before their parent. No tick has come since placement, and each
    // order goes straight to Cancelled.
    EXPECT_EQ(consumer->take(), (Lines{"O5 Cancelled", "O6 Cancelled", "O4 Cancelled"}));

    // After the entry's fill the stop is cancelled, and the target with it through their group.
    auto filled = make();
    submitter->executeOrderPlex(filled);
    // Two ticks are needed: the first fills the entry, the second brings the stop to PreSubmitted.
    // The two assertions below make sure the cancel starts from that state.
    submitter->Bid(now, 99.5, 1);
    submitter->Bid(now, 99.5, 1);
    ASSERT_EQ(filled->entry->status(), OrderStatusFilled);
    ASSERT_EQ(filled->stop->status(), OrderStatusPreSubmitted);
    consumer->take();
    EXPECT_TRUE(submitter->cancelOrderPlex(filled));
    // Orders already working only reach Cancelling here. The target, O9, is reported ahead of the
    // stop that was cancelled.
    EXPECT_EQ(consumer->take(), (Lines{"O9 Cancelling", "O8 Cancelling"}));
}

TEST_F(SimulatedBrokerTest, TheClockRateTurnsTheMarketsDelaysOn) {
    quotes(99.5, 100);
    consumer->take();
    // Without this call an order waits at PendingSubmit and moves on with the next tick. It has to
    // come before the order is placed for the delay to apply from the start.
    submitter->clockRate(1);
    auto plex = std::make_shared<PlexView>();
    plex->entry = order(ActionBuy, OrderTypeMarket);
    submitter->executeOrderPlex(plex);
    EXPECT_EQ(consumer->take(), (Lines{"O1 Submitted"})) << "straight into its delay";
    submitter->Bid(now, 99.5, 1);
    EXPECT_TRUE(consumer->calls.empty());
    // The bid above filled nothing. Letting the loop's time pass is what completes the fill, with
    // no further tick, at the ask of 100.
    loop.advance(600);
    EXPECT_EQ(consumer->take(), (Lines{"fill O1 1 @ 100", "O1 Filled"}));
}

TEST_F(SimulatedBrokerTest, ASubmitterNeedsAConsumerAndALibraryContract) {
    const std::string source = "Korvane25.OrderSimulatorSP::CreateOrderSubmitter";
    const auto contract = std::dynamic_pointer_cast<korvanesp::IContract>(ticker->contract);
    // Each call leaves out one argument and gives a good value for the other, so each check is
    // tested by itself.
    expectError([&] { provider->CreateOrderSubmitter(nullptr, contract); }, platform::vberr::ObjectNotSet, source);
    expectError([&] { provider->CreateOrderSubmitter(consumer, nullptr); }, platform::vberr::ObjectNotSet, source);
}

TEST_F(SimulatedBrokerTest, FinishClosesTheMarketAndLaterTicksAreIgnored) {
    // Read while the market is open, to be compared with the index given to a later submitter.
    const int32_t index = submitter->marketIndex();
    quotes(99.5, 100);
    submitter->executeOrderPlex(bracket());
    consumer->take();
    submitter->finish();
    submitter->Bid(now, 99.5, 1);
    submitter->Ask(now, 99, 1);
    // The recorder was last emptied before finish, so this also shows that finish itself reports
    // nothing, even with a bracket still open.
    EXPECT_TRUE(consumer->calls.empty());
    // A new submitter on the same contract receives the index just given up.
    auto other = std::dynamic_pointer_cast<SimulatedOrderSubmitter>(
        provider->CreateOrderSubmitter(consumer, std::dynamic_pointer_cast<korvanesp::IContract>(ticker->contract)));
    EXPECT_EQ(other->marketIndex(), index) << "the market is free again";
    other->finish();
    // Already finished above; dropping the pointer stops TearDown from finishing it again.
    submitter.reset();
}

// The simulated broker behind a real position manager: a bracket traded to its stop, booked as a hand
// count says.
TEST(SimulatedBrokerPositions, ABracketThroughAPositionManagerBooksItsFillsAndProfit) {
    // This test has no fixture, so it brings its own loop and thread state. Declared first, they
    // are destroyed last and outlast everything that may use them.
    platform::ManualLoop loop;
    testsupport::ThreadStateGuard guard;
    auto ticker = std::make_shared<testsupport::FakePositionTicker>();
    ticker->base->contract = testsupport::makeOrderContract(0.25, 50);
    auto pm = createPositionManager();
    pm->OrderContexts()->add("$default");
    pm->Ticker(platform::libraryKey, ticker);
    pm->simulated(platform::libraryKey, true);
    // No provider is added here, unlike in the fixture, so the registry has to supply a simulator
    // itself. The position manager takes the recorder's place as the consumer.
    auto root = createKorvaneAPI();
    auto submitter =
        root->ServiceProviders()->CreateSimulatedOrderSubmitter(platform::libraryKey, pm, ticker->base->contract);
    pm->OrderSubmitter(platform::libraryKey, submitter);
    // The submitter's request for ticks has gone through the position manager to its ticker, which
    // now lists one consumer.
    ASSERT_EQ(ticker->tickConsumers.size(), 1u);
    // Feeds one price to both sides: first into the ticker, then to the subscribed consumers,
    // which is how the exchange gets it. The ticker thus already shows the price when a resulting
    // fill is reported.
    auto tick = [&](char kind, double price) {
        const platform::Date t = ticker->base->now;
        if (kind == 'b')
            ticker->pushBid(price);
        else if (kind == 'a')
            ticker->pushAsk(price);
        else
            ticker->pushTrade(price);
        for (const auto& c : ticker->tickConsumers) {
            if (kind == 'b')
                c->Bid(t, price, 1);
            else if (kind == 'a')
                c->Ask(t, price, 1);
            else
                c->Trade(t, price, 1);
        }
    };
    tick('b', 99.75);
    tick('a', 100); // the exchange reports ready: the contexts may trade
    auto context = pm->OrderContexts()->item(platform::Variant("$default"));
    ASSERT_TRUE(context->isReady());
    int32_t quantity = 2;
    // The simulated broker takes day orders only.
    auto plex = context->Buy(quantity, EntryOrderTypeMarket, 0, 0, 0, StopOrderTypeStop, 99, 0, 0, TargetOrderTypeLimit,
                             101, 0, 0, 0, TIFDay, TIFDay, TIFDay);
    ASSERT_TRUE(plex);
    EXPECT_EQ(plex->entryOrder()->status(), OrderStatusPendingSubmit);
    // The price is unchanged; the tick itself is what lets the waiting entry fill, at the ask of
    // 100.
    tick('b', 99.75);
    EXPECT_EQ(plex->entryOrder()->status(), OrderStatusFilled);
    EXPECT_EQ(pm->positionSize(), 2);
    // The target is working as soon as the entry has filled, while the stop is checked only after
    // one more tick.
    EXPECT_EQ(plex->targetOrder()->status(), OrderStatusSubmitted);
    tick('b', 99.5);
    EXPECT_EQ(plex->stoporder()->status(), OrderStatusPreSubmitted);
    // The trade at 99 triggers the stop and the bid after it fills the sale at 98.75.
    tick('t', 99);
    tick('b', 98.75);
    EXPECT_EQ(plex->stoporder()->status(), OrderStatusFilled);
    EXPECT_EQ(pm->positionSize(), 0);
    // The stop's fill has only started the target's cancellation; a further tick carries it
    // through to Cancelled.
    tick('a', 99);
    EXPECT_EQ(plex->targetOrder()->status(), OrderStatusCancelled);
    // Bought 2 at 100, sold 2 at 98.75, 50 a point: -125.
    EXPECT_DOUBLE_EQ(pm->profit().toDouble(), -125);
    // One execution for the entry and one for the stop: each order fills its whole quantity of 2
    // at once, although the ticks carry a size of 1.
    EXPECT_EQ(ticker->executions->Count(), 2);
    pm->finish(platform::libraryKey);
}

} // namespace
