/*
 * Answers contract lookups by queueing them on a shared workstation engine and passing the outcome
 * to the trading library. The first request obtains the engine, applies the log levels and
 * subscribes to its connection events; later requests reuse it. The engine then calls back with a
 * cancellation, an invalid specifier or the loaded contracts, and each goes to the contract list
 * or the contract consumer. Stopping drops the engine first, and a request after that would obtain
 * one again.
 */
#include "providers/tws/ContractInfoServiceProvider.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "providers/tws/EngineRegistry.h"
#include "providers/tws/TWSAPI.h"
#include "spinterfaces/EventCodes.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/IContractInfoServiceConsumer.h"
#include "spinterfaces/IContracts.h"
#include "spinterfaces/ServiceProviderBaseMembers.h"

#include <exception>
#include <random>

namespace brokerlink {

namespace {

constexpr const char* sourcePrefix = "BrokerlinkSP.ContractInfoServiceProvider::";

} // namespace

// 1 to 2147483647, drawn from a source seeded once per thread.
int32_t drawClientId() {
    // Seeded at the thread's first draw; later draws go on with the same sequence.
    thread_local std::mt19937 source{std::random_device{}()};
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    // The draw is at least 0 and below 1, so truncation gives 0 to 2147483646 and the added 1
    // keeps 0 out: 0.5 becomes 1073741823 and then 1073741824.
    return static_cast<int32_t>(uniform(source) * 2147483647.0) + 1;
}

ContractInfoServiceProvider::ContractInfoServiceProvider(platform::Passkey<ContractInfoServiceProvider>)
    : BrokerlinkServiceProvider("IB TWS Contract Info Service Provider", korvanesp::SPRoleContractData, sourcePrefix) {
    settings_.server = "127.0.0.1";
}
ContractInfoServiceProvider::~ContractInfoServiceProvider() = default;

std::shared_ptr<ContractInfoServiceProvider> createContractInfoServiceProvider() {
    // Shared ownership is required, since RequestContractDetails hands the engine
    // shared_from_this().
    return std::make_shared<ContractInfoServiceProvider>(ContractInfoServiceProvider::key());
}

void ContractInfoServiceProvider::TWSLogLevel(int32_t value) {
    guarded("TWSLogLevel", [&] {
        // Tested before the cast, so a refused value leaves the earlier level in place. An
        // accepted one reaches the engine only when RequestContractDetails next obtains one.
        if (value < TWSLogLevelSystem || value > TWSLogLevelDetail)
            throw platform::Error(platform::errors::InvalidArgument, std::string(sourcePrefix) + "TWSLogLevel",
                                  "Value must be one of the TWSLogLevels enum");
        settings_.twsLogLevel = static_cast<TWSLogLevels>(value);
    });
}

korvanesp::ServiceProviderDetails ContractInfoServiceProvider::Details() const {
    // Borrows the details of a throwaway realtime provider and replaces only the comments, so the
    // other fields stay the same for both.
    auto d = createRealtimeDataServiceProvider()->Details();
    d.comments = "Contract details from the broker's trading workstation";
    return d;
}

void ContractInfoServiceProvider::dropEngine() {
    if (!engine_) return;
    // Moved to a local first: the engine stays alive through the release, and a nested call finds
    // engine_ empty and returns.
    auto engine = std::move(engine_);
    engine_.reset();
    engineConnections_.clear();
    // Forced, so the registry disconnects an active engine and clears its entry even while other
    // holders remain or keepConnection is set.
    EngineRegistry::instance().releaseEngine(engine.get(), true);
}

void ContractInfoServiceProvider::unlinked() {
    // Before the base step, so the engine disconnects while it still reports to this provider's
    // consumer; the base step would move it to another's.
    dropEngine();
    BrokerlinkServiceProvider::unlinked();
    contractConsumer_.reset();
}

void ContractInfoServiceProvider::RequestContractDetails(const std::shared_ptr<korvanesp::IContracts>& pContracts) {
    guarded("IContractInfoServiceProvider_RequestContractDetails", [&] {
        if (!engine_) {
            // The drawn id stays in the settings, so an engine obtained after a drop asks for the
            // same id. It is also part of the registry's key: another provider shares this engine
            // only if it is given that id.
            if (settings_.clientID == -1) settings_.clientID = drawClientId();
            engine_ = EngineRegistry::instance().obtainEngine(
                settings_.server, settings_.port, settings_.clientID, settings_.providerKey,
                settings_.connectionRetryIntervalSecs, settings_.keepConnection);
            // Log levels are not part of the registry's key, so on an engine that is already
            // shared they change for its other holders too.
            engine_->logLevel(settings_.logLevel);
            engine_->TWSLogLevel(settings_.twsLogLevel);
            engineConnections_.push_back(engine_->ConnectFailed.connect([this](const std::string& d, bool retrying) {
                guarded("mTWSAPI_ConnectFailed", [&] {
                    notify(retrying ? korvanesp::ContractInfoEventRetryingConnection
                                    : korvanesp::ContractInfoEventCantConnect,
                           d);
                });
            }));
            engineConnections_.push_back(engine_->ConnectionToTWSClosed.connect([this](bool reconnecting) {
                guarded("mTWSAPI_ConnectionToTWSClosed", [&] {
                    if (reconnecting)
                        notify(korvanesp::ContractInfoEventReconnecting, "Lost connection to TWS (reconnecting)");
                    else
                        notify(korvanesp::ContractInfoEventConnectionLost, "Lost connection to TWS");
                });
            }));
            engineConnections_.push_back(engine_->Disconnected.connect([this](const std::string& reason) {
                guarded("mTWSAPI_Disconnected", [&] { notify(korvanesp::ContractInfoEventDisconnected, reason); });
            }));
        }
        // The local copy keeps the engine alive if a callback during the call leads to dropEngine.
        auto engine = engine_;
        engine->RequestContract(pContracts->ContractSpecifier(), pContracts, shared_from_this());
    });
}

void ContractInfoServiceProvider::notify(int32_t code, const std::string& message) {
    // The copy keeps the consumer alive should its handler stop this provider. Without a consumer
    // the event is dropped.
    if (auto consumer = contractConsumer_) consumer->NotifyEvent(code, message, nullptr, handle_);
}

void ContractInfoServiceProvider::cancelRequest(const TWSContractDetailsRequestQueueEntry& request,
                                                const std::string& reason) {
    guarded("ContractDetailsRequester_cancelRequest", [&] {
        // Order submitter requests carry no list, hence the test. The reason goes to the list
        // itself, not to the contract consumer.
        if (request.korvaneContracts) request.korvaneContracts->ServiceProviderCantHandle(reason, name_);
    });
}

void ContractInfoServiceProvider::contractSpecifierInvalid(const TWSContractDetailsRequestQueueEntry& request,
                                                           const std::string& reason) {
    guarded("ContractDetailsRequester_contractSpecifierInvalid", [&] {
        if (auto consumer = contractConsumer_)
            consumer->NotifyEvent(korvanesp::ContractInfoEventSpecifierInvalid, reason, request.korvaneContracts,
                                  handle_);
    });
}

void ContractInfoServiceProvider::contractsLoaded(const TWSContractDetailsRequestQueueEntry& request) {
    guarded("ContractDetailsRequester_contractsLoaded", [&] {
        // The list is filled before LoadComplete, so the consumer finds every contract in it. With
        // no contracts found, LoadComplete is still sent.
        for (const auto& c : request.localContracts)
            request.korvaneContracts->AddContract(c->korvaneContract);
        if (auto consumer = contractConsumer_) consumer->LoadComplete(handle_, request.korvaneContracts);
    });
}

} // namespace brokerlink
