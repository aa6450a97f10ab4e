/*
 * Exercises the loading of a contract list through fake contract-info providers, from the first
 * request to the end-of-load event. The fixture builds one root, one specifier and one list, and
 * tests add the providers they need before calling Load. The fakes write to the same call log as
 * the fixture's NoMoreContractDetails handler, so comparing the log checks who was asked and in
 * what order. A fake answers inside Load unless answerAtOnce is cleared; complete() then delivers
 * the answer later, which lets a test look at a load that is still open.
 */
#include "api/contracts/Contracts.h"
#include "api/contracts/Contract.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviderError.h"
#include "api/core/ServiceProviders.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "spinterfaces/EventCodes.h"
#include "spinterfaces/IContracts.h"
#include "testing/ErrorAssertions.h"
#include "testing/fakes/FakeContractInfoProvider.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace korvane;
using namespace testsupport;

// Members are initialised in declaration order and lean on earlier ones: the specifier and the
// list come from root, and the event handler uses ends, log and list. A member moved above
// something it uses would read an object not yet built.
class ContractLoading : public ::testing::Test {
protected:
    std::shared_ptr<KorvaneAPI> root = createKorvaneAPI();
    std::shared_ptr<CallLog> log = makeCallLog();
    std::shared_ptr<ContractSpecifier> spec = root->newContractSpecifier("", "ES", "GLOBEX", SecTypeFuture);
    std::shared_ptr<Contracts> list = root->NewContracts(spec);
    int ends = 0;
    // The handler logs the list's size at the moment of the event, so "NoMoreContractDetails 2"
    // shows that both contracts were already in the list when it was raised.
    platform::Connection endConnection = list->NoMoreContractDetails.connect([this] {
        ++ends;
        log->push_back("NoMoreContractDetails " + std::to_string(list->Count()));
    });

    // Providers are asked in the order of these calls. Tests that compare the whole log clear it
    // afterwards, so that just the traffic of Load is left.
    std::shared_ptr<FakeContractInfoProvider> provider(const char* name, std::vector<std::string> found) {
        auto p = std::make_shared<FakeContractInfoProvider>(name, std::move(found), log);
        root->ServiceProviders()->add(p);
        return p;
    }
};

// With no provider to wait for, Load raises the end event before it returns. The specifier ends up
// locked even though no contract was found.
TEST_F(ContractLoading, WithoutAProviderTheLoadEndsInsideLoad) {
    list->Load();
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(list->Count(), 0);
    EXPECT_TRUE(spec->Locked(platform::libraryKey));
}

// An empty answer does not end the load: First finds nothing, Second is asked next, and a single
// end event follows with both contracts in place.
TEST_F(ContractLoading, AProviderThatFindsNothingHandsOnToTheNext) {
    provider("First", {});
    provider("Second", {"ESH7", "ESZ6"});
    log->clear();
    list->Load();
    EXPECT_EQ(*log,
              (CallLog{"First: RequestContractDetails", "Second: RequestContractDetails", "NoMoreContractDetails 2"}));
    // Positions start at 1, so the two contracts are items 1 and 2.
    EXPECT_EQ(list->item(1)->specifier()->localSymbol(), "ESH7");
    const std::string key = list->item(2)->key();
    EXPECT_EQ(list->item(platform::Variant(key)), list->item(2));
}

// First returns two contracts, so Second is not asked and ESM7 does not join the list. The proof
// is that the log has no entry for Second.
TEST_F(ContractLoading, TheFirstProviderThatFindsAnythingEndsTheChain) {
    provider("First", {"ESH7", "ESZ6"});
    provider("Second", {"ESM7"});
    log->clear();
    list->Load();
    EXPECT_EQ(*log, (CallLog{"First: RequestContractDetails", "NoMoreContractDetails 2"}));
}

TEST_F(ContractLoading, ALaterAnswerAndAReloadWithoutNotifications) {
    auto p = provider("Slow", {"ESZ6"});
    p->answerAtOnce = false;
    list->Load();
    EXPECT_EQ(ends, 0);
    p->complete();
    EXPECT_EQ(ends, 1);

    // Connected after the first load, so changes holds the events of the reload alone. The reload
    // drops the old ESZ6 without a removal event; the one entry expected is the addition made by
    // complete().
    std::vector<int32_t> changes;
    auto c = list->CollectionChanged.connect(
        [&](const velmora::CollectionChangeEvent& ev) { changes.push_back(ev.changeType); });
    list->Load();
    EXPECT_EQ(list->Count(), 0) << "emptied before the providers are asked";
    EXPECT_TRUE(changes.empty());
    p->complete();
    EXPECT_EQ(changes, std::vector<int32_t>{velmora::CollectionItemAdded});
}

// The two symbols differ only in case and count as the same key, so adding the second raises
// DuplicateKey out of Load. The first contract stays, which gives a count of 1, and the end event
// is not raised because the error cuts the load short.
TEST_F(ContractLoading, DuplicateKeysAreKeptOnce) {
    auto p = provider("Twice", {"ESZ6", "esz6"});
    expectError([&] { list->Load(); }, platform::vberr::DuplicateKey);
    EXPECT_EQ(list->Count(), 1);
    EXPECT_EQ(ends, 0);
}

