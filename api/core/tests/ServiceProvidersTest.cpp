/*
 * Runs the service provider registry against fake providers and checks what a caller can observe
 * of it. A provider given to add gets a handle and is linked; from inside that link it registers
 * its roles through its consumer, and later look-ups choose among the providers by role. Removal
 * terminates the provider and drops its entry. Results are read back by handle, from fields of the
 * fakes, from the root's events, or from a call log that provider and listener share so that the
 * order between them can be compared. Handles count up from 0 in a registry, so the literal
 * handles here depend on the order of the adds.
 */
#include "api/core/ServiceProviders.h"
#include "api/common/InfoListener.h"
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviderError.h"
#include "api/core/tests/RegistryTestSupport.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "spinterfaces/IBarDataWriter.h"
#include "spinterfaces/IOrderSubmitter.h"
#include "spinterfaces/IRealtimeDataReader.h"
#include "testing/ErrorAssertions.h"
#include "testing/fakes/FakeBarDataProvider.h"
#include "testing/fakes/FakeContractInfoProvider.h"
#include "testing/fakes/FakeOrderSubmissionProvider.h"
#include "testing/fakes/FakeOrderTicker.h"
#include "testing/fakes/FakeRealtimeDataProvider.h"
#include "testing/fakes/FakeTickfileProvider.h"
#include "testing/fakes/RecordingSubmissionConsumer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace korvane;
using namespace testsupport;

// The error source expected when a role registration is refused, whether it was made from inside
// Link or directly through the consumer.
constexpr const char* registerSource = "Korvane25.ServiceProviders::ICommonServiceConsumer_RegisterServiceProvider";

// GoogleTest builds a new fixture object for each test, so handles start at 0 again and no
// provider or listener carries over from one test to the next.
class Registry : public ::testing::Test {
protected:
    // Members are initialised in the order of their declaration, and registry is read from root,
    // so root has to stay first.
    std::shared_ptr<KorvaneAPI> root = createKorvaneAPI();
    std::shared_ptr<ServiceProviders> registry = root->ServiceProviders();
    std::shared_ptr<CallLog> log = makeCallLog();

    // Builds a fake from the arguments and adds it with neither name nor log level, so it keeps
    // the name it was constructed with. The concrete type is returned so that a test can read the
    // fake's own fields, such as handle or terminated. An error thrown by add passes through to
    // the test.
    template <class P, class... A> std::shared_ptr<P> added(A&&... args) {
        auto p = std::make_shared<P>(std::forward<A>(args)...);
        registry->add(p);
        return p;
    }
};

// One comparison fixes the whole sequence: the name is written and read back before Link, the role
// is registered from within Link, and the log level and the change event follow only after that.
TEST_F(Registry, HandshakeRunsInItsOrder) {
    registry->addCollectionChangeListener(std::make_shared<LoggingChangeListener>(log));
    auto p = std::make_shared<FakeRealtimeDataProvider>("default", log);
    EXPECT_EQ(registry->add(p, LogLevelHigh, "Feed"), p);
    EXPECT_EQ(*log, (CallLog{"Name write Feed", "Name read", "Link 0", "RegisterServiceProvider 2", "LogLevel 3",
                             "CollectionChanged 1"}));
    EXPECT_EQ(registry->providerName(platform::libraryKey, 0), "Feed");

    // Without a name the provider keeps its own; nothing is written.
    log->clear();
    auto q = std::make_shared<FakeBarDataProvider>("Bars", log);
    registry->add(q);
    // The first entry is enough to check, because a written name would be logged ahead of the
    // read.
    EXPECT_EQ(log->front(), "Name read");
    EXPECT_EQ(registry->providerName(platform::libraryKey, 1), "Bars");
}

