/*
 * Runs workspaces, their tickers and the gathered executions and order plexes through a root made
 * afresh in each test. Some tests go the whole way from a ticker's executions to the root's list;
 * others register the workspace directly on a collection or hand it an event. Change logs show 1
 * for an addition and 2 for a removal and are compared whole, so an extra or missing notification
 * fails.
 */
#include "api/workspace/WorkSpaces.h"
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/core/tests/RegistryTestSupport.h"
#include "api/orders/Execution.h"
#include "api/orders/Executions.h"
#include "api/orders/OrderPlex.h"
#include "api/orders/OrderPlexes.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "api/workspace/WorkSpace.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "testing/ErrorAssertions.h"
#include "testing/fakes/FakeRealtimeDataProvider.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace korvane;
using namespace testsupport;

TEST(WorkSpaces, TheDefaultWorkspaceIsFoundInAnyCase) {
    auto root = createKorvaneAPI();
    auto workSpaces = root->WorkSpaces();
    EXPECT_EQ(workSpaces->Count(), 1);
    EXPECT_EQ(workSpaces->item(platform::Variant("$default")), root->defaultWorkSpace());
    EXPECT_EQ(workSpaces->item(platform::Variant("$DEFAULT")), root->defaultWorkSpace());
    EXPECT_EQ(root->Tickers(), root->defaultWorkSpace()->Tickers());
    // Collides with the "$default" added while the root was built. The insertion fails before
    // anything is stored, so the count stays 1.
    expectError([&] { workSpaces->add("$Default"); }, platform::vberr::DuplicateKey);
    EXPECT_EQ(workSpaces->Count(), 1);
}

TEST(WorkSpaces, RemoveTakesOutThatVeryWorkspace) {
    auto root = createKorvaneAPI();
    auto workSpaces = root->WorkSpaces();
    auto log = makeCallLog();
    workSpaces->addCollectionChangeListener(std::make_shared<LoggingChangeListener>(log));
    auto a = workSpaces->add("A");
    auto b = workSpaces->add("B");
    // After a rename the current name is another workspace's key: removal still goes by identity.
    a->name("B");
    workSpaces->remove(a);
    EXPECT_EQ(workSpaces->Count(), 2);
    EXPECT_EQ(workSpaces->item(platform::Variant("B")), b);
    // Two additions and one removal. The listener joined after "$default" was added and was not
    // told of it, or a third 1 would stand in front.
    EXPECT_EQ(*log, (CallLog{"CollectionChanged 1", "CollectionChanged 1", "CollectionChanged 2"}));
    expectError([&] { workSpaces->remove(a); }, platform::vberr::InvalidProcedureCall);

    auto defaultWorkSpace = root->defaultWorkSpace();
    // Only the collection's entry goes: the root's own references were set when it was built, and
    // remove does not touch them.
    workSpaces->remove(defaultWorkSpace);
    EXPECT_EQ(root->defaultWorkSpace(), defaultWorkSpace);
    EXPECT_EQ(root->Tickers(), defaultWorkSpace->Tickers());
}

TEST(WorkSpace, GathersTheExecutionsItIsTold) {
    auto root = createKorvaneAPI();
    auto workSpace = root->defaultWorkSpace();
    EXPECT_EQ(root->Executions(), workSpace->Executions());

    // As a ticker's executions report one, by a provider's blank execution.
    auto provider = std::make_shared<FakeRealtimeDataProvider>("Feed");
    root->ServiceProviders()->add(provider);
    auto execution = std::dynamic_pointer_cast<Execution>(provider->consumer()->NewExecution());
    ASSERT_NE(execution, nullptr);
    EXPECT_EQ(execution->execId(), "");
    // The id must be set before the execution is added, since the lookup below goes by it, in any
    // case: "E1" is found as "e1".
    execution->execId("E1");
    auto tickerExecutions = createExecutions();
    tickerExecutions->addCollectionChangeListener(workSpace);
    tickerExecutions->add(platform::libraryKey, execution);
    ASSERT_EQ(root->Executions()->Count(), 1);
    EXPECT_EQ(root->Executions()->item("e1"), execution);

    // An execution that goes away is fatal: the root reports it and every provider is removed.
    std::vector<std::string> errors;
    auto c = root->Error.connect(
        [&](const velmora::ErrorEvent& ev) { errors.push_back(std::to_string(ev.errorCode) + " " + ev.errorMessage); });
    // Built by hand while the execution is still in tickerExecutions: Change looks only at the
    // change type and the affected item.
    workSpace->Change(velmora::CollectionChangeEvent{tickerExecutions, velmora::CollectionItemRemoved, execution});
    EXPECT_EQ(errors,
              std::vector<std::string>{
                  std::to_string(platform::errors::Unexpected) +
                  " Unexpected execution deletion( occurred in Korvane25.Workspace::CollectionChangeListener_Change)"});
    EXPECT_TRUE(provider->terminated);
    EXPECT_EQ(root->Executions()->Count(), 1) << "the workspace does not repair its own list";
}

