#include "api/orders/ExecutionFilter.h"
#include "api/orders/Executions.h"
#include "api/orders/OrderPlex.h"
#include "api/orders/OrderPlexes.h"
#include "api/orders/Orders.h"
#include "platform/Error.h"
#include "platform/LibraryKeyInternal.h"
#include "testing/ErrorAssertions.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

using namespace korvane;
using testsupport::errorNumber;

namespace {

// Writes what it hears into a log shared with the collection's event handler.
class Listener : public velmora::CollectionChangeListener {
public:
    Listener(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
    void Change(const velmora::CollectionChangeEvent& ev) override {
        log_.push_back(name_ + ":" + std::to_string(ev.changeType));
        lastItem = ev.affectedItem.get(); // not held: the collection holds this listener
        if (fail) throw platform::Error(platform::errors::Unexpected, "Test.Listener", "listener failed");
    }
    const platform::Object* lastItem = nullptr;
    bool fail = false;

private:
    std::vector<std::string>& log_;
    std::string name_;
};

std::shared_ptr<Order> orderWithId(const std::string& id) {
    auto o = createOrder();
    o->id(platform::libraryKey, id);
    return o;
}

} // namespace

TEST(OrderCollections, ListenersHearEachChangeInOrderBeforeTheEvent) {
    auto orders = createOrders();
    std::vector<std::string> log;
    auto a = std::make_shared<Listener>(log, "a");
    auto b = std::make_shared<Listener>(log, "b");
    orders->addCollectionChangeListener(a);
    orders->addCollectionChangeListener(b);
    orders->addCollectionChangeListener(a);
    velmora::CollectionChangeEvent raised;
    auto c = orders->CollectionChanged.connect([&](const velmora::CollectionChangeEvent& ev) {
        log.push_back("event");
        raised = ev;
    });
    auto first = orders->add(platform::libraryKey, orderWithId("abc"));
    EXPECT_EQ(log, (std::vector<std::string>{"a:1", "b:1", "a:1", "event"}));
    EXPECT_EQ(raised.source, std::static_pointer_cast<platform::Object>(orders));
    EXPECT_EQ(raised.affectedItem, std::static_pointer_cast<platform::Object>(first));
    EXPECT_EQ(a->lastItem, raised.affectedItem.get());
    raised = {};

    // One removal takes every registration of that listener.
    orders->removeCollectionChangeListener(a);
    log.clear();
    orders->add(platform::libraryKey, orderWithId("def"));
    EXPECT_EQ(log, (std::vector<std::string>{"b:1", "event"}));
    EXPECT_EQ(orders->item(1), first);
    EXPECT_EQ(orders->item(std::string("ABC")), first);
    EXPECT_EQ(orders->Count(), 2);
}

TEST(OrderCollections, AKeyDifferingOnlyInCaseIsADuplicateAndNobodyHearsOfIt) {
    auto orders = createOrders();
    std::vector<std::string> log;
    orders->addCollectionChangeListener(std::make_shared<Listener>(log, "a"));
    orders->add(platform::libraryKey, orderWithId("Order-1"));
    log.clear();
    EXPECT_EQ(errorNumber([&] { orders->add(platform::libraryKey, orderWithId("ORDER-1")); }),
              platform::vberr::DuplicateKey);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(orders->Count(), 1);
    EXPECT_EQ(errorNumber([&] { orders->item(std::string("missing")); }), platform::vberr::InvalidProcedureCall);
    EXPECT_EQ(errorNumber([&] { orders->item(2); }), platform::vberr::SubscriptOutOfRange);
}

TEST(OrderCollections, AFailingListenerStopsTheNotificationButTheItemStays) {
    auto executions = createExecutions();
    std::vector<std::string> log;
    auto a = std::make_shared<Listener>(log, "a");
    a->fail = true;
    executions->addCollectionChangeListener(a);
    executions->addCollectionChangeListener(std::make_shared<Listener>(log, "b"));
    auto c =
        executions->CollectionChanged.connect([&](const velmora::CollectionChangeEvent&) { log.push_back("event"); });
    auto e = createExecution();
    e->execId("X1");
    EXPECT_EQ(errorNumber([&] { executions->add(platform::libraryKey, e); }), platform::errors::Unexpected);
    EXPECT_EQ(log, (std::vector<std::string>{"a:1"}));
    EXPECT_EQ(executions->item("x1"), e);
}

TEST(OrderCollections, RemovingAnAbsentPlexRaisesAndNotifiesNobody) {
    auto plexes = createOrderPlexes();
    std::vector<std::string> log;
    plexes->addCollectionChangeListener(std::make_shared<Listener>(log, "a"));
    auto p1 = createOrderPlex();
    p1->key(platform::libraryKey, "P1");
    auto p2 = createOrderPlex();
    p2->key(platform::libraryKey, "P2");
    plexes->add(platform::libraryKey, p1);
    log.clear();
    EXPECT_NE(errorNumber([&] { plexes->remove(p2); }), 0);
    EXPECT_TRUE(log.empty());
    plexes->remove(p1);
    EXPECT_EQ(log, (std::vector<std::string>{"a:2"}));
    EXPECT_EQ(plexes->Count(), 0);
}

TEST(OrderCollections, AnExecutionFilterStartsEmptyAndKeepsWhatItIsGiven) {
    ExecutionFilter f;
    EXPECT_EQ(f.clientID(), 0);
    EXPECT_EQ(f.sectype(), SecTypeNone);
    EXPECT_EQ(f.action(), ActionNone);
    f.symbol("XYZ");
    f.action(ActionSell);
    EXPECT_EQ(f.symbol(), "XYZ");
    EXPECT_EQ(f.action(), ActionSell);
}

namespace {

// The collections share the key text with their items: an id given anew after the item was added leaves
// the collection under the id it was added with, as a copy of the key would.
TEST(OrderCollections, AnIdGivenAnewAfterAddingLeavesTheItemUnderItsFirstKey) {
    auto executions = createExecutions();
    auto execution = createExecution();
    execution->execId("Exec-1");
    executions->add(platform::libraryKey, execution);
    execution->execId("Exec-2");
    EXPECT_EQ(execution->execId(), "Exec-2");
    EXPECT_EQ(executions->item("EXEC-1"), execution);
    EXPECT_EQ(errorNumber([&] { executions->item("Exec-2"); }), platform::vberr::InvalidProcedureCall);

    auto orders = createOrders();
    auto order = orderWithId("Order-1");
    orders->add(platform::libraryKey, order);
    order->id(platform::libraryKey, "Order-2");
    EXPECT_EQ(order->id(), "Order-2");
    EXPECT_EQ(orders->find(platform::libraryKey, "order-1"), order);
    EXPECT_EQ(orders->find(platform::libraryKey, "Order-2"), nullptr);
    // A second item under the first key is a duplicate still.
    EXPECT_EQ(errorNumber([&] { orders->add(platform::libraryKey, orderWithId("ORDER-1")); }),
              platform::vberr::DuplicateKey);
}

// The collections read a key through the item: an item given another key, even twice, is still found
// under the one it was added with in the collections that held it then, and under the new one in a
// collection it is added to afterwards. Its own members answer the new key.
TEST(OrderCollections, EachCollectionKeepsAnItemUnderTheKeyItWasAddedWith) {
    auto order = orderWithId("Order-1");
    auto ordersBefore = createOrders();
    ordersBefore->add(platform::libraryKey, order);
    order->id(platform::libraryKey, "Order-2");
    order->id(platform::libraryKey, "Order-3");
    auto ordersAfter = createOrders();
    ordersAfter->add(platform::libraryKey, order);
    EXPECT_EQ(order->id(), "Order-3");
    EXPECT_EQ(order->korvaneId(), "Order-3");
    EXPECT_EQ(ordersBefore->find(platform::libraryKey, "ORDER-1"), order);
    for (const char* other : {"Order-2", "Order-3"})
        EXPECT_EQ(ordersBefore->find(platform::libraryKey, other), nullptr) << other;
    EXPECT_EQ(ordersAfter->find(platform::libraryKey, "order-3"), order);
    EXPECT_EQ(ordersAfter->find(platform::libraryKey, "Order-1"), nullptr);
    // Through the index's growth, which reads every key again, each still finds it under its own.
    for (int i = 0; i < 100; ++i) {
        ordersBefore->add(platform::libraryKey, orderWithId("More-" + std::to_string(i)));
        ordersAfter->add(platform::libraryKey, orderWithId("More-" + std::to_string(i)));
    }
    EXPECT_EQ(ordersBefore->find(platform::libraryKey, "order-1"), order);
    EXPECT_EQ(ordersBefore->find(platform::libraryKey, "Order-3"), nullptr);
    EXPECT_EQ(ordersAfter->find(platform::libraryKey, "ORDER-3"), order);
    EXPECT_EQ(ordersAfter->find(platform::libraryKey, "More-99")->id(), "More-99");

    auto execution = createExecution();
    execution->execId("Exec-1");
    auto executionsBefore = createExecutions();
    executionsBefore->add(platform::libraryKey, execution);
    execution->execId("Exec-2");
    auto executionsAfter = createExecutions();
    executionsAfter->add(platform::libraryKey, execution);
    EXPECT_EQ(execution->execId(), "Exec-2");
    EXPECT_EQ(executionsBefore->item("exec-1"), execution);
    EXPECT_EQ(executionsBefore->find(platform::libraryKey, "Exec-2"), nullptr);
    EXPECT_EQ(executionsAfter->item("EXEC-2"), execution);
    EXPECT_EQ(executionsAfter->find(platform::libraryKey, "Exec-1"), nullptr);

    auto plex = createOrderPlex();
    plex->key(platform::libraryKey, "Plex-1");
    auto plexesBefore = createOrderPlexes();
    plexesBefore->add(platform::libraryKey, plex);
    plex->key(platform::libraryKey, "Plex-2");
    auto plexesAfter = createOrderPlexes();
    plexesAfter->add(platform::libraryKey, plex);
    EXPECT_EQ(plex->key(), "Plex-2");
    EXPECT_EQ(plexesBefore->item(platform::Variant(std::string("PLEX-1"))), plex);
    EXPECT_EQ(plexesBefore->find(platform::libraryKey, "Plex-2"), nullptr);
    EXPECT_EQ(plexesAfter->find(platform::libraryKey, "plex-2"), plex);
    // Removing goes by the plex's key of now, which the first collection does not hold it under.
    EXPECT_EQ(errorNumber([&] { plexesBefore->remove(plex); }), platform::vberr::InvalidProcedureCall);
    plexesAfter->remove(plex);
    EXPECT_EQ(plexesAfter->Count(), 0);
    EXPECT_EQ(plexesBefore->Count(), 1);
}

// Executions named in the simulated exchange's form, whose ids are kept as numbers, are found in any
// letter case among others named otherwise, through the index's growth; one given another id keeps
// its first in the collection.
TEST(OrderCollections, ExecutionsNamedByTheExchangeAreFoundInAnyLetterCase) {
    auto executions = createExecutions();
    std::vector<std::shared_ptr<Execution>> made;
    auto idOf = [](int i) {
        char text[24];
        std::snprintf(text, sizeof text, "0000B3C7.%08X.01.01", static_cast<unsigned>(i) * 2654435761u);
        return i % 5 == 3 ? "E-" + std::to_string(i) : std::string(text);
    };
    auto lower = [](std::string text) {
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    for (int i = 0; i < 400; ++i) {
        made.push_back(createExecution());
        made.back()->execId(idOf(i));
        executions->add(platform::libraryKey, made.back());
    }
    for (int i : {0, 7, 399, 200})
        EXPECT_EQ(errorNumber([&] { executions->add(platform::libraryKey, made[static_cast<size_t>(i)]); }),
                  platform::vberr::DuplicateKey)
            << i;
    made[10]->execId("0000B3C7.00000001.01.01");
    ASSERT_EQ(executions->Count(), 400);
    for (int i = 0; i < 400; ++i)
        EXPECT_EQ(executions->item(lower(idOf(i))), made[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(executions->find(platform::libraryKey, "0000B3C7.00000001.01.01"), nullptr);
    EXPECT_EQ(made[10]->execId(), "0000B3C7.00000001.01.01");
    // The form in lower case is kept as text, yet is the same key as the numbers in any case.
    auto lowerForm = createExecution();
    lowerForm->execId("0000b3c7.0000abcd.01.01");
    executions->add(platform::libraryKey, lowerForm);
    auto upperForm = createExecution();
    upperForm->execId("0000B3C7.0000ABCD.01.01");
    EXPECT_EQ(errorNumber([&] { executions->add(platform::libraryKey, upperForm); }), platform::vberr::DuplicateKey);
    EXPECT_EQ(executions->item("0000B3C7.0000abCD.01.01"), lowerForm);
    EXPECT_EQ(lowerForm->execId(), "0000b3c7.0000abcd.01.01");
    EXPECT_EQ(errorNumber([&] { executions->add(platform::libraryKey, made[1]); }), platform::vberr::DuplicateKey);
    auto sameAsPacked = createExecution();
    sameAsPacked->execId(lower(idOf(1)));
    EXPECT_EQ(errorNumber([&] { executions->add(platform::libraryKey, sameAsPacked); }), platform::vberr::DuplicateKey);
}

} // namespace