TEST_F(Registry, RefusesTheSameObjectOrNameTwice) {
    auto p = added<FakeRealtimeDataProvider>("Feed");
    // This second add breaks both rules at once, since the name "Feed" is taken too. The message
    // shows that the object is compared before the name.
    expectError([&] { registry->add(p); }, platform::errors::InvalidArgument, "Korvane25.ServiceProviders::Add",
                "This Service Provider object has already been added");
    expectError([&] { registry->add(std::make_shared<FakeRealtimeDataProvider>("Feed")); },
                platform::errors::InvalidArgument, "Korvane25.ServiceProviders::Add",
                "A Service Provider with this name has already been added");
    // Names are compared with regard to case, so "feed" can stand beside "Feed". It gets handle 1,
    // which also shows that the two refused adds used up no handle.
    registry->add(std::make_shared<FakeRealtimeDataProvider>("feed"));
    EXPECT_EQ(registry->providerName(platform::libraryKey, 1), "feed");

    // An empty name counts as a name like another: it is accepted once and refused the second
    // time.
    added<FakeServiceProvider>("");
    expectError([&] { registry->add(std::make_shared<FakeServiceProvider>("")); }, platform::errors::InvalidArgument,
                "Korvane25.ServiceProviders::Add", "A Service Provider with this name has already been added");
}

// A handle is retired together with its entry. A had 0 and is gone, yet B gets 1, so a caller
// still holding 0 finds an empty name and never another provider.
TEST_F(Registry, HandlesAreNeverGivenTwice) {
    auto first = added<FakeRealtimeDataProvider>("A");
    registry->remove(first);
    EXPECT_TRUE(first->terminated);
    EXPECT_EQ(registry->providerName(platform::libraryKey, 0), "");
    auto second = added<FakeRealtimeDataProvider>("B");
    EXPECT_EQ(second->handle, 1);
    // Handles that name nothing are answered, not trusted.
    EXPECT_EQ(registry->providerName(platform::libraryKey, -1), "");
    EXPECT_EQ(registry->providerName(platform::libraryKey, 99), "");
    // Removing null, or a provider that has already been removed, does nothing; an exception from
    // either call would fail the test.
    registry->remove(nullptr);
    registry->remove(first);
}

// The entry is dropped only after Terminate has returned, so an error from Terminate reaches the
// caller with the provider still listed under its handle.
TEST_F(Registry, AFailingTerminateLeavesTheEntry) {
    class Stubborn : public FakeRealtimeDataProvider {
    public:
        using FakeRealtimeDataProvider::FakeRealtimeDataProvider;
        void Terminate() override { throw platform::Error(5, "Stubborn::Terminate", "busy"); }
    };
    // Stubborn must be added ahead of After: RemoveAll then meets the failing provider first, and
    // After shows whether the loop went on.
    auto stubborn = added<Stubborn>("Stubborn");
    auto after = added<FakeRealtimeDataProvider>("After");
    expectError([&] { registry->remove(stubborn); }, 5, "Stubborn::Terminate");
    EXPECT_EQ(registry->providerName(platform::libraryKey, 0), "Stubborn");
    expectError([&] { registry->RemoveAll(); }, 5);
    EXPECT_FALSE(after->terminated) << "RemoveAll stops at the failing provider";
}

TEST_F(Registry, RefusesRolesTheProviderDoesNotPlay) {
    // Declares the real-time role without the real-time interface.
    auto p = std::make_shared<FakeServiceProvider>("Pretender", std::vector<int32_t>{2});
    // The refusal travels from the registration through Link and out of add. The entry was made
    // before Link, so it survives; the steps after Link do not run.
    expectError([&] { registry->add(p); }, platform::errors::InvalidArgument, registerSource,
                "Caller is not a type 2 service provider object");
    EXPECT_EQ(registry->providerName(platform::libraryKey, 0), "Pretender") << "the entry stays";
    EXPECT_EQ(p->logLevel, LogLevelNone) << "no log level after a failed Link";
    // Being listed is not enough to serve: the role was never registered, so the look-up finds no
    // real-time provider although the entry exists.
    EXPECT_EQ(registry->CreateRealtimeDataReader(platform::libraryKey, nullptr, nullptr), nullptr);

    auto feed = added<FakeRealtimeDataProvider>("Feed");
    // Feed does play role 2, and 3 contains that bit (1 + 2), so the refusal of 3 shows that a
    // role has to match as a whole. The message quotes the number that was asked for.
    for (int32_t notARole : {0, 3, 32, 128}) {
        expectError([&] { feed->consumer()->RegisterServiceProvider(feed->handle, notARole); },
                    platform::errors::InvalidArgument, registerSource,
                    "Caller is not a type " + std::to_string(notARole) + " service provider object");
    }
}

