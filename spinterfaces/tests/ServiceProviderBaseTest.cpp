// The provider base on a small provider of its own: linking registers the role; Terminate and the fatal
// path finish every reader, then every writer, unlink and let the consumer go; a failure is reported under
// the provider's source and never leaves an entry point, even when the consumer raises while hearing it.
#include "spinterfaces/ServiceProviderBase.h"
#include "spinterfaces/ServiceProviderBaseMembers.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "spinterfaces/ICommonServiceConsumer.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// Writes what the provider tells it into the test's log, in the order of the calls, so that a test
// can compare a whole sequence as one list. The two flags make it raise from either call.
struct Consumer : korvanesp::ICommonServiceConsumer {
    explicit Consumer(Log& l) : log(l) {}
    void FatalServiceProviderError(int32_t errorCode, const std::string& source, const std::string& message,
                                   int32_t handle) override {
        // Logged before the raise below, so the log shows that the consumer was told even when it
        // fails while hearing it.
        log.push_back("fatal " + std::to_string(errorCode) + " " + source + " " + message + " " +
                      std::to_string(handle));
        if (raiseOnFatal) throw std::runtime_error("the consumer failed too");
    }
    std::shared_ptr<korvanesp::IContract> NewContract() override { return nullptr; }
    std::shared_ptr<korvanesp::IContracts> NewContracts() override { return nullptr; }
    std::shared_ptr<korvanesp::IContractSpecifier> NewContractSpecifier() override { return nullptr; }
    std::shared_ptr<korvanesp::IExecution> NewExecution() override { return nullptr; }
    void NotifyListeners(const platform::Variant&, int32_t, const std::shared_ptr<platform::Object>&) override {}
    void RegisterServiceProvider(int32_t handle, int32_t role) override {
        // Raised before the log line, so a refused registration leaves no "register" entry.
        if (raiseOnRegister) throw platform::Error(7, "Registry", "no room");
        log.push_back("register " + std::to_string(handle) + " " + std::to_string(role));
    }
    void ServiceProviderError(int32_t, const std::string&, int32_t) override {}

    // A reference: the log has to outlive the consumer.
    Log& log;
    bool raiseOnFatal = false;
    bool raiseOnRegister = false;
};

// Declared ahead because the two refer to each other: Made points to a Provider, and Provider's
// base takes Reader and Writer as arguments.
class Provider;

// A reader or writer that finishes once and then leaves its provider, as the providers' own do.
template <bool IsReader> struct Made {
    Made(std::string n, Log& l, const std::shared_ptr<Provider>& p) : name(std::move(n)), log(l), provider(p) {}
    // Defined below Provider, whose members it calls and which is still incomplete here.
    void finish(platform::LibraryKey);
    std::string name;
    Log& log;
    // Weak because the provider holds its readers and writers; a shared pointer back would keep
    // both alive for good.
    std::weak_ptr<Provider> provider;
};
using Reader = Made<true>;
using Writer = Made<false>;

// The smallest provider that the base accepts. The last constructor argument is put before a
// member's name to make the source of a reported failure, as in "Sample.Provider::FailingMember".
class Provider : public korvanesp::ServiceProviderBase<Provider, Reader, Writer> {
public:
    explicit Provider(Log& l) : ServiceProviderBase("Sample", korvanesp::SPRoleTickfile, "Sample.Provider::"), log(l) {}
    void LogLevel(korvanesp::LogLevels) override {}
    korvanesp::ServiceProviderDetails Details() const override { return {}; }

    std::shared_ptr<Reader> makeReader(const std::string& name) {
        // shared_from_this needs a provider already owned by a shared_ptr, so the tests make
        // theirs with make_shared.
        return createReader("MakeReader", [&] { return std::make_shared<Reader>(name, log, shared_from_this()); });
    }
    std::shared_ptr<Writer> makeWriter(const std::string& name) {
        return createWriter("MakeWriter", [&] { return std::make_shared<Writer>(name, log, shared_from_this()); });
    }
    int32_t failingMember() {
        // The lambda does nothing but throw, so its result type has to be spelled out; it is the
        // type of the value guarded answers with after the failure.
        return guarded("FailingMember", []() -> int32_t { throw std::logic_error("broken"); });
    }
    const std::shared_ptr<korvanesp::ICommonServiceConsumer>& consumer() const { return consumer_; }

    Log& log;

private:
    // Both hooks only leave a mark, which shows where they fall among the registration, the fatal
    // report and the finishing of readers and writers.
    void linked(const std::shared_ptr<korvanesp::ICommonServiceConsumer>&) override { log.push_back("linked"); }
    void unlinked() override { log.push_back("unlinked"); }
};

