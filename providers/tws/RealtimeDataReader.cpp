/*
 * Subscribes one contract's market data, and its depth if wanted, through a shared engine.
 * StartData obtains the engine and, once it is connected, requestMarketData takes a slot whose
 * number is kept in tickerId_; the data consumer is handed to the engine, while this class passes
 * on connection events and errors. StopData and fail both go through finishStep, which gives back
 * the slot before the engine. A tickerId_ of -1 means that no slot is held.
 */
#include "providers/tws/RealtimeDataReader.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "providers/tws/EngineRegistry.h"
#include "providers/tws/TWSAPI.h"
#include "spinterfaces/EventCodes.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IRealtimeDataInputServiceConsumer.h"
#include "spinterfaces/IStreamingDataConsumer.h"
#include "spinterfaces/ReportingErrors.h"
#include "spinterfaces/ServiceProviderBase.h"

#include <exception>

namespace brokerlink {

namespace {

constexpr const char* sourcePrefix = "BrokerlinkSP.RealtimeDataReader::";
constexpr const char* depthRefused = "Only market depth by position is supported";

} // namespace

// provider must not be null, as its handle is read here. It is afterwards held weakly, because the
// provider lists its readers and strong pointers both ways would keep both alive.
RealtimeDataReader::RealtimeDataReader(platform::Passkey<RealtimeDataServiceProvider>,
                                       std::shared_ptr<RealtimeDataServiceProvider> provider,
                                       std::shared_ptr<korvanesp::ICommonServiceConsumer> commonConsumer,
                                       std::shared_ptr<korvanesp::IStreamingDataConsumer> dataConsumer,
                                       std::shared_ptr<korvanesp::IRealtimeDataInputServiceConsumer> serviceConsumer,
                                       const ProviderSettings& settings)
    : provider_(provider), commonConsumer_(std::move(commonConsumer)), dataConsumer_(std::move(dataConsumer)),
      serviceConsumer_(std::move(serviceConsumer)), settings_(settings),
      handle_(provider->handle(platform::libraryKey)) {}

RealtimeDataReader::~RealtimeDataReader() = default;

// An exception in body ends the reader through fail. self keeps it alive when a callback in body
// makes the provider drop it.
template <typename F> void RealtimeDataReader::guarded(const char* member, F&& body) {
    auto self = shared_from_this();
    korvanesp::reportingErrors(
        body, [&](int32_t number, const std::string& description) { fail(member, number, description); });
}

void RealtimeDataReader::StartData(const std::shared_ptr<korvanesp::IContract>& contract, int32_t DomEventsRequired) {
    guarded("IRealtimeDataReader_StartData", [&] {
        // 0 asks for no depth and 1 for depth by position; another value is refused before an
        // engine is obtained. A 0 does not clear a wish for depth set earlier.
        if (DomEventsRequired == 1)
            marketDepthWanted_ = true;
        else if (DomEventsRequired != 0)
            throw platform::Error(platform::errors::InvalidArgument, "", depthRefused);
        contract_ = contract;
        if (!engine_) {
            engine_ = EngineRegistry::instance().obtainEngine(
                settings_.server, settings_.port, settings_.clientID, settings_.providerKey,
                settings_.connectionRetryIntervalSecs, settings_.keepConnection);
            engine_->logLevel(settings_.logLevel);
            engineConnections_.clear();
            engineConnections_.push_back(engine_->Connected.connect([this] { onConnected(); }));
            engineConnections_.push_back(engine_->ConnectFailed.connect(
                [this](const std::string& d, bool retrying) { onConnectFailed(d, retrying); }));
            engineConnections_.push_back(engine_->ConnectionToTWSClosed.connect(
                [this](bool reconnecting) { onConnectionClosed(reconnecting); }));
            engineConnections_.push_back(
                engine_->Disconnected.connect([this](const std::string& reason) { onDisconnected(reason); }));
            if (engine_ && engine_->connectionState() == ConnConnected)
                notify(korvanesp::RealtimeDataEventConnected, "Connected to " + engine_->connectionDescription());
        }
        // Tested afresh because the consumer may have called StopData from within the notice
        // above. If the engine is not connected yet, onConnected makes the request later.
        if (engine_ && engine_->connectionState() == ConnConnected) requestMarketData();
    });
}

void RealtimeDataReader::requestMarketData() {
    if (tickerId_ >= 0 || !engine_ || !contract_) return; // a slot held is requested again by the engine itself
    // The depth wish travels with the request, so depth asked for before a slot exists is not
    // lost.
    tickerId_ =
        engine_->RequestMarketDataEx(contract_->Specifier(), shared_from_this(), dataConsumer_, marketDepthWanted_);
}

void RealtimeDataReader::StartMarketDepth(int32_t DomEventsRequired) {
    guarded("IRealtimeDataReader_StartMarketDepth", [&] {
        if (DomEventsRequired != 1) throw platform::Error(platform::errors::InvalidArgument, "", depthRefused);
        if (!engine_) throw platform::Error(platform::vberr::ObjectNotSet, "", "Object variable not set");
        // The wish is recorded even with a slot in hand, so that a new request after a
        // disconnection asks for depth again. Without a slot, nothing is sent yet.
        marketDepthWanted_ = true;
        if (tickerId_ >= 0) engine_->RequestMarketDepth(tickerId_);
    });
}

void RealtimeDataReader::StopData() {
    guarded("IRealtimeDataReader_StopData", [&] {
        finishStep();
        if (auto provider = provider_.lock()) provider->removeReader(platform::libraryKey, this);
    });
}

void RealtimeDataReader::StopMarketDepth() {
    guarded("IRealtimeDataReader_StopMarketDepth", [&] {
        if (!engine_) throw platform::Error(platform::vberr::ObjectNotSet, "", "Object variable not set");
        // Clearing the wish keeps later requests from bringing depth back; the market data itself
        // goes on.
        marketDepthWanted_ = false;
        if (tickerId_ >= 0) engine_->cancelMarketDepth(tickerId_);
    });
}

// One bit decides and the others are ignored: 2, 3 and 6 give true, 5 gives false.
bool RealtimeDataReader::Supports(int32_t capabilities) {
    return (capabilities & 2) != 0;
}

// The members are emptied before the engine is called, so a nested call finds nothing left to
// cancel or release. The slot is cancelled while the engine is still held, since releasing it
// first could leave the subscription running on an engine that others share.
void RealtimeDataReader::finishStep() {
    auto self = shared_from_this();
    if (engine_) {
        auto engine = std::move(engine_);
        engine_.reset();
        engineConnections_.clear();
        const int32_t slot = tickerId_;
        tickerId_ = -1;
        if (slot >= 0) engine->CancelMarketData(slot);
        EngineRegistry::instance().releaseEngine(engine.get(), false);
    }
    serviceConsumer_.reset();
    dataConsumer_.reset();
    contract_.reset();
}

// commonConsumer_ is not cleared by finishStep, so the failure can still be reported while the
// reader shuts down and leaves the provider's list.
void RealtimeDataReader::fail(const char* member, int32_t number, const std::string& description) {
    auto self = shared_from_this();
    korvanesp::failMade(
        commonConsumer_, number, std::string(sourcePrefix) + member, description, handle_, [&] { finishStep(); },
        [&] {
            if (auto provider = provider_.lock()) provider->removeReader(platform::libraryKey, this);
        });
}

void RealtimeDataReader::notify(int32_t code, const std::string& message) {
    // A local copy holds the consumer, since StopData called from the event clears
    // serviceConsumer_.
    if (auto consumer = serviceConsumer_) consumer->NotifyEvent(code, message, handle_);
}

// A refused request is an event for the consumer and not a failure of the reader, which keeps its
// engine and slot number; the same holds for depth below.
void RealtimeDataReader::notifyMarketDataError(const std::string& message) {
    notify(korvanesp::RealtimeDataEventRequestFailed, message);
}

void RealtimeDataReader::notifyMarketDepthError(const std::string& message) {
    notify(korvanesp::RealtimeDataEventMarketDepthNotAvailable, message);
}

void RealtimeDataReader::onConnected() {
    guarded("mTWSAPI_Connected", [&] {
        if (!engine_) return;
        notify(korvanesp::RealtimeDataEventConnected, "Connected to " + engine_->connectionDescription());
        // Does nothing if the consumer stopped the reader during the notice or if a slot is still
        // held; after onDisconnected has cleared the slot it subscribes anew.
        requestMarketData();
    });
}

void RealtimeDataReader::onConnectFailed(const std::string& description, bool retrying) {
    guarded("mTWSAPI_ConnectFailed", [&] {
        notify(retrying ? korvanesp::RealtimeDataEventReconnecting : korvanesp::RealtimeDataEventCantConnect,
               description);
    });
}

// tickerId_ is left as it is, unlike in onDisconnected, because the engine renews a slot that is
// still held.
void RealtimeDataReader::onConnectionClosed(bool reconnecting) {
    guarded("mTWSAPI_ConnectionToTWSClosed", [&] {
        if (reconnecting)
            notify(korvanesp::RealtimeDataEventConnectionLostReconnecting, "Lost connection to TWS (reconnecting)");
        else
            notify(korvanesp::RealtimeDataEventConnectionLost, "Lost connection to TWS");
    });
}

void RealtimeDataReader::onDisconnected(const std::string& reason) {
    guarded("mTWSAPI_Disconnected", [&] {
        tickerId_ = -1; // the engine freed every slot
        notify(korvanesp::RealtimeDataEventDisconnected, reason);
    });
}

} // namespace brokerlink