// A provider's consumer accepts only the handle of the provider it was made for, and the check
// comes before any effect on the root or on the provider named.
TEST_F(Registry, ProvidersSpeakOnlyForThemselves) {
    auto a = added<FakeRealtimeDataProvider>("A");
    auto b = added<FakeRealtimeDataProvider>("B");
    std::vector<std::string> errors;
    auto c = root->Error.connect([&](const velmora::ErrorEvent& ev) { errors.push_back(ev.errorMessage); });

    // A raises a fatal error and registers a role under B's handle: both refused, nobody removed.
    expectError([&] { a->raiseFatalError(1, "src", "boom", b->handle); }, platform::errors::InvalidArgument);
    // A and B both play role 2, so only the foreign handle can be the ground for this refusal.
    expectError([&] { a->consumer()->RegisterServiceProvider(b->handle, 2); }, platform::errors::InvalidArgument);
    expectError([&] { a->raiseError(7, "oops", b->handle); }, platform::errors::InvalidArgument);
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(b->terminated);

    // A provider that registers under another handle from inside Link is refused the same way.
    auto c2 = std::make_shared<FakeRealtimeDataProvider>("C");
    c2->registerAs = a->handle;
    expectError([&] { registry->add(c2); }, platform::errors::InvalidArgument);

    // A removed provider speaks for nobody, even through the consumer it kept.
    auto kept = b->consumer();
    registry->remove(b);
    // The handle is B's own this time, so the error is InvalidState and not the InvalidArgument
    // given for a foreign handle: B has left the registry.
    expectError([&] { kept->FatalServiceProviderError(1, "src", "late", b->handle); }, platform::errors::InvalidState);
    EXPECT_FALSE(a->terminated);
}

// A fatal error from one provider takes down all of them. The root's Error event comes first,
// while the providers are still running; then each provider in turn is terminated and its removal
// announced.
TEST_F(Registry, FatalErrorReportsThenRemovesEveryProvider) {
    auto a = added<FakeRealtimeDataProvider>("A", log);
    auto b = added<FakeBarDataProvider>("B", log);
    registry->addCollectionChangeListener(std::make_shared<LoggingChangeListener>(log));
    std::vector<std::string> messages;
    auto c = root->Error.connect([&](const velmora::ErrorEvent& ev) {
        messages.push_back(std::to_string(ev.errorCode) + " " + ev.errorMessage);
        log->push_back("Error");
        // The removals have to go on although a client's handler throws; otherwise the log
        // compared below would end at "Error".
        throw std::runtime_error("a client's handler fails"); // swallowed
    });
    // The adds have filled the log with their handshakes, so it is emptied to leave only what the
    // fatal error causes.
    log->clear();
    a->raiseFatalError(42, "Reader::Read", "Socket closed", korvanesp::NoServiceProviderHandle);
    // With no handle given, the place before the colon stays empty. D below raises its error under
    // its own handle, and its name appears there.
    EXPECT_EQ(messages, std::vector<std::string>{"42 Socket closed( occurred in :Reader::Read)"});
    EXPECT_EQ(*log, (CallLog{"Error", "Terminate", "CollectionChanged 2", "Terminate", "CollectionChanged 2"}));
    EXPECT_TRUE(a->terminated && b->terminated);

    // The registry stays usable after it has been emptied: a new provider can be added and can
    // report in its turn.
    auto d = added<FakeRealtimeDataProvider>("D");
    messages.clear();
    d->raiseFatalError(1, "X::y", "bad");
    EXPECT_EQ(messages, std::vector<std::string>{"1 bad( occurred in D:X::y)"});
}

TEST_F(Registry, ProviderErrorsAreStoredAndNotified) {
    auto a = added<FakeRealtimeDataProvider>("A");
    std::vector<std::string> notes;
    auto c = root->Notification.connect([&](const NotificationEvent& ev) {
        // The event carries a fixed code and text, the same for both errors; the provider's own
        // code and message have to be fetched from the root.
        notes.push_back(std::to_string(ev.eventCode) + " " + platform::CStr(ev.eventMessage));
    });
    a->raiseError(11, "first");
    a->raiseError(12, "second");
    EXPECT_EQ(notes, (std::vector<std::string>{"900 A Service Provider error has occurred",
                                               "900 A Service Provider error has occurred"}));
    // Only one error is stored, so 12 has replaced 11. Fetching it also empties the store, which
    // is why the next call gives null.
    auto e = root->getServiceProviderError();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->errorCode(), 12);
    EXPECT_EQ(e->message(), "second");
    EXPECT_EQ(e->serviceProviderName(), "A");
    EXPECT_EQ(root->getServiceProviderError(), nullptr);

    a->raiseError(13, "anonymous", korvanesp::NoServiceProviderHandle);
    EXPECT_EQ(root->getServiceProviderError()->serviceProviderName(), "");
}

