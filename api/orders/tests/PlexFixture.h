// A plex wired to fakes of its neighbours, as an order context would build it, with recorders of its
// events and change notifications.
#pragma once
#include "api/common/InfoListener.h"
#include "api/orders/OrderPlex.h"
#include "platform/LibraryKeyInternal.h"
#include "testing/ErrorAssertions.h"
#include "testing/fakes/FakeOrderContext.h"
#include "testing/fakes/FakeOrderSubmitter.h"
#include "testing/fakes/FakeOrderTicker.h"
#include "testing/fakes/FakePositionManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace plextest {

using namespace korvane;

// Keeps the changeType of each change event in arrival order and nothing else of it, so a test can
// compare the whole sequence with a list of numbers.
class ChangeRecorder : public velmora::ChangeListener {
public:
    std::vector<int32_t> types;
    void Change(const velmora::ChangeEvent& ev) override { types.push_back(ev.changeType); }
};

// Keeps the type and amount of each profit event in arrival order, the amount turned into a
// double. The currency is overwritten by each event, so it tells only what the latest one carried.
class ProfitRecorder : public ProfitListener {
public:
    struct Entry {
        ProfitTypes type;
        double amount;
    };
    std::vector<Entry> entries;
    std::string currency;
    void profitAmount(const ProfitEvent& ev) override {
        entries.push_back({ev.profitType, ev.profitAmount.toDouble()});
        currency = ev.currencyCode;
    }
};

struct OrderSpec {
    // A default-constructed spec keeps this type, and that is how build() knows to leave out the
    // stop or the target. The entry's type is not tested: the entry order is created whatever its
    // spec says.
    OrderTypes type = OrderTypeNone; // None: no such order
    double limit = 0;
    double trigger = 0;
    int32_t offset = 0;
};

class PlexFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ticker->contract = contract;
        // Bid and ask stand one tick of 0.25 either side of the last price of 100.
        ticker->bid = 99.75;
        ticker->ask = 100.25;
        ticker->last = 100.0;
        context->ticker = ticker;
        context->positionManager = pm;
        submitter->consumer = pm;
        // As a broker does, the orders placed are reported Submitted inside the call that places them.
        submitter->hook = [this](const std::string& call, const std::shared_ptr<korvanesp::IOrderPlex>& p) {
            // rfind with position 0 can match only at the start, so this is a prefix test: any
            // text after the call's name is ignored. Calls other than these two return here and
            // report nothing.
            if (call.rfind("executeOrderPlex", 0) != 0 && call.rfind("modifyOrderPlex", 0) != 0) return;
            // Orders are numbered from 1, so the loop includes numberOfOrders() itself.
            for (int32_t i = 1; i <= p->numberOfOrders(); ++i) {
                auto o = p->Order(i);
                // An order without a broker id has not been placed, and one past Created has had
                // its report. With both tests, a modify call reports just the orders it newly
                // placed and does not send the others back to Submitted.
                if (!o->brokerId().empty() && o->status() == OrderStatusCreated)
                    submitter->reportStatus(o->korvaneId(), OrderStatusSubmitted);
            }
        };
    }
    void TearDown() override {
        // A test that never called build() has no plex to finish.
        if (plex) plex->finish(platform::libraryKey);
    }

    // Builds the plex: entry of the given side and quantity, and the stop and target that are given.
    void build(OrderActions action, int32_t quantity, OrderSpec entrySpec, OrderSpec stopSpec = {},
               OrderSpec targetSpec = {}) {
        // The neighbours and the key are attached before the first order is created; the orders
        // come next, then the baseline, and the recorders last.
        plex = createOrderPlex();
        plex->OrderContext(platform::libraryKey, context);
        plex->key(platform::libraryKey, "P1");
        plex->PositionManager(platform::libraryKey, pm);
        plex->Ticker(platform::libraryKey, ticker);
        plex->OrderSubmitter(platform::libraryKey, submitter);
        // All orders of the plex share the one quantity passed to build(). A price or offset that
        // the spec leaves out is set to 0.
        auto set = [&](const std::shared_ptr<Order>& o, OrderActions a, const OrderSpec& s) {
            o->action(platform::libraryKey, a);
            o->orderType(platform::libraryKey, s.type);
            o->quantity(quantity);
            o->limitPrice(platform::libraryKey, s.limit);
            o->triggerPrice(platform::libraryKey, s.trigger);
            o->offset(platform::libraryKey, s.offset);
        };
        // Exits take the opposite side of the entry: a Buy entry gets Sell exits, and any other
        // action gets Buy exits.
        const OrderActions exitAction = action == ActionBuy ? ActionSell : ActionBuy;
        set(plex->createEntryOrder(platform::libraryKey), action, entrySpec);
        if (stopSpec.type != OrderTypeNone) set(plex->createStopOrder(platform::libraryKey), exitAction, stopSpec);
        if (targetSpec.type != OrderTypeNone)
            set(plex->createTargetOrder(platform::libraryKey), exitAction, targetSpec);
        // The baseline is set once all orders have their values. The recorders are attached after
        // it, so the steps of building leave nothing in the records.
        plex->setBaseline(platform::libraryKey);
        record();
    }

    // Attaches the two listeners and connects a handler to each event in the table. An event
    // missing from the table leaves no trace in events, so a test expecting an exact list cannot
    // notice it.
    void record() {
        plex->addChangeListener(changes);
        plex->addProfitListener(profits);
        // Drops whatever arrived while the listeners were being added, so a test starts with an
        // empty list.
        changes->types.clear();
        struct Named {
            platform::Event<>* event;
            const char* name;
        } named[] = {{&plex->ChangesCancelled, "ChangesCancelled"},
                     {&plex->Clean, "Clean"},
                     {&plex->Dirty, "Dirty"},
                     {&plex->Completed, "Completed"},
                     {&plex->SelfCancelled, "SelfCancelled"},
                     {&plex->EntryOrderFilled, "EntryOrderFilled"},
                     {&plex->EntryOrderPartiallyFilled, "EntryOrderPartiallyFilled"},
                     {&plex->StopOrderFilled, "StopOrderFilled"},
                     {&plex->StopOrderPartiallyFilled, "StopOrderPartiallyFilled"},
                     {&plex->TargetOrderFilled, "TargetOrderFilled"},
                     {&plex->TargetOrderPartiallyFilled, "TargetOrderPartiallyFilled"},
                     {&plex->CloseoutOrderPartiallyFilled, "CloseoutOrderPartiallyFilled"},
                     {&plex->StopAdjusted, "StopAdjusted"},
                     {&plex->TargetAdjusted, "TargetAdjusted"},
                     {&plex->ProfitThresholdExceeded, "ProfitThresholdExceeded"},
                     {&plex->LossThresholdExceeded, "LossThresholdExceeded"},
                     {&plex->DrawdownThresholdExceeded, "DrawdownThresholdExceeded"},
                     {&plex->CloseoutOrderFailed, "CloseoutOrderFailed"}};
        // Each handler owns a copy of its event's name, as the table is local to this method, and
        // appends it to events, which thus shows the order in which events fired.
        for (const Named& n : named)
            connections.push_back(n.event->connect([this, name = std::string(n.name)] { events.push_back(name); }));
    }

    // The plex executed; the submitter reports the orders it placed Submitted at once.
    void executeAndSubmit(double cancelPrice = 0) { plex->execute(platform::libraryKey, cancelPrice); }
    // A null order gives an empty string, so a test may ask for the id of a stop or target that
    // was not built.
    std::string id(const std::shared_ptr<Order>& o) const { return o ? o->id() : std::string(); }
    std::vector<std::string> logLines() const { return ticker->texts(VTOrder); }
    // Empties the lists but leaves the listeners and connections in place, so a test can call it
    // between two steps and see the second alone. The currency in profits is not reset.
    void clearRecords() {
        events.clear();
        changes->types.clear();
        submitter->calls.clear();
        ticker->lines.clear();
        profits->entries.clear();
    }

    // With a tick of 0.25 and a multiplier of 50, one tick is worth 12.5 per contract.
    std::shared_ptr<Contract> contract = testsupport::makeOrderContract(0.25, 50);
    std::shared_ptr<testsupport::FakeOrderTicker> ticker = std::make_shared<testsupport::FakeOrderTicker>();
    std::shared_ptr<testsupport::FakePositionManager> pm = std::make_shared<testsupport::FakePositionManager>();
    std::shared_ptr<testsupport::FakeOrderContext> context = std::make_shared<testsupport::FakeOrderContext>();
    std::shared_ptr<testsupport::FakeOrderSubmitter> submitter = std::make_shared<testsupport::FakeOrderSubmitter>();
    std::shared_ptr<ChangeRecorder> changes = std::make_shared<ChangeRecorder>();
    std::shared_ptr<ProfitRecorder> profits = std::make_shared<ProfitRecorder>();
    std::shared_ptr<OrderPlex> plex;
    std::vector<std::string> events;
    // Declared last and therefore destroyed first, before the events list that the handlers write
    // to and the plex whose events they are connected to.
    std::vector<platform::Connection> connections;
};

using Strings = std::vector<std::string>;
using Types = std::vector<int32_t>;

} // namespace plextest
