#include "providers/quotetracker/QTHistDataReader.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "providers/quotetracker/Globals.h"
#include "providers/quotetracker/QTReaderSupport.h"
#include "spinterfaces/EventCodes.h"
#include "spinterfaces/IBarDataConsumer.h"
#include "spinterfaces/IBarDataInputServiceConsumer.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/ReportingErrors.h"

#include <exception>

namespace tickferry {

namespace {
constexpr const char* sourcePrefix = "Tickferry.QTHistDataReader::";
}

QTHistDataReader::QTHistDataReader(platform::Passkey<QTHistDataServiceProvider>,
                                   const std::shared_ptr<QTHistDataServiceProvider>& provider,
                                   std::shared_ptr<korvanesp::ICommonServiceConsumer> registry,
                                   std::shared_ptr<korvanesp::IBarDataConsumer> dataConsumer,
                                   std::shared_ptr<korvanesp::IBarDataInputServiceConsumer> serviceConsumer,
                                   const QTConnectionSettings& settings)
    : QTReader(provider, std::move(registry), std::move(dataConsumer), std::move(serviceConsumer), settings,
               sourcePrefix) {}

QTHistDataReader::~QTHistDataReader() {
    qtapiConnections_.clear();
    if (qtapi_) gReleaseQTAPI(platform::libraryKey, qtapi_.get());
}

void QTHistDataReader::FetchBars(const korvanesp::BarDataSpecifier& barSpecifier) {
    guarded("IBarDataReader_FetchBars", [&] {
        if (inProgress_) throw platform::Error(platform::errors::InvalidState, "", "Request already in progress");
        if (!isHistoricalBarUnit(barSpecifier.barUnit)) {
            notify(korvanesp::BarDataEventRequestNotSupported, "Bar time unit not supported");
            return;
        }
        inProgress_ = true;
        waitingForData_ = true;
        readyCalled_ = false;
        request_ = barSpecifier;
        if (!qtapi_) {
            takeConnection(
                qtapi_, settings_, registry_, qtapiConnections_, [this] { onConnected(); },
                [this](const std::string& d, bool retrying) { onConnectFailed(d, retrying); },
                [this](bool reconnecting) { onConnectionClosed(reconnecting); });
        }
        if (qtapi_ && qtapi_->connectionState() == ConnConnected) sendRequest();
    });
}

void QTHistDataReader::sendRequest() {
    auto qtapi = qtapi_;
    if (!qtapi) return;
    if (!readyCalled_) {
        readyCalled_ = true;
        if (auto consumer = serviceConsumer_) consumer->Ready();
    }
    if (!qtapi_) return; // the consumer released the reader
    requestHandle_ = qtapi->requestHistoricalBarData(request_, shared_from_this(), lockId_);
}

void QTHistDataReader::waitingForLock(int32_t lockId) {
    lockId_ = lockId;
}

void QTHistDataReader::lockAcquired(int32_t lockId) {
    guarded("LockConsumer_lockAcquired", [&] {
        if (lockId != lockId_)
            throw platform::Error(platform::errors::InvalidState, std::string(sourcePrefix) + "lockAcquired",
                                  "Lock id acquired is " + std::to_string(lockId) + ": expected " +
                                      std::to_string(lockId_));
        // A lock that comes while the connection is down is kept; the request goes out on Connected.
        if (inProgress_ && waitingForData_ && qtapi_ && qtapi_->canSend()) sendRequest();
    });
}

void QTHistDataReader::onConnected() {
    guarded("mQTAPI_Connected", [&] {
        notify(korvanesp::BarDataEventConnected, "Connected to data source");
        // Bars already complete are still served; a reader still queued for the lock waits for it.
        if (!inProgress_ || !waitingForData_ || !qtapi_) return;
        if (lockId_ != 0 && !qtapi_->lockManager().holdsLock(lockId_, shared_from_this())) return;
        sendRequest();
    });
}

void QTHistDataReader::onConnectFailed(const std::string& description, bool retrying) {
    guarded("mQTAPI_ConnectFailed", [&] {
        notify(retrying ? korvanesp::BarDataEventRetryingConnection : korvanesp::BarDataEventCantConnect, description);
    });
}

void QTHistDataReader::onConnectionClosed(bool reconnecting) {
    guarded("mQTAPI_ConnectionClosed", [&] {
        // A request not complete has ended with the connection; its handle names nothing now.
        if (waitingForData_) requestHandle_ = -1;
        if (reconnecting)
            notify(korvanesp::BarDataEventConnectionLostReconnecting, "Lost connection to QT (reconnecting)");
        else
            notify(korvanesp::BarDataEventConnectionLost, "Lost connection to QT");
    });
}

void QTHistDataReader::FireNextBar() {
    guarded("IBarDataReader_FireNextBar", [&] {
        if (waitingForData_) {
            firePending_ = true;
            return;
        }
        deliverNext();
    });
}

void QTHistDataReader::deliverNext() {
    auto qtapi = qtapi_;
    if (!qtapi || requestHandle_ < 0) return;
    korvanesp::BarData bar;
    int32_t barLength = 0;
    velmora::TimePeriodUnits barUnits{};
    int32_t openInterest = 0;
    const bool got =
        qtapi->readHistoricalBar(requestHandle_, bar.timestamp, barLength, barUnits, bar.openValue, bar.highValue,
                                 bar.lowValue, bar.closeValue, bar.volume, bar.tickVolume, openInterest);
    if (got) {
        if (auto consumer = dataConsumer_) consumer->Bar(bar, barLength, barUnits);
        return;
    }
    inProgress_ = false;
    requestHandle_ = -1;
    if (auto consumer = serviceConsumer_) consumer->BarDataComplete();
}

void QTHistDataReader::barsReady() {
    guarded("barsReady", [&] {
        waitingForData_ = false;
        if (!firePending_) return;
        firePending_ = false;
        deliverNext();
    });
}

void QTHistDataReader::notifyNoData(const std::string& text) {
    guarded("notifyNoData", [&] { notify(korvanesp::BarDataEventRequestFailed, text); });
}

void QTHistDataReader::CancelFetch() {
    guarded("IBarDataReader_CancelFetch", [&] {
        if (auto qtapi = qtapi_) qtapi->cancelHistoricalBarData(requestHandle_, lockId_, shared_from_this());
    });
}

void QTHistDataReader::ReleaseDataStore() {
    guarded("IBarDataReader_ReleaseDataStore", [&] {
        finishStep();
        if (auto provider = provider_.lock()) provider->removeReader(platform::libraryKey, this);
    });
}

void QTHistDataReader::finishStep() {
    auto self = shared_from_this();
    if (auto qtapi = qtapi_) {
        // The request goes with the reader: bars in or queued are dropped at once, a request at the program
        // at its end; either way the lock passes to the next reader of the symbol. A lock with no request
        // behind it (the request ended with a lost connection, or never got the lock) is given back too, or
        // nobody could fetch the symbol on this connection again.
        if (requestHandle_ >= 0)
            qtapi->cancelHistoricalBarData(requestHandle_, lockId_, self);
        else if (inProgress_ && waitingForData_ && lockId_ != 0)
            qtapi->cancelHistoricalBarData(-1, lockId_, self);
        requestHandle_ = -1;
        // Still listening: the last user's release disconnects, and the consumer hears 2202 now.
        gReleaseQTAPI(platform::libraryKey, qtapi.get());
        qtapiConnections_.clear();
        qtapi_.reset();
    }
    serviceConsumer_.reset();
    dataConsumer_.reset();
}

} // namespace tickferry