// Events sent with a list surface on that list; those sent without one reach the root as a stored
// error plus a notification. Holding the answer back keeps the load open throughout, so the last
// check can show that none of these events ends it.
TEST_F(ContractLoading, EventsOfTheContractProvider) {
    auto p = provider("Db", {});
    p->answerAtOnce = false;
    list->Load();
    auto asList = std::dynamic_pointer_cast<korvanesp::IContracts>(list);

    std::vector<std::string> seen;
    auto c1 =
        list->ContractSpecifierInvalid.connect([&](const std::string& reason) { seen.push_back("invalid " + reason); });
    auto c2 = list->Notification.connect([&](const NotificationEvent& ev) {
        seen.push_back("notification " + std::to_string(ev.eventCode) + " " + platform::CStr(ev.eventMessage) +
                       (ev.source == std::static_pointer_cast<platform::Object>(list) ? " from the list" : ""));
    });
    auto c3 = list->TryLater.connect([&](const std::string& reason, const std::string& name) {
        seen.push_back("try later " + reason + " " + name);
    });
    // Fetching the stored error also clears it, so each event has to bring its own. The
    // notification's code is 900 every time, while the stored error carries the provider's code,
    // such as 2100.
    auto c4 = root->Notification.connect([&](const NotificationEvent& ev) {
        auto e = root->getServiceProviderError();
        seen.push_back("root " + std::to_string(ev.eventCode) + " " + std::to_string(e->errorCode()) + " " +
                       e->message() + " [" + e->serviceProviderName() + "]");
    });

    p->sendEvent(korvanesp::ContractInfoEventSpecifierInvalid, "no such symbol", asList);
    p->sendEvent(korvanesp::ContractInfoEventInformation, "busy", asList);
    asList->ServiceProviderCantHandle("overloaded", "Db");
    // Five codes put a prefix before the provider's text: "m" sent as a failed connection becomes
    // "Can't connect to Contract database: m". Code 2199 has no prefix, and its text passes
    // through as sent.
    struct Row {
        int32_t code;
        const char* prefix;
    } prefixes[] = {
        {korvanesp::ContractInfoEventCantConnect, "Can't connect to Contract database: "},
        {korvanesp::ContractInfoEventRetryingConnection, "Attempting again to connect to Contract database: "},
        {korvanesp::ContractInfoEventReconnecting, "Reconnecting to Contract database: "},
        {korvanesp::ContractInfoEventConnectionLost, "Lost connection to Contract database: "},
        {korvanesp::ContractInfoEventDisconnected, "Disconnected from Contract database: "},
        {2199, ""}};
    for (const auto& r : prefixes)
        p->sendEvent(r.code, "m", nullptr);

    EXPECT_EQ(seen, (std::vector<std::string>{
                        "invalid no such symbol",
                        "notification 2106 busy from the list",
                        "try later overloaded Db",
                        "root 900 2100 Can't connect to Contract database: m [Db]",
                        "root 900 2101 Attempting again to connect to Contract database: m [Db]",
                        "root 900 2103 Reconnecting to Contract database: m [Db]",
                        "root 900 2104 Lost connection to Contract database: m [Db]",
                        "root 900 2105 Disconnected from Contract database: m [Db]",
                        "root 900 2199 m [Db]",
                    }));
    EXPECT_EQ(ends, 0) << "no event ends a load";
}

// A answers under B's handle while the load is waiting for A. The answer is refused and the load
// stays open; otherwise one provider could end another's look-up.
TEST_F(ContractLoading, ProvidersCompleteOnlyTheirOwnLookUps) {
    auto a = provider("A", {});
    auto b = provider("B", {"ESZ6"});
    a->answerAtOnce = false;
    list->Load();
    a->completeAs = b->handle;
    expectError([&] { a->complete(); }, platform::errors::InvalidArgument);
    EXPECT_EQ(ends, 0);
}

TEST_F(ContractLoading, LoadFailuresNameTheList) {
    // A list can be made without a specifier; the lack is reported when Load is called.
    auto blank = root->NewContracts(nullptr);
    expectError([&] { blank->Load(); }, platform::vberr::ObjectNotSet, "Korvane25.Contracts::Load");

    class Failing : public FakeContractInfoProvider {
    public:
        using FakeContractInfoProvider::FakeContractInfoProvider;
        void RequestContractDetails(const std::shared_ptr<korvanesp::IContracts>&) override {
            throw platform::Error(5, "Failing::RequestContractDetails", "no database");
        }
    };
    root->ServiceProviders()->add(std::make_shared<Failing>("F"));
    try {
        list->Load();
        // Without this line, a Load that returned normally would skip the catch block and the test
        // would pass.
        ADD_FAILURE() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), 5);
        EXPECT_EQ(e.description(), "no database");
        // The number and description come through unchanged; only the source grows, with Load
        // chained to the provider's method.
        EXPECT_EQ(e.source(), platform::chainSource("Korvane25.Contracts::Load", "Failing::RequestContractDetails"));
    }
}

TEST_F(ContractLoading, RemovingNotifiesAndForeignContractsAreRefused) {
    provider("Db", {"ESH7", "ESZ6"});
    list->Load();
    // Connected after Load, so the two additions are not recorded and the removal is the one entry
    // expected.
    std::vector<int32_t> changes;
    auto c = list->CollectionChanged.connect(
        [&](const velmora::CollectionChangeEvent& ev) { changes.push_back(ev.changeType); });
    list->remove(1);
    EXPECT_EQ(changes, std::vector<int32_t>{velmora::CollectionItemRemoved});
    EXPECT_EQ(list->Count(), 1);
    expectError([&] { list->remove(5); }, platform::vberr::SubscriptOutOfRange);
    auto asList = std::dynamic_pointer_cast<korvanesp::IContracts>(list);
    expectError([&] { asList->AddContract(nullptr); }, platform::vberr::ObjectNotSet);
}

} // namespace
