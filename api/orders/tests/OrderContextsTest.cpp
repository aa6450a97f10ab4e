/*
 * Exercises the collection of order contexts through the library-key calls that feed it state and
 * the public calls that read it. The fixture hands every test an empty collection with a position
 * manager; a test adds a ticker, a submitter and the ready flag itself when it needs them.
 * Listeners and signal handlers append to string logs, so the expected vectors fix the order of
 * notifications as well as their content. Logs are emptied between steps, and each check covers
 * only what the step before it caused.
 */
#include "api/orders/OrderContexts.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "testing/ErrorAssertions.h"
#include "testing/fakes/FakeContextOwner.h"
#include "testing/fakes/FakeOrderSubmitter.h"
#include "testing/fakes/FakePositionTicker.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace korvane;
using testsupport::expectError;

// Turns each notification into one string, the numeric change type followed by the context's name,
// such as "1 a" for an addition and "2 b" for a removal. An item that is not an OrderContext fails
// the cast and is logged as "?" instead of being dereferenced.
class ChangeLog : public velmora::CollectionChangeListener {
public:
    std::vector<std::string> seen;
    void Change(const velmora::CollectionChangeEvent& ev) override {
        auto c = std::dynamic_pointer_cast<OrderContext>(ev.affectedItem);
        seen.push_back(std::to_string(ev.changeType) + " " + (c ? c->name() : "?"));
    }
};

class OrderContextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ticker->base->contract = testsupport::makeOrderContract(0.25, 50);
        contexts->PositionManager(platform::libraryKey, owner);
    }
    void TearDown() override { contexts->finish(platform::libraryKey); }

    std::shared_ptr<testsupport::FakePositionTicker> ticker = std::make_shared<testsupport::FakePositionTicker>();
    std::shared_ptr<testsupport::FakeContextOwner> owner = std::make_shared<testsupport::FakeContextOwner>();
    std::shared_ptr<testsupport::FakeOrderSubmitter> submitter = std::make_shared<testsupport::FakeOrderSubmitter>();
    std::shared_ptr<OrderContexts> contexts = createOrderContexts();
};

TEST_F(OrderContextsTest, NamesAreUniqueWhateverTheirCase) {
    auto first = contexts->add("$default");
    expectError([&] { contexts->add("$DEFAULT"); }, platform::vberr::DuplicateKey);
    EXPECT_EQ(contexts->Count(), 1);
    // Lookup ignores case just as the duplicate check does, and numeric indexes start at 1, so
    // with one context 2 is already out of range.
    EXPECT_EQ(contexts->item(platform::Variant("$DeFault")), first);
    EXPECT_EQ(contexts->item(platform::Variant(1)), first);
    expectError([&] { contexts->item(platform::Variant(2)); }, platform::vberr::SubscriptOutOfRange);
}

TEST_F(OrderContextsTest, LateListenerHearsOfEveryContextAndOnlyIt) {
    auto early = std::make_shared<ChangeLog>();
    contexts->addCollectionChangeListener(early);
    for (const char* name : {"a", "b", "c"})
        contexts->add(name);
    // The three additions were logged here too; emptying the log makes the later emptiness check
    // prove that registering another listener tells this one nothing.
    early->seen.clear();
    auto late = std::make_shared<ChangeLog>();
    int raised = 0;
    auto conn = contexts->CollectionChanged.connect([&](const velmora::CollectionChangeEvent&) { ++raised; });
    contexts->addCollectionChangeListener(late);
    EXPECT_EQ(late->seen, (std::vector<std::string>{"1 a", "1 b", "1 c"}));
    EXPECT_TRUE(early->seen.empty());
    // The replay goes straight to the new listener and does not pass through the CollectionChanged
    // signal.
    EXPECT_EQ(raised, 0);
    // Twice registered, twice told; one removal takes both.
    contexts->addCollectionChangeListener(early);
    early->seen.clear();
    contexts->remove(contexts->item(platform::Variant("b")));
    EXPECT_EQ(early->seen, (std::vector<std::string>{"2 b", "2 b"}));
    contexts->removeCollectionChangeListener(early);
    contexts->add("d");
    // The size is still the two removal entries, so the addition of "d" reached neither of the
    // former registrations.
    EXPECT_EQ(early->seen.size(), 2u);
}