// The kinds are added in alternation, so the last real-time provider (FeedB) is not the last entry
// and the first bar provider (BarsA) is not the first. A look-up that ignored the kind would fail
// here.
TEST_F(Registry, LookUpsPickTheirProvider) {
    auto feedA = added<FakeRealtimeDataProvider>("FeedA");
    auto barsA = added<FakeBarDataProvider>("BarsA");
    auto feedB = added<FakeRealtimeDataProvider>("FeedB");
    auto barsB = added<FakeBarDataProvider>("BarsB");
    barsA->periods = {{5, velmora::TimePeriodMinutes}};
    barsB->periods = {{1, velmora::TimePeriodDays}};

    // The last real-time provider serves, the first bar provider serves.
    ASSERT_NE(registry->CreateRealtimeDataReader(platform::libraryKey, nullptr, nullptr), nullptr);
    EXPECT_TRUE(feedA->readers.empty());
    EXPECT_EQ(feedB->readers.size(), 1u);
    ASSERT_NE(registry->CreateBarDataReader(platform::libraryKey, nullptr, nullptr), nullptr);
    EXPECT_EQ(barsA->readers.size(), 1u);
    EXPECT_TRUE(barsB->readers.empty());

    // The periods come from the first bar provider alone and are not merged: the one-day period
    // that BarsB offers is missing from the list and is answered with False.
    ASSERT_EQ(root->SupportedHistoricalDataPeriods().size(), 1u);
    EXPECT_EQ(root->SupportedHistoricalDataPeriods()[0].length, 5);
    EXPECT_TRUE(platform::CBool(root->IsSupportedHistoricalDataPeriod(5, velmora::TimePeriodMinutes)));
    EXPECT_FALSE(platform::CBool(root->IsSupportedHistoricalDataPeriod(1, velmora::TimePeriodDays)));

    // A bar provider that cannot store is never asked for a writer.
    barsA->canWrite = false;
    EXPECT_NE(registry->CreateBarDataWriter(platform::libraryKey, nullptr, nullptr, ""), nullptr);
    EXPECT_TRUE(barsA->writers.empty());
    EXPECT_EQ(barsB->writers.size(), 1u);
}

TEST_F(Registry, WithoutProvidersLookUpsGiveNone) {
    // With no bar provider to ask, the answer is empty, which a caller can tell apart from the
    // False given for a period that is not supported.
    EXPECT_TRUE(root->IsSupportedHistoricalDataPeriod(1, velmora::TimePeriodDays).isEmpty());
    EXPECT_TRUE(root->SupportedHistoricalDataPeriods().empty());
    EXPECT_TRUE(root->SupportedInputTickfileFormats().empty());
    EXPECT_EQ(registry->CreateBarDataReader(platform::libraryKey, nullptr, nullptr), nullptr);
    EXPECT_EQ(registry->CreateOrderSubmitter(platform::libraryKey, nullptr, nullptr), nullptr);
    EXPECT_EQ(registry->tickfileProvider(platform::libraryKey, 4, ""), nullptr);
    auto onlyBars = added<FakeBarDataProvider>("Bars");
    onlyBars->canWrite = false;
    EXPECT_EQ(registry->CreateBarDataWriter(platform::libraryKey, nullptr, nullptr, ""), nullptr);
}

