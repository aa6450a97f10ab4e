/*
 * Carries one contract's level-1 ticks from a shared connection to a data consumer, and the
 * connection's events to a service consumer. StartData keeps the contract and takes a connection
 * if none is held; the subscription follows at once if that connection is already up, otherwise
 * from onConnected. Ticks then enter through notifyTick, while the three connection handlers send
 * out status. StopData ends in finishStep, which gives the connection back and drops the consumers
 * and the contract, so later calls to subscribe or notifyTick find nothing to work on.
 */
#include "providers/quotetracker/QTRealtimeDataReader.h"

#include "providers/quotetracker/TickDelivery.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "providers/quotetracker/Globals.h"
#include "providers/quotetracker/QTReaderSupport.h"
#include "spinterfaces/EventCodes.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IRealtimeDataInputServiceConsumer.h"
#include "spinterfaces/IStreamingDataConsumer.h"
#include "spinterfaces/ReportingErrors.h"

#include <exception>

namespace tickferry {

namespace {
constexpr const char* sourcePrefix = "Tickferry.QTRealtimeDataReader::";
}

QTRealtimeDataReader::QTRealtimeDataReader(
    platform::Passkey<QTRealtimeDataServiceProvider>, const std::shared_ptr<QTRealtimeDataServiceProvider>& provider,
    std::shared_ptr<korvanesp::ICommonServiceConsumer> registry,
    std::shared_ptr<korvanesp::IStreamingDataConsumer> dataConsumer,
    std::shared_ptr<korvanesp::IRealtimeDataInputServiceConsumer> serviceConsumer, const QTConnectionSettings& settings)
    : QTReader(provider, std::move(registry), std::move(dataConsumer), std::move(serviceConsumer), settings,
               sourcePrefix) {}

QTRealtimeDataReader::~QTRealtimeDataReader() = default;

void QTRealtimeDataReader::StartData(const std::shared_ptr<korvanesp::IContract>& contract, int32_t) {
    guarded("IRealtimeDataReader_StartData", [&] {
        contract_ = contract;
        // A reader that already holds a connection keeps it; taking another here would add a
        // second set of listeners and so double every notification.
        if (!qtapi_) {
            takeConnection(
                qtapi_, settings_, registry_, qtapiConnections_, [this] { onConnected(); },
                [this](const std::string& d, bool retrying) { onConnectFailed(d, retrying); },
                [this](bool reconnecting) { onConnectionClosed(reconnecting); });
        }
        // The pool may hand out a connection that is already logged on, so the subscription is
        // made here without waiting for onConnected.
        if (qtapi_ && qtapi_->connectionState() == ConnConnected) subscribe();
    });
}

// Passes in the handle held so far, -1 the first time, and stores the one returned. Does nothing
// before a contract and a connection are set or after finishStep has cleared them.
void QTRealtimeDataReader::subscribe() {
    if (!qtapi_ || !contract_) return;
    // The local copy keeps the connection alive through the call, even if the reader lets go of it
    // meanwhile.
    auto qtapi = qtapi_;
    subscription_ = qtapi->subscribeToL1Quotes(contract_, shared_from_this(), subscription_);
}

// Depth requests are accepted and ignored: no error, no notification.
void QTRealtimeDataReader::StartMarketDepth(int32_t) {}

void QTRealtimeDataReader::StopMarketDepth() {}

bool QTRealtimeDataReader::Supports(int32_t) {
    return false;
}

void QTRealtimeDataReader::StopData() {
    guarded("IRealtimeDataReader_StopData", [&] {
        finishStep();
        if (auto provider = provider_.lock()) provider->removeReader(platform::libraryKey, this);
    });
}

// Can be called again once finished: qtapi_ is then null and the remaining resets have no effect.
// The reader must be owned by a shared_ptr, and self keeps it alive to the end although its other
// owners may let go on the way.
void QTRealtimeDataReader::finishStep() {
    auto self = shared_from_this();
    if (auto qtapi = qtapi_) {
        const int32_t subscription = subscription_;
        // Cleared before the call, so that a nested call cannot unsubscribe the same handle again.
        // A handle of -1 means nothing was subscribed.
        subscription_ = -1;
        if (subscription >= 0) qtapi->unsubscribeFromL1Quotes(subscription);
        // Still listening: the last user's release disconnects, and the consumer hears 2302 now.
        gReleaseQTAPI(platform::libraryKey, qtapi.get());
        qtapiConnections_.clear();
        qtapi_.reset();
    }
    // Let go only after the release, which can still have a notification to pass on.
    serviceConsumer_.reset();
    dataConsumer_.reset();
    contract_.reset();
}

void QTRealtimeDataReader::onConnected() {
    guarded("mQTAPI_Connected", [&] {
        // Told before subscribing, so the consumer hears of the connection ahead of any tick the
        // subscription brings. If it stops the reader in answer, subscribe finds no connection and
        // returns.
        notify(korvanesp::RealtimeDataEventConnected, "Connected to data source");
        subscribe();
    });
}

void QTRealtimeDataReader::onConnectFailed(const std::string& description, bool retrying) {
    guarded("mQTAPI_ConnectFailed", [&] {
        notify(retrying ? korvanesp::RealtimeDataEventReconnecting : korvanesp::RealtimeDataEventCantConnect,
               description);
    });
}

// Leaves qtapi_ and subscription_ as they are, so that the next onConnected can subscribe again
// under the old handle.
void QTRealtimeDataReader::onConnectionClosed(bool reconnecting) {
    if (reconnecting)
        notify(korvanesp::RealtimeDataEventConnectionLostReconnecting, "Lost connection to QT (reconnecting)");
    else
        notify(korvanesp::RealtimeDataEventConnectionLost, "Lost connection to QT");
}

void QTRealtimeDataReader::notifyTick(const Tick& tick) {
    const auto consumer = dataConsumer_; // the consumer's call may stop this reader
    if (!consumer) return;
    deliverTick(*consumer, tick);
}

} // namespace tickferry