TEST(WorkSpace, FollowsTheExecutionsOfItsTickers) {
    auto root = createKorvaneAPI();
    // On this addition the workspace registers its forwarder with the ticker's executions. An
    // execution added there then passes through the forwarder to Change, which puts it in the list
    // the root shares with its default workspace.
    auto ticker = root->Tickers()->add(false, "ES");
    auto execution = createExecution();
    execution->execId("X1");
    ticker->Executions()->add(platform::libraryKey, execution);
    ASSERT_EQ(root->Executions()->Count(), 1);
    EXPECT_EQ(root->Executions()->item("X1"), execution);
}

TEST(WorkSpace, ListsEveryPlexThatBecameActiveOnce) {
    auto root = createKorvaneAPI();
    auto workSpace = root->defaultWorkSpace();
    auto plex = createOrderPlex();
    plex->key(platform::libraryKey, "P1");
    auto active = createOrderPlexes();
    active->addCollectionChangeListener(workSpace);
    active->add(platform::libraryKey, plex);
    // The workspace hears this removal too, but Change acts on a plex only when it is added.
    active->remove(plex);
    ASSERT_EQ(workSpace->OrderPlexes()->Count(), 1) << "a plex that completes stays listed";
    EXPECT_EQ(workSpace->OrderPlexes()->item(platform::Variant("p1")), plex);
}

TEST(Tickers, HandlesAreTheLowestFreeSlot) {
    auto root = createKorvaneAPI();
    auto tickers = root->Tickers();
    auto t0 = tickers->add(false);
    auto t1 = tickers->add(false);
    auto t2 = tickers->add(false);
    EXPECT_EQ(t0->handle(), 0);
    EXPECT_EQ(t1->handle(), 1);
    EXPECT_EQ(t2->handle(), 2);
    // No key was given, yet each ticker got its own: the set keeps size 3 only if no two keys are
    // equal.
    EXPECT_EQ((std::set<std::string>{t0->key(), t1->key(), t2->key()}).size(), 3u);
    EXPECT_FALSE(t0->key().empty());
    EXPECT_TRUE(t0->simulatedOrders(platform::libraryKey));
    // The flag runs opposite to simulatedOrders: false turns them on, true leaves them off. This
    // is also a fourth ticker, so one removal leaves 3.
    EXPECT_FALSE(tickers->add(true)->simulatedOrders(platform::libraryKey));

    tickers->remove(t1);
    EXPECT_EQ(t1->State(), TickerStateStopped);
    EXPECT_EQ(tickers->Count(), 3);
    EXPECT_EQ(tickers->add(false)->handle(), 1);
}

TEST(Tickers, ARefusedKeyMakesNothing) {
    auto root = createKorvaneAPI();
    auto tickers = root->Tickers();
    auto log = makeCallLog();
    auto listener = std::make_shared<LoggingChangeListener>(log);
    tickers->addCollectionChangeListener(listener);
    // The list keeps both registrations, so each addition is logged twice: two successful
    // additions give the four lines below, and the refused one gives none.
    tickers->addCollectionChangeListener(listener);

    auto es = tickers->add(false, "ES");
    expectError([&] { tickers->add(false, "ES"); }, platform::vberr::DuplicateKey);
    EXPECT_EQ(tickers->Count(), 1);
    EXPECT_EQ(tickers->item(platform::Variant("es")), es);
    EXPECT_EQ(tickers->add(false)->handle(), 1) << "the refused key took no handle";
    EXPECT_EQ(*log,
              (CallLog{"CollectionChanged 1", "CollectionChanged 1", "CollectionChanged 1", "CollectionChanged 1"}));

    // One removal takes out both registrations.
    tickers->removeCollectionChangeListener(listener.get());
    log->clear();
    tickers->add(false);
    EXPECT_TRUE(log->empty());
}

TEST(Tickers, StoppingATickerTakesItOutOnTheWay) {
    auto root = createKorvaneAPI();
    auto tickers = root->Tickers();
    auto t = tickers->add(false, "NQ");
    std::vector<int32_t> statesSeen;
    // Reads the state during the removal notification: the ticker is still closing when it leaves
    // the collection and is stopped only afterwards, before StopTicker returns.
    auto c = tickers->CollectionChanged.connect([&](const velmora::CollectionChangeEvent& ev) {
        if (ev.changeType == velmora::CollectionItemRemoved)
            statesSeen.push_back(std::dynamic_pointer_cast<Ticker>(ev.affectedItem)->State());
    });
    t->StopTicker();
    EXPECT_EQ(statesSeen, std::vector<int32_t>{TickerStateClosing});
    EXPECT_EQ(t->State(), TickerStateStopped);
    EXPECT_EQ(tickers->Count(), 0);
    t->StopTicker(); // ignored once stopped

    // A ticker of another collection with the same key leaves through its own collection.
    auto otherRoot = createKorvaneAPI();
    auto other = otherRoot->Tickers();
    tickers->add(false, "ES");
    auto theirs = other->add(false, "ES");
    // Both collections hold an "ES". Removal goes to the collection the ticker belongs to, so this
    // one stays at 1 and the other drops to 0; going by key here would take out the wrong ticker.
    tickers->remove(theirs);
    EXPECT_EQ(tickers->Count(), 1);
    EXPECT_EQ(other->Count(), 0);
}

} // namespace