template <bool IsReader> void Made<IsReader>::finish(platform::LibraryKey) {
    log.push_back("finish " + name);
    // With the provider already gone there is no list left to leave.
    auto p = provider.lock();
    if (!p) return;
    // Chosen at compile time: this is a Reader in one instance and a Writer in the other, and each
    // fits only its own remove call.
    if constexpr (IsReader)
        p->removeReader(platform::libraryKey, this);
    else
        p->removeWriter(platform::libraryKey, this);
}

// The log is declared first because the other two hold references to it: members are built in this
// order and destroyed in reverse.
struct ServiceProviderBaseTest : ::testing::Test {
    Log log;
    std::shared_ptr<Consumer> consumer = std::make_shared<Consumer>(log);
    std::shared_ptr<Provider> provider = std::make_shared<Provider>(log);

    // A writer is made between two readers on purpose: the order "r1, r2, w1" then proves grouping
    // by kind, where the order of creation would give "r1, w1, r2". The log is cleared so that
    // only what follows the setup is compared.
    void linkWithReadersAndWriters() {
        provider->Link(consumer, 5);
        provider->makeReader("r1");
        provider->makeWriter("w1");
        provider->makeReader("r2");
        log.clear();
    }
};

TEST_F(ServiceProviderBaseTest, TerminateFinishesReadersThenWritersUnlinksAndLetsTheConsumerGo) {
    provider->Link(consumer, 5);
    // The hook runs before the registration; 5 is the handle given to Link and 1 is
    // SPRoleTickfile.
    EXPECT_EQ(log, (Log{"linked", "register 5 1"}));
    EXPECT_EQ(provider->handle(platform::libraryKey), 5);
    // The returned pointers are dropped, so the readers and the writer live on only through the
    // provider's own lists.
    provider->makeReader("r1");
    provider->makeWriter("w1");
    provider->makeReader("r2");
    log.clear();

    provider->Terminate();
    EXPECT_EQ(log, (Log{"finish r1", "finish r2", "finish w1", "unlinked"}));
    EXPECT_TRUE(provider->readers(platform::libraryKey).empty());
    EXPECT_TRUE(provider->writers(platform::libraryKey).empty());
    EXPECT_FALSE(provider->consumer());
}

TEST_F(ServiceProviderBaseTest, AFailureIsReportedUnderTheMemberThenEverythingStops) {
    for (const bool consumerRaises : {false, true}) {
        SCOPED_TRACE(consumerRaises ? "the consumer raises" : "the consumer hears it");
        log.clear();
        // Each round needs a new provider, since the failure of the round before has unlinked the
        // old one. The consumer is shared, so its flag is set afresh.
        provider = std::make_shared<Provider>(log);
        consumer->raiseOnFatal = consumerRaises;
        linkWithReadersAndWriters();

        // Starts at -1 so that the 0 expected below can only have come from the failed member.
        int32_t result = -1;
        EXPECT_NO_THROW(result = provider->failingMember());
        EXPECT_EQ(result, 0);
        // A standard exception carries no error number and is reported as Unexpected, with its
        // text as the message and the linked handle 5 at the end. The report comes before anything
        // is finished.
        EXPECT_EQ(log, (Log{"fatal " + std::to_string(platform::errors::Unexpected) +
                                " Sample.Provider::FailingMember broken 5",
                            "finish r1", "finish r2", "finish w1", "unlinked"}));
        EXPECT_FALSE(provider->consumer());
    }
}

TEST_F(ServiceProviderBaseTest, ALinkTheRegistryRefusesIsReportedNotRaised) {
    consumer->raiseOnRegister = true;
    EXPECT_NO_THROW(provider->Link(consumer, 3));
    // The error keeps its number 7 and its text, but its source "Registry" gives way to the
    // provider's own. The handle 3 is reported although its registration failed, and "unlinked"
    // still answers the earlier "linked".
    EXPECT_EQ(log, (Log{"linked", "fatal 7 Sample.Provider::ICommonServiceProvider_Link no room 3", "unlinked"}));
    EXPECT_FALSE(provider->consumer());
}

TEST(ServiceProviderBase, AMadeObjectsFailureIsReportedThenItStopsAndLeavesWhateverTheConsumerRaises) {
    Log log;
    auto consumer = std::make_shared<Consumer>(log);
    consumer->raiseOnFatal = true;
    // Both the consumer and the stopping step raise here, and the leaving step must run all the
    // same.
    EXPECT_NO_THROW(korvanesp::failMade(
        consumer, 9, "Sample.Reader::Fetch", "lost", 2, [&] { throw std::runtime_error("stopping failed"); },
        [&] { log.push_back("left"); }));
    EXPECT_EQ(log, (Log{"fatal 9 Sample.Reader::Fetch lost 2", "left"}));
    // Without a consumer there is nobody to report to, but the object is still stopped.
    EXPECT_NO_THROW(korvanesp::failMade(
        nullptr, 9, "s", "d", 2, [&] { log.push_back("stopped"); }, [] {}));
    EXPECT_EQ(log.back(), "stopped");
}

} // namespace
