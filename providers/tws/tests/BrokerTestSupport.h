// The world around the broker provider in its tests: a manual loop, the fake workstation on it, the
// registry's common consumer, the ticker's service consumer and data consumer, and the library's own
// contracts (ES future, June 2007, GLOBEX, USD, local symbol ESM7).
#pragma once
#include "api/contracts/Contract.h"
#include "api/contracts/ContractInternal.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/contracts/ContractSpecifierInternal.h"
#include "api/orders/Execution.h"
#include "platform/Format.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/ManualLoop.h"
#include "platform/Variant.h"
#include "providers/tws/EngineRegistry.h"
#include "providers/tws/TWSAPI.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IContractSpecifier.h"
#include "spinterfaces/IRealtimeDataInputServiceConsumer.h"
#include "testing/ThreadState.h"
#include "testing/fakes/FakeWorkstation.h"
#include "testing/fakes/RecordingConsumers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace brokerlink::test {

// Records what the engine and providers report and supplies a fixture that brings up an engine
// against a fake workstation. The fixture installs its common consumer in the registry before it
// asks for the engine, then settles the loop so that the connection can complete. Tests push
// messages through deliver and compare the recorded strings and pairs with what they expect. The
// registry is shared state, so it is reset around each test.
class CommonConsumer : public korvanesp::ICommonServiceConsumer {
public:
    void FatalServiceProviderError(int32_t code, const std::string& source, const std::string& message,
                                   int32_t handle) override {
        // The handle comes last, so a provider linked with handle 2 leaves an entry ending in "
        // 2".
        fatal.push_back(std::to_string(code) + " " + source + " " + message + " " + std::to_string(handle));
    }
    std::shared_ptr<korvanesp::IContract> NewContract() override {
        return std::dynamic_pointer_cast<korvanesp::IContract>(korvane::createContract());
    }
    std::shared_ptr<korvanesp::IContracts> NewContracts() override { return nullptr; }
    std::shared_ptr<korvanesp::IContractSpecifier> NewContractSpecifier() override {
        return std::dynamic_pointer_cast<korvanesp::IContractSpecifier>(korvane::createContractSpecifier());
    }
    std::shared_ptr<korvanesp::IExecution> NewExecution() override { return korvane::createExecution(); }
    void NotifyListeners(const platform::Variant& value, int32_t valueType,
                         const std::shared_ptr<platform::Object>&) override {
        // Value type 1 is log text and goes to logs; other types are kept with their value, so a
        // test can check the kind as well as the content.
        if (valueType == 1)
            logs.push_back(platform::CStr(value));
        else
            records.push_back({valueType, value});
    }
    void RegisterServiceProvider(int32_t handle, int32_t role) override { registered.push_back({handle, role}); }
    void ServiceProviderError(int32_t code, const std::string& message, int32_t handle) override {
        errors.push_back(std::to_string(code) + " " + message + " " + std::to_string(handle));
    }
    // Compares the whole line after adding the prefix, so the caller passes the text without
    // "BrokerlinkSP: " and a partial text does not match.
    bool logged(const std::string& text) const {
        for (const auto& l : logs)
            if (l == "BrokerlinkSP: " + text) return true;
        return false;
    }
    std::vector<std::string> fatal, logs, errors;
    std::vector<std::pair<int32_t, platform::Variant>> records;
    std::vector<std::pair<int32_t, int32_t>> registered;
};

class ServiceConsumer : public korvanesp::IRealtimeDataInputServiceConsumer {
public:
    // The handle is dropped, so an expected entry is just code and message, such as "2307
    // release".
    void NotifyEvent(int32_t code, const std::string& message, int32_t) override {
        events.push_back(std::to_string(code) + " " + message);
    }
    std::vector<std::string> events;
};

// Fills the library's own objects through the setters that take the library key, then hands out
// the interface the providers work with. The expiry is a full day, 20070615, while a contract
// request carries just the month, 200706.
inline std::shared_ptr<korvanesp::IContract> esContract() {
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
    return std::dynamic_pointer_cast<korvanesp::IContract>(contract);
}

// Builds a new contract on each call; the returned pointer is all the caller needs to hold.
inline std::shared_ptr<korvanesp::IContractSpecifier> esSpecifier() {
    return esContract()->Specifier();
}

// A subscriber of an engine slot that only records.
class Subscriber : public MarketDataSubscriber {
public:
    // The prefix "data" or "depth" keeps the two refusals apart in the one list.
    void notifyMarketDataError(const std::string& m) override { calls.push_back("data " + m); }
    void notifyMarketDepthError(const std::string& m) override { calls.push_back("depth " + m); }
    void marketDataSlotReleased() override { calls.push_back("released"); }
    std::vector<std::string> calls;
};

// A loop, a fake workstation on 127.0.0.1:7496 and an engine obtained for it.
class EngineFixture : public ::testing::Test {
public:
    // This body runs after the members are built and the destructor's body before they are
    // destroyed, so both resets happen while the loop, workstation and consumers exist.
    EngineFixture() { EngineRegistry::reset(); }
    ~EngineFixture() override { EngineRegistry::reset(); }

    // Returns without running the loop, so the engine is not connected yet. Tests use that gap to
    // queue requests before the connection is up; call tws.settle() to let it complete.
    std::shared_ptr<TWSAPI> obtain(int32_t retrySecs = 10, int32_t clientId = 5, bool keep = false) {
        EngineRegistry::instance().setSharedServiceConsumer(this, common);
        auto e = EngineRegistry::instance().obtainEngine("127.0.0.1", 7496, clientId, "", retrySecs, keep);
        return e;
    }
    // The server version is set before the engine is obtained, so that it is in place when the
    // connection is made. The state is checked with EXPECT because ASSERT cannot be used in a
    // function that returns a value; a failed connection is therefore reported but the test goes
    // on.
    std::shared_ptr<TWSAPI> connected(int32_t serverVersion = 23, int32_t retrySecs = 10) {
        tws.core.serverVersion = serverVersion;
        auto e = obtain(retrySecs);
        tws.settle();
        EXPECT_EQ(e->connectionState(), ConnConnected);
        // Drops what the engine sent while connecting, so a test's expected list starts with its
        // own requests.
        tws.core.messages.clear();
        tws.core.allMessages.clear();
        return e;
    }
    // Delivers the messages as one arrival and lets the engine decode them.
    void deliver(const std::vector<testsupport::Fields>& messages) {
        std::string bytes;
        for (const auto& m : messages)
            bytes += testsupport::wireBytes(m);
        tws.peer().send(bytes);
        tws.settle(2);
    }

    // Declared first and so destroyed last, after the members built on it.
    platform::ManualLoop loop;
    testsupport::ThreadStateGuard threadState; // after the loop: the services go before it
    // Has to use the same address and port as obtain, or the engine finds nobody listening.
    testsupport::ManualWorkstation tws{loop, "127.0.0.1", 7496};
    std::shared_ptr<CommonConsumer> common = std::make_shared<CommonConsumer>();
    std::shared_ptr<testsupport::RecordingDataConsumer> data = std::make_shared<testsupport::RecordingDataConsumer>();
    std::shared_ptr<Subscriber> subscriber = std::make_shared<Subscriber>();
};

} // namespace brokerlink::test
