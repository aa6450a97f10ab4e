/*
 * Replays recorded ticks at the consumer's pace. ReplayTickfile stores the request and sends it
 * once the connection is up; the connection then pushes ticks into queue_ through addTick, and
 * each FireNextTick takes one out. When the queue is empty, firePending_ remembers the demand
 * until addTick or noMoreTicks settles it. A request can also be sent from onConnected or
 * lockAcquired, so started_, historyComplete_ and lockId_ decide whether one is still due.
 */
#include "providers/quotetracker/QTTickfileReader.h"

#include "providers/quotetracker/TickDelivery.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "providers/quotetracker/Globals.h"
#include "providers/quotetracker/QTReaderSupport.h"
#include "spinterfaces/EventCodes.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IStreamingDataConsumer.h"
#include "spinterfaces/ITickfileInputServiceConsumer.h"
#include "spinterfaces/ReportingErrors.h"

#include <exception>

namespace tickferry {

namespace {
constexpr const char* sourcePrefix = "Tickferry.QTTickfileReader::";
}

QTTickfileReader::QTTickfileReader(platform::Passkey<QTTickfileServiceProvider>,
                                   const std::shared_ptr<QTTickfileServiceProvider>& provider,
                                   std::shared_ptr<korvanesp::ICommonServiceConsumer> registry,
                                   std::shared_ptr<korvanesp::IStreamingDataConsumer> dataConsumer,
                                   std::shared_ptr<korvanesp::ITickfileInputServiceConsumer> serviceConsumer,
                                   const QTConnectionSettings& settings)
    : QTReader(provider, std::move(registry), std::move(dataConsumer), std::move(serviceConsumer), settings,
               sourcePrefix) {}

// Does not go through finishStep, which needs shared_from_this and would throw during destruction.
// The listeners capture this, so they are removed before the release can raise an event. After
// finishStep qtapi_ is null and nothing is released twice.
QTTickfileReader::~QTTickfileReader() {
    qtapiConnections_.clear();
    if (qtapi_) gReleaseQTAPI(platform::libraryKey, qtapi_.get());
}

// Null until a request with a contract has been given.
std::shared_ptr<korvanesp::IContractSpecifier> QTTickfileReader::ContractSpecifier() const {
    return request_.Contract ? request_.Contract->Specifier() : nullptr;
}

bool QTTickfileReader::Supports(int32_t capabilities, const std::string& FormatIdentifier) {
    return gSupportsTickfileFormat(capabilities, FormatIdentifier);
}

void QTTickfileReader::ReplayTickfile(const korvanesp::TickfileSpecifier& specifier) {
    guarded("ITickfileReader_ReplayTickfile", [&] {
        request_ = specifier;
        started_ = true;
        if (!qtapi_) {
            takeConnection(
                qtapi_, settings_, registry_, qtapiConnections_, [this] { onConnected(); },
                [this](const std::string& d, bool retrying) { onConnectFailed(d, retrying); },
                [this](bool reconnecting) { onConnectionClosed(reconnecting); });
        }
        // A pooled connection may already be logged on; otherwise onConnected sends the request.
        if (qtapi_ && qtapi_->connectionState() == ConnConnected) sendRequest();
    });
}

void QTTickfileReader::sendRequest() {
    auto qtapi = qtapi_;
    if (!qtapi) return;
    if (!readyCalled_) {
        // Set before the call, so that a replay started again from inside Ready does not announce
        // itself twice.
        readyCalled_ = true;
        if (auto consumer = serviceConsumer_) consumer->Ready(request_, 0);
    }
    if (!qtapi_) return; // closed from inside Ready
    // With the handle of a replay lost with its connection, the connection picks it up where it stopped.
    requestHandle_ = qtapi->requestHistoricalTickData(request_, shared_from_this(), lockId_, requestHandle_);
}

void QTTickfileReader::waitingForLock(int32_t lockId) {
    // Kept for checking lockAcquired, for sending again and for cancelling. Zero means no lock has
    // been asked for.
    lockId_ = lockId;
}

void QTTickfileReader::lockAcquired(int32_t lockId) {
    guarded("LockConsumer_lockAcquired", [&] {
        // With lockId_ 4, an acquired id of 5 raises InvalidState, which guarded reports as a
        // failure of this member.
        if (lockId != lockId_)
            throw platform::Error(platform::errors::InvalidState, std::string(sourcePrefix) + "lockAcquired",
                                  "Lock id acquired is " + std::to_string(lockId) + ": expected " +
                                      std::to_string(lockId_));
        // If the connection is down when the lock arrives, nothing is sent here; onConnected does
        // it after the next logon.
        if (started_ && !historyComplete_ && qtapi_ && qtapi_->canSend()) sendRequest();
    });
}

void QTTickfileReader::onConnected() {
    guarded("mQTAPI_Connected", [&] {
        notify(korvanesp::TickfileEventConnected, "Connected to data source");
        // The consumer may have closed the reader from inside the notification, hence the test of
        // qtapi_ after it.
        if (!started_ || historyComplete_ || !qtapi_) return;
        if (lockId_ != 0 && !qtapi_->lockManager().holdsLock(lockId_, shared_from_this())) return; // still queued
        sendRequest();
    });
}

void QTTickfileReader::onConnectFailed(const std::string& description, bool retrying) {
    guarded("mQTAPI_ConnectFailed", [&] {
        notify(retrying ? korvanesp::TickfileEventRetryingConnection : korvanesp::TickfileEventDataSourceCantConnect,
               description);
    });
}

void QTTickfileReader::onConnectionClosed(bool reconnecting) {
    guarded("mQTAPI_ConnectionClosed", [&] {
        if (reconnecting)
            notify(korvanesp::TickfileEventConnectionLostReconnecting, "Lost connection to QT (reconnecting)");
        else
            notify(korvanesp::TickfileEventConnectionLost, "Lost connection to QT");
    });
}

// Hands out the oldest queued tick, or returns false and changes nothing when there is none.
bool QTTickfileReader::fireQueued() {
    if (queue_.empty()) return false;
    // Cleared before the consumer is called: it may ask for the next tick from inside deliver, and
    // clearing the flag afterwards would lose that demand.
    firePending_ = false;
    // Copied and removed first, so a nested call takes the following tick and not this one again.
    const Tick tick = queue_.front();
    queue_.pop_front();
    ++ticksFired_;
    // frequency_ is 0 until set and then counts as 1, reporting every tick. With 100, progress is
    // reported at ticks 100, 200 and so on, each time just before the tick itself.
    const int32_t frequency = frequency_ == 0 ? 1 : frequency_;
    if (ticksFired_ % frequency == 0) {
        if (auto consumer = serviceConsumer_) consumer->ReplayProgress(tick.timestamp, ticksFired_, 0);
    }
    deliver(tick);
    return true;
}

void QTTickfileReader::FireNextTick() {
    guarded("ITickfileReader_FireNextTick", [&] {
        if (fireQueued()) return;
        // Reached only with an empty queue, so completion is never told ahead of ticks still
        // waiting.
        if (historyComplete_) {
            if (auto consumer = serviceConsumer_) consumer->TickfileReplayComplete();
            return;
        }
        // A flag and not a count: asking again while a demand is open adds nothing.
        firePending_ = true;
    });
}

void QTTickfileReader::addTick(const Tick& tick) {
    guarded("addTick", [&] {
        queue_.push_back(tick);
        // An open demand implies the queue was empty, so the tick just added is the one delivered.
        if (firePending_) fireQueued();
    });
}

void QTTickfileReader::noMoreTicks() {
    guarded("noMoreTicks", [&] {
        // Also keeps a later reconnection or lock from sending the request again.
        historyComplete_ = true;
        requestHandle_ = -1; // the connection frees the request after this call
        // An open demand means no ticks are left, so completion is told now. Otherwise the
        // FireNextTick that finds the queue empty tells it.
        if (firePending_) {
            firePending_ = false;
            if (auto consumer = serviceConsumer_) consumer->TickfileReplayComplete();
        }
    });
}

// Without a data consumer the tick is dropped, though fireQueued has already counted it.
void QTTickfileReader::deliver(const Tick& tick) {
    const auto consumer = dataConsumer_;
    if (!consumer) return;
    deliverTick(*consumer, tick);
}

void QTTickfileReader::CloseInputFile() {
    guarded("ITickfileReader_CloseInputFile", [&] {
        finishStep();
        if (auto provider = provider_.lock()) provider->removeReader(platform::libraryKey, this);
    });
}

// Cancels before giving the connection back, as the cancel goes through it. A second call finds
// qtapi_ null and does nothing. Ticks already queued stay in queue_.
void QTTickfileReader::finishStep() {
    auto self = shared_from_this();
    if (auto qtapi = qtapi_) {
        // Only a request that was sent (or is queued for the lock) is cancelled.
        if (requestHandle_ >= 0 || lockId_ != 0) qtapi->cancelHistoricalTickData(requestHandle_, lockId_, self);
        requestHandle_ = -1;
        gReleaseQTAPI(platform::libraryKey, qtapi.get());
        qtapiConnections_.clear();
        qtapi_.reset();
    }
}

} // namespace tickferry