TEST_F(OrderContextsTest, ContextsGetTheCollectionsStateNowAndLater) {
    auto def = contexts->add("$default");
    std::vector<std::string> events;
    // Connected before any state is set, so the log would show a Ready raised too early or more
    // than once.
    auto c1 = def->Ready.connect([&] { events.push_back("default Ready"); });
    // Passed on to what is there, and kept for what comes.
    contexts->Ticker(platform::libraryKey, ticker);
    contexts->OrderSubmitter(platform::libraryKey, submitter);
    contexts->dummy(platform::libraryKey, true);
    contexts->simulated(platform::libraryKey, true);
    contexts->isReady(platform::libraryKey, true);
    EXPECT_EQ(events, (std::vector<std::string>{"default Ready"}));
    EXPECT_TRUE(def->dummy());
    EXPECT_EQ(def->permittedOrderTifs(), submitter->tifs);
    int32_t n = 1;
    auto plex = def->CreateOrderPlex(platform::libraryKey, ActionBuy, n, EntryOrderTypeMarket, 0, 0, 0,
                                     StopOrderTypeNone, 0, 0, 0, TargetOrderTypeNone, 0, 0, 0);
    EXPECT_EQ(plex->key(), "T1/$default/1");
    EXPECT_TRUE(plex->dummy());

    // A context added while ready raises Ready inside add; one added while not ready, NotReady.
    struct Probe : velmora::CollectionChangeListener {
        std::vector<platform::Connection> connections;
        std::vector<std::string>* events;
        // Runs inside add, before the new context raises its first Ready or NotReady; connecting
        // any later would miss that event. The name is captured by value because the handlers
        // outlive this call, while the captured this requires the probe to outlive them.
        void Change(const velmora::CollectionChangeEvent& ev) override {
            auto c = std::dynamic_pointer_cast<OrderContext>(ev.affectedItem);
            auto name = c->name();
            connections.push_back(c->Ready.connect([this, name] { events->push_back(name + " Ready"); }));
            connections.push_back(c->NotReady.connect([this, name] { events->push_back(name + " NotReady"); }));
        }
    };
    auto probe = std::make_shared<Probe>();
    // Must be set before registration, since the handlers connected from Change write through this
    // pointer.
    probe->events = &events;
    contexts->addCollectionChangeListener(probe);
    events.clear();
    auto mine = contexts->add("mine");
    EXPECT_TRUE(mine->simulated() && mine->dummy() && mine->isReady());
    contexts->isReady(platform::libraryKey, false);
    contexts->add("later");
    // "$default" appears although it was added before the probe, because registration replayed it
    // and so connected its handlers. The change to not ready reaches the contexts in the order
    // they were added.
    EXPECT_EQ(events, (std::vector<std::string>{"mine Ready", "$default NotReady", "mine NotReady", "later NotReady"}));
}

TEST_F(OrderContextsTest, DisabledCollectionRefusesNewContextsOnly) {
    contexts->Ticker(platform::libraryKey, ticker);
    contexts->OrderSubmitter(platform::libraryKey, submitter);
    contexts->isReady(platform::libraryKey, true);
    // Added while the collection is still enabled, so that the end of the test can show an
    // existing context still creating and executing plexes.
    auto def = contexts->add("$default");
    contexts->enabled(platform::libraryKey, false);
    expectError([&] { contexts->add("other"); }, platform::errors::InvalidState, "Korvane25.OrderContexts::add",
                "Order context addition is disabled");
    EXPECT_EQ(contexts->Count(), 1);
    int32_t n = 1;
    auto plex = def->CreateOrderPlex(platform::libraryKey, ActionBuy, n, EntryOrderTypeMarket, 0, 0, 0,
                                     StopOrderTypeNone, 0, 0, 0, TargetOrderTypeNone, 0, 0, 0);
    EXPECT_TRUE(def->executeOrderPlex(plex));
}

} // namespace
