/*
 * Runs one historical load as a small state machine driven from two sides: the consumer's
 * FetchBars and FireNextBar calls, and the engine's events with historicalDataReady. FetchBars
 * sends the request at once on a connected engine, otherwise the Connected handler sends it. busy_
 * lasts from the fetch until historicalDataReady, while fetching_ lasts until the bars run out or
 * the engine gives no request handle. Errors raised inside guarded go to fail, which like
 * ReleaseDataStore lets the engine go through finishStep.
 */
#include "providers/tws/HistDataReader.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "providers/tws/ContractInfoServiceProvider.h"
#include "providers/tws/EngineRegistry.h"
#include "providers/tws/HistDataServiceProvider.h"
#include "providers/tws/TWSAPI.h"
#include "sessions/Session.h"
#include "sessions/SessionBuilder.h"
#include "spinterfaces/EventCodes.h"
#include "spinterfaces/IBarDataConsumer.h"
#include "spinterfaces/IBarDataInputServiceConsumer.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/ReportingErrors.h"
#include "spinterfaces/ServiceProviderBase.h"

#include <exception>

namespace brokerlink {

namespace {
constexpr const char* sourcePrefix = "BrokerlinkSP.HistDataReader::";
}

// The provider is held weakly, so a reader does not keep it alive. The settings are a copy: later
// changes to the provider's own do not reach this reader by themselves.
HistDataReader::HistDataReader(platform::Passkey<HistDataServiceProvider>,
                               std::shared_ptr<HistDataServiceProvider> provider,
                               std::shared_ptr<korvanesp::ICommonServiceConsumer> commonConsumer,
                               std::shared_ptr<korvanesp::IBarDataConsumer> dataConsumer,
                               std::shared_ptr<korvanesp::IBarDataInputServiceConsumer> serviceConsumer,
                               const ProviderSettings& settings, int32_t handle)
    : provider_(provider), commonConsumer_(std::move(commonConsumer)), dataConsumer_(std::move(dataConsumer)),
      serviceConsumer_(std::move(serviceConsumer)), settings_(settings), handle_(handle) {}

HistDataReader::~HistDataReader() {
    // The engine's events must not reach a reader that is going.
    engineConnections_.clear();
    // finishStep leaves engine_ null, so a reader that has finished does not release its engine a
    // second time.
    if (engine_) EngineRegistry::instance().releaseEngine(engine_.get(), false);
}

template <typename F> void HistDataReader::guarded(const char* member, F&& body) {
    // The body may call consumers that release this reader, so a reference is held until it
    // returns. shared_from_this needs a living shared owner, so guarded cannot be used in the
    // constructor or destructor.
    auto self = shared_from_this();
    korvanesp::reportingErrors(
        body, [&](int32_t number, const std::string& description) { fail(member, number, description); });
}

void HistDataReader::notify(int32_t code, const std::string& message) {
    // The local copy keeps the consumer alive through the call even if finishStep resets the
    // member meanwhile. After finishStep events are dropped silently.
    if (auto consumer = serviceConsumer_) consumer->NotifyEvent(code, message, handle_);
}

void HistDataReader::CancelFetch() {
    guarded("IBarDataReader_CancelFetch", [&] {
        if (requestHandle_ != -1 && engine_) engine_->CancelHistoricalData(requestHandle_);
    });
}

void HistDataReader::FetchBars(const korvanesp::BarDataSpecifier& barSpecifier) {
    guarded("IBarDataReader_FetchBars", [&] {
        // A second fetch would overwrite the specifier and handle of the running one. fetching_ is
        // cleared just before BarDataComplete is called, so the consumer may start a new fetch
        // from inside that call.
        if (fetching_)
            throw platform::Error(platform::errors::InvalidState, std::string(sourcePrefix) + "FetchBars",
                                  "Request already in progress");
        // Checked before any state changes: a refused unit is reported as an event, not as an
        // error, and leaves the reader ready for another fetch.
        switch (static_cast<int32_t>(barSpecifier.barUnit)) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 8:
        case 9:
        case 11:
            break;
        default:
            notify(korvanesp::BarDataEventRequestNotSupported, "Bar time unit not supported");
            return;
        }
        // Both flags are set before the engine is obtained, because the Connected handler sends a
        // request only while both hold.
        fetching_ = true;
        busy_ = true;
        readySent_ = false;
        spec_ = barSpecifier;
        sessionBuilder_ = periodix::createSessionBuilder();
        if (spec_.contract) {
            sessionBuilder_->sessionStartTime(spec_.contract->SessionStartTime());
            sessionBuilder_->sessionEndTime(spec_.contract->SessionEndTime());
        }
        session_ = sessionBuilder_->Session();
        // A later fetch on the same reader reuses the engine and its handlers, so no event is
        // connected twice.
        if (!engine_) {
            if (settings_.clientID == -1) settings_.clientID = drawClientId();
            engine_ = EngineRegistry::instance().obtainEngine(
                settings_.server, settings_.port, settings_.clientID, settings_.providerKey,
                settings_.connectionRetryIntervalSecs, settings_.keepConnection);
            engineConnections_.clear();
            // The handlers capture a bare this. That holds only because engineConnections_ is
            // cleared in the destructor and in finishStep, before the engine is released.
            engineConnections_.push_back(engine_->Connected.connect([this] {
                guarded("mTWSAPI_Connected", [&] {
                    if (!engine_) return;
                    notify(korvanesp::BarDataEventConnected, "Connected to " + engine_->connectionDescription());
                    // A fetch still collecting lost what it had with the connection: it asks again, once. A
                    // complete one keeps serving the bars it has.
                    if (fetching_ && busy_) request();
                });
            }));
            // Only reports. fetching_ and busy_ stay set, so a connection made later still sends
            // the waiting request.
            engineConnections_.push_back(engine_->ConnectFailed.connect([this](const std::string& d, bool retrying) {
                guarded("mTWSAPI_ConnectFailed", [&] {
                    notify(retrying ? korvanesp::BarDataEventRetryingConnection : korvanesp::BarDataEventCantConnect,
                           d);
                });
            }));
            engineConnections_.push_back(engine_->ConnectionToTWSClosed.connect([this](bool reconnecting) {
                guarded("mTWSAPI_ConnectionToTWSClosed", [&] {
                    if (reconnecting)
                        notify(korvanesp::BarDataEventConnectionLostReconnecting,
                               "Lost connection to TWS (reconnecting)");
                    else
                        notify(korvanesp::BarDataEventConnectionLost, "Lost connection to TWS");
                });
            }));
            engineConnections_.push_back(engine_->Disconnected.connect([this](const std::string& reason) {
                guarded("mTWSAPI_Disconnected", [&] { notify(korvanesp::BarDataEventRequestFailed, reason); });
            }));
            engine_->logLevel(settings_.logLevel);
            engine_->TWSLogLevel(settings_.twsLogLevel);
            // The engine is shared and may have connected before these handlers were attached, so
            // the event they missed is reported here.
            if (engine_->connectionState() == ConnConnected)
                notify(korvanesp::BarDataEventConnected, "Connected to " + engine_->connectionDescription());
        }
        if (engine_->connectionState() != ConnConnected) return;
        request();
    });
}