// The capabilities are sums of bits: 36 is 32 + 4, 37 is 32 + 4 + 1, and 5 is 4 + 1. Formats with
// the 4 are listed for input and those with the 1 for output, so "urn:x:a" is input only.
TEST_F(Registry, TickfileFormatsAreGatheredProviderByProvider) {
    auto format = [](const char* id, int32_t capabilities) {
        korvanesp::TickfileFormatSpecifier f;
        f.FormalID = id;
        f.capabilities = capabilities;
        return f;
    };
    auto one = added<FakeTickfileProvider>("One", std::vector{format("urn:x:a", 36), format("urn:x:b", 37)});
    auto two = added<FakeTickfileProvider>("Two", std::vector{format("urn:x:b", 5)});
    auto ids = [](const std::vector<TickfileFormatSpecifier>& formats) {
        std::vector<std::string> out;
        for (const auto& f : formats)
            out.push_back(f.FormalID);
        return out;
    };
    // A format that two providers offer is listed twice, in the order in which the providers were
    // added.
    EXPECT_EQ(ids(root->SupportedInputTickfileFormats()), (std::vector<std::string>{"urn:x:a", "urn:x:b", "urn:x:b"}));
    EXPECT_EQ(ids(root->SupportedOutputTickfileFormats()), (std::vector<std::string>{"urn:x:b", "urn:x:b"}));
    // Both providers can read "urn:x:b"; the one added first is chosen.
    EXPECT_EQ(
        std::dynamic_pointer_cast<FakeTickfileProvider>(registry->tickfileProvider(platform::libraryKey, 4, "urn:x:b")),
        one);
    EXPECT_EQ(
        std::dynamic_pointer_cast<FakeTickfileProvider>(registry->tickfileProvider(platform::libraryKey, 1, "urn:x:b")),
        one);
    EXPECT_EQ(
        std::dynamic_pointer_cast<FakeTickfileProvider>(registry->tickfileProvider(platform::libraryKey, 1, "urn:x:a")),
        nullptr);
}

TEST_F(Registry, TheBuiltInSimulatorIsAddedOnceAndMakesTheSubmitters) {
    auto changes = makeCallLog();
    registry->addCollectionChangeListener(std::make_shared<LoggingChangeListener>(changes));
    auto consumer = std::make_shared<RecordingSubmissionConsumer>();
    auto contract = makeOrderContract(0.25, 50);
    auto first = registry->CreateSimulatedOrderSubmitter(platform::libraryKey, consumer, contract);
    auto second = registry->CreateSimulatedOrderSubmitter(platform::libraryKey, consumer, contract);
    // Two submitters but a single change: the first call added the simulator, and the second found
    // it there.
    EXPECT_EQ(*changes, CallLog{"CollectionChanged 1"});
    EXPECT_EQ(registry->providerName(platform::libraryKey, 0), "Korvane Default Order Simulator");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->permittedOrderTypes(), 101);
    // Each submitter subscribes to the prices at once, without depth.
    EXPECT_EQ(consumer->calls, (std::vector<std::string>{"requestTickData", "requestTickData"}));
    first->finish();
    second->finish();

    // With a simulated provider of its own the registry asks that one, and adds nothing.
    auto other = createKorvaneAPI();
    auto sim = std::make_shared<FakeOrderSubmissionProvider>("Sim", korvanesp::SPRoleOrderSubmissionSimulated);
    other->ServiceProviders()->add(sim);
    other->ServiceProviders()->CreateSimulatedOrderSubmitter(platform::libraryKey, nullptr, nullptr);
    EXPECT_EQ(sim->consumers.size(), 1u);
    // Sim holds handle 0, so an empty name at handle 1 shows that no built-in simulator was added
    // beside it.
    EXPECT_EQ(other->ServiceProviders()->providerName(platform::libraryKey, 1), "");
    EXPECT_EQ(other->ServiceProviders()->CreateOrderSubmitter(platform::libraryKey, nullptr, nullptr), nullptr)
        << "no live provider";
}

TEST_F(Registry, ProviderLogValuesReachTheRootsInfoListeners) {
    class Recorder : public InfoListener {
    public:
        void notify(const InfoEvent& ev) override { values.push_back(platform::CStr(ev.data)); }
        std::vector<std::string> values;
    };
    auto recorder = std::make_shared<Recorder>();
    root->addInfoListener(recorder, VTLog);
    auto a = added<FakeRealtimeDataProvider>("A");
    a->consumer()->NotifyListeners(platform::Variant("connected"), VTLog, a);
    // The recorder was added for VTLog alone, so this value, sent as VTTrace, must not reach it.
    a->consumer()->NotifyListeners(platform::Variant("detail"), VTTrace, a);
    EXPECT_EQ(recorder->values, std::vector<std::string>{"connected"});
}

} // namespace