void HistDataReader::request() {
    // request runs again after a reconnection, but Ready goes out once per fetch; the flag is set
    // before the call so that a nested request does not repeat it.
    if (!readySent_) {
        readySent_ = true;
        if (auto consumer = serviceConsumer_) consumer->Ready();
    }
    // Read after Ready, since the consumer may have released the reader there. The local pointer
    // also keeps the engine alive during the request.
    auto engine = engine_;
    if (!engine) return;
    requestHandle_ = engine->RequestHistoricalData(spec_, shared_from_this());
    if (requestHandle_ == -1) {
        fetching_ = false;
        busy_ = false;
        if (auto consumer = serviceConsumer_) consumer->BarDataComplete();
    }
}

void HistDataReader::FireNextBar() {
    guarded("IBarDataReader_FireNextBar", [&] {
        if (busy_) {
            // A flag, not a count: three calls while the bars are still arriving give one bar when
            // historicalDataReady comes.
            firePending_ = true;
            return;
        }
        deliverNextBar();
    });
}

void HistDataReader::historicalDataReady(platform::LibraryKey) {
    guarded("IBarDataReader_FireNextBar", [&] {
        busy_ = false;
        if (firePending_) {
            // Cleared before delivery, because the consumer may call FireNextBar again from inside
            // Bar; with busy_ already false that call delivers directly.
            firePending_ = false;
            deliverNextBar();
        }
    });
}

void HistDataReader::historicalDataError(platform::LibraryKey, const std::string& text) {
    notify(korvanesp::BarDataEventRequestFailed, text);
}

// Delivers at most one bar per call. If the next three stored bars lie outside, outside and inside
// the session, one call passes over two and hands out the third.
void HistDataReader::deliverNextBar() {
    auto self = shared_from_this();
    while (true) {
        korvanesp::BarData bar;
        int32_t barLength = 0;
        velmora::TimePeriodUnits barUnit{};
        // A failed read counts as the end of the bars. The handle then becomes -1, so a further
        // FireNextBar reports completion again without asking the engine.
        if (!engine_ || requestHandle_ < 0 || !engine_->ReadHistoricalBar(requestHandle_, bar, barLength, barUnit)) {
            fetching_ = false;
            requestHandle_ = -1;
            if (auto consumer = serviceConsumer_) consumer->BarDataComplete();
            return;
        }
        // The session's current time is set through its builder, and must be set before
        // isTimeInSession is asked about the bar.
        sessionBuilder_->setSessionCurrentTime(bar.timestamp);
        if (spec_.includeBarsOutsideSession || session_->isTimeInSession(bar.timestamp)) {
            if (auto consumer = dataConsumer_) consumer->Bar(bar, barLength, barUnit);
            return;
        }
    }
}

void HistDataReader::ReleaseDataStore() {
    guarded("IBarDataReader_ReleaseDataStore", [&] {
        finishStep();
        if (auto provider = provider_.lock()) provider->removeReader(platform::libraryKey, this);
    });
}

void HistDataReader::finishStep() {
    auto self = shared_from_this();
    if (engine_) {
        // Moved out first, so that a nested call finds no engine and releases nothing twice; the
        // handlers are disconnected before the release.
        auto engine = std::move(engine_);
        engine_.reset();
        engineConnections_.clear();
        EngineRegistry::instance().releaseEngine(engine.get(), false);
    }
    // commonConsumer_ is kept, as fail still reports through it.
    serviceConsumer_.reset();
    dataConsumer_.reset();
}

void HistDataReader::fail(const char* member, int32_t number, const std::string& description) {
    // removeReader may drop the provider's reference to this reader, so one is held here until the
    // report is done.
    auto self = shared_from_this();
    korvanesp::failMade(
        commonConsumer_, number, std::string(sourcePrefix) + member, description, handle_, [&] { finishStep(); },
        [&] {
            if (auto provider = provider_.lock()) provider->removeReader(platform::libraryKey, this);
        });
}

} // namespace brokerlink
