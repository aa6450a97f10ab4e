#include "providers/tws/TWSAPI.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Log.h"
#include "platform/TcpSocket.h"
#include "platform/Variant.h"
#include "providers/tws/EngineRegistry.h"
#include "providers/tws/EnumTexts.h"
#include "runtime/ElapsedTimer.h"
#include "runtime/IntervalTimer.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/IContractSpecifier.h"
#include "velmora/NumberText.h"

#include <exception>

namespace brokerlink {

namespace {

constexpr const char* sourcePrefix = "BrokerlinkSP.TWSAPI::";

std::string source(const char* member) {
    return std::string(sourcePrefix) + member;
}

} // namespace

TWSAPI::TWSAPI(platform::Passkey<TWSAPI>) : codec_([this](std::string_view bytes) { send(bytes); }) {}

TWSAPI::~TWSAPI() {
    if (timer_) timer_->StopTimer();
    if (socket_) socket_->close();
}

void TWSAPI::server(const std::string& value) {
    server_ = value.empty() ? std::string("127.0.0.1") : value;
}

void TWSAPI::connectionRetryIntervalSecs(int32_t value) {
    retrySecs_ = value;
    if (value == 0 && timer_) {
        timer_->StopTimer();
        timerConnection_.reset();
        timer_.reset();
    }
}

std::string TWSAPI::connectionDescription() const {
    return "server=" + server_ + "; port=" + std::to_string(port_) + "; client Id=" + std::to_string(clientID_);
}

bool TWSAPI::reconnectPending() const {
    return timer_ && timer_->State() == chronel::TimerRunning;
}

bool TWSAPI::active() const {
    return state_ != ConnNotConnected || socket_ || reconnectPending();
}

void TWSAPI::logMessage(const std::string& text, korvanesp::LogLevels level) {
    if (!logs(level) || !consumer_) return;
    consumer_->NotifyListeners(platform::Variant("BrokerlinkSP: " + text), 1, shared_from_this());
}

void TWSAPI::notifyRecord(const std::shared_ptr<platform::Object>& record, int32_t valueType) {
    if (consumer_) consumer_->NotifyListeners(platform::Variant(record), valueType, shared_from_this());
}

void TWSAPI::handleFatalError(int32_t number, const std::string& src, const std::string& description) {
    auto self = shared_from_this();
    if (consumer_) {
        try {
            consumer_->FatalServiceProviderError(number, src, description, -1);
        } catch (const std::exception& e) {
            platform::log(platform::LogLevel::Error, "BrokerlinkSP.TWSAPI", e.what());
        }
    }
    if (state_ == ConnConnected) disconnect("Fatal error");
}

void TWSAPI::reportDecoderFailure(int32_t number, const std::string& description) {
    auto self = shared_from_this();
    if (consumer_) {
        try {
            consumer_->ServiceProviderError(number, description, -1);
        } catch (const std::exception& e) {
            platform::log(platform::LogLevel::Error, "BrokerlinkSP.TWSAPI", e.what());
        }
    }
    disconnect("Error " + std::to_string(number) + ": " + description);
}

void TWSAPI::requireConnected() const {
    if (state_ != ConnConnected) throw platform::Error(platform::errors::InvalidState, "", "Not connected");
}

void TWSAPI::fatalFromRequest(const char* name, const std::exception& e) {
    if (const auto* error = dynamic_cast<const platform::Error*>(&e))
        handleFatalError(error->number(), source(name), error->description());
    else
        handleFatalError(platform::errors::Unexpected, source(name), e.what());
}

// What a connection's end takes with it: the contract request on the wire is sent again on the next
// connection, and historical sub-requests at the workstation or queued are given up.
void TWSAPI::connectionGone() {
    currentContractSent_ = false;
    sentinelSent_ = false;
    historicalConnectionLost();
}

void TWSAPI::send(std::string_view bytes) {
    if (!socket_)
        throw platform::Error(platform::sockerr::NotConnected, "",
                              platform::socketErrorText(platform::sockerr::NotConnected));
    socket_->sendData(bytes);
}

// ---- connecting ----

void TWSAPI::connect() {
    auto self = shared_from_this();
    try {
        disconnectRequested_ = false;
        if (state_ != ConnNotConnected) throw platform::Error(platform::errors::InvalidState, "", "Already connected");
        if (!socket_) {
            socket_ = platform::TcpSocket::create();
            socketConnections_.clear();
            socketConnections_.push_back(socket_->Connected.connect([this] { onSocketConnected(); }));
            socketConnections_.push_back(socket_->DataArrival.connect([this](int32_t) { onDataArrival(); }));
            socketConnections_.push_back(socket_->Closed.connect([this] { onSocketClosed(); }));
            socketConnections_.push_back(socket_->Error.connect(
                [this](int32_t number, const std::string& description) { onSocketError(number, description); }));
        }
        logMessage("Connecting to TWS: " + connectionDescription(), korvanesp::LogLevelLow);
        if (port_ < 0 || port_ > 65535)
            throw platform::Error(platform::errors::InvalidArgument, "", "Invalid port: " + std::to_string(port_));
        socket_->connect(server_, static_cast<uint16_t>(port_));
    } catch (const platform::Error& e) {
        handleFatalError(e.number(), source("Connect"), e.description());
    }
}

void TWSAPI::onSocketConnected() {
    auto self = shared_from_this();
    try {
        state_ = ConnConnecting;
        ++generation_;
        codec_.reset();
        histParse_ = HistoricalParseState{};
        scannerParse_ = ScannerParseState{};
        handshake_ = Handshake::AwaitingServerVersion;
        dispatch_ = DispatchState::AwaitingMessageId;
        Connecting();
        if (state_ != ConnConnecting) return;
        logMessage("Connecting to TWS: negotiating versions and client id", korvanesp::LogLevelLow);
        codec_.writeStringField(ClientVersion);
        codec_.sendMessage();
        codec_.writeStringField(clientID_);
        codec_.sendMessage();
    } catch (const platform::Error& e) {
        handleFatalError(e.number(), source("mSocket_Connect"), e.description());
    }
}

void TWSAPI::onDataArrival() {
    auto self = shared_from_this();
    if (!socket_) return;
    try {
        const std::string bytes = socket_->getData();
        arrived(bytes.data(), bytes.size());
    } catch (const platform::Error& e) {
        handleFatalError(e.number(), source("mSocket_DataArrival"), e.description());
    }
}

void TWSAPI::arrived(const char* data, size_t size) {
    // Only a listener can let the engine go before the bytes are taken; the dispatcher holds it itself.
    std::shared_ptr<TWSAPI> self;
    if (logs(korvanesp::LogLevelHigh) && consumer_) {
        self = shared_from_this();
        consumer_->NotifyListeners(platform::Variant(FieldCodec::visibleText(std::string_view(data, size))),
                                   ValueTypeRawSocketData, self);
    }
    try {
        codec_.append(data, size);
    } catch (const platform::Error& e) {
        // Nothing of what is held can ever complete: the stream is lost.
        reportDecoderFailure(e.number(), e.description());
        return;
    }
    // An arrival that ends no field leaves every message where it was: nothing to read again.
    if (codec_.hasUnread() && codec_.mayProgress()) processMessages();
}

void TWSAPI::onSocketClosed() {
    auto self = shared_from_this();
    try {
        closedHandling();
    } catch (const platform::Error& e) {
        handleFatalError(e.number(), source("mSocket_Close"), e.description());
    }
}

void TWSAPI::onSocketError(int32_t number, const std::string& description) {
    auto self = shared_from_this();
    try {
        if (state_ != ConnNotConnected) {
            // Whatever the number, a socket that failed once connected carries nothing more.
            logMessage("Socket error " + std::to_string(number) + ": " + description + ": " + connectionDescription(),
                       korvanesp::LogLevelLow);
            closedHandling();
            return;
        }
        switch (number) {
        case 10049:
        case 10050:
        case 10051:
        case 10052:
        case 10053:
        case 10060:
        case 10061:
        case 11001:
        case 11002:
            closeSocket();
            if (retrySecs_ != 0) {
                logMessage("Failed to connect to TWS - retrying: " + description + ": " + connectionDescription(),
                           korvanesp::LogLevelLow);
                startReconnectTimer();
                ConnectFailed(description, true);
            } else {
                logMessage("Failed to connect to TWS: " + description + ": " + connectionDescription(),
                           korvanesp::LogLevelLow);
                cancelContractDetailsRequests("Failed to connect to TWS");
                ConnectFailed(description, false);
            }
            break;
        default:
            cancelContractDetailsRequests("Failed to connect to TWS");
            logMessage("Socket error " + std::to_string(number) + ": " + description + ": " + connectionDescription(),
                       korvanesp::LogLevelLow);
            ConnectFailed(description, false);
            break;
        }
    } catch (const platform::Error& e) {
        handleFatalError(e.number(), source("mSocket_Error"), e.description());
    }
}

void TWSAPI::closedHandling() {
    state_ = ConnNotConnected;
    ++generation_;
    closeSocket();
    connectionGone();
    std::string text;
    bool reconnecting = false;
    if (disconnectRequested_) {
        text = "Connection to TWS closed: ";
    } else if (retrySecs_ != 0) {
        startReconnectTimer();
        text = "Connection to TWS closed - reconnecting: ";
        reconnecting = true;
    } else {
        cancelContractDetailsRequests("Lost connection to TWS");
        text = "Connection to TWS closed: ";
    }
    ConnectionToTWSClosed(reconnecting);
    logMessage(text + connectionDescription(), korvanesp::LogLevelLow);
}

void TWSAPI::closeSocket() {
    if (!socket_) return;
    auto socket = std::move(socket_);
    socket_.reset();
    socketConnections_.clear();
    socket->close();
}

void TWSAPI::startReconnectTimer() {
    if (retrySecs_ == 0) return;
    if (!timer_) {
        timer_ = chronel::createIntervalTimer(platform::Variant(retrySecs_), chronel::ExpiryTimeUnitSeconds, 0, false);
        timerConnection_ =
            std::make_unique<platform::Connection>(timer_->TimerExpired.connect([this] { onTimerExpired(); }));
    }
    timer_->StartTimer();
}

void TWSAPI::onTimerExpired() {
    auto self = shared_from_this();
    try {
        connect();
    } catch (const platform::Error& e) {
        handleFatalError(e.number(), source("mConnectionTimer_TimerExpired"), e.description());
    }
}

void TWSAPI::disconnect(const std::string& reason) {
    auto self = shared_from_this();
    try {
        disconnectRequested_ = true;
        if (timer_) timer_->StopTimer();
        state_ = ConnNotConnected;
        ++generation_;
        releaseAllTickers();
        closeSocket();
        connectionGone();
        cancelContractDetailsRequests(reason);
        Disconnected(reason);
        logMessage("Disconnected from: " + connectionDescription(), korvanesp::LogLevelLow);
        EngineRegistry::instance().releaseEngine(this, true);
    } catch (const platform::Error& e) {
        handleFatalError(e.number(), source("disconnect"), e.description());
    }
}

// ---- requests of the account, news, advisor and open-order side ----

void TWSAPI::SetServerLogLevel(int32_t level) {
    if (state_ != ConnConnected)
        throw platform::Error(platform::errors::InvalidState, source("SetServerLogLevel"), "Not connected");
    codec_.writeStringField(SET_SERVER_LOGLEVEL);
    codec_.writeStringField(1);
    codec_.writeStringField(level);
    codec_.sendMessage();
}

void TWSAPI::RequestOpenOrders() {
    guardedRequest("RequestOpenOrders", [&] {
        requireConnected();
        codec_.writeStringField(REQ_OPEN_ORDERS);
        codec_.writeStringField(1);
        codec_.sendMessage();
    });
}

void TWSAPI::requestAccountUpdates(bool subscribe, const std::string& acctCode) {
    guardedRequest("requestAccountUpdates", [&] {
        requireConnected();
        codec_.writeStringField(REQ_ACCT_DATA);
        codec_.writeStringField(2);
        codec_.writeBooleanField(subscribe);
        if (serverVersion_ >= 9) codec_.writeStringField(acctCode);
        codec_.sendMessage();
    });
}

void TWSAPI::RequestNewsBulletins(bool allMsgs) {
    guardedRequest("RequestNewsBulletins", [&] {
        requireConnected();
        codec_.writeStringField(REQ_NEWS_BULLETINS);
        codec_.writeStringField(1);
        codec_.writeBooleanField(allMsgs);
        codec_.sendMessage();
    });
}

void TWSAPI::cancelNewsBulletins() {
    guardedRequest("cancelNewsBulletins", [&] {
        if (state_ != ConnConnected) return;
        codec_.writeStringField(CANCEL_NEWS_BULLETINS);
        codec_.writeStringField(1);
        codec_.sendMessage();
    });
}

void TWSAPI::requestAutoOpenOrders(bool autoBind) {
    guardedRequest("requestAutoOpenOrders", [&] {
        requireConnected();
        codec_.writeStringField(REQ_AUTO_OPEN_ORDERS);
        codec_.writeStringField(1);
        codec_.writeBooleanField(autoBind);
        codec_.sendMessage();
    });
}

void TWSAPI::requestAllOpenOrders() {
    guardedRequest("requestAllOpenOrders", [&] {
        requireConnected();
        codec_.writeStringField(REQ_ALL_OPEN_ORDERS);
        codec_.writeStringField(1);
        codec_.sendMessage();
    });
}

void TWSAPI::requestManagedAccounts() {
    guardedRequest("requestManagedAccounts", [&] {
        requireConnected();
        codec_.writeStringField(REQ_MANAGED_ACCTS);
        codec_.writeStringField(1);
        codec_.sendMessage();
    });
}

void TWSAPI::requestFA(int32_t faDataType) {
    guardedRequest("requestFA", [&] {
        requireConnected();
        if (serverVersion_ < 13)
            throw platform::Error(platform::errors::Unexpected, "", "Server version does not support requestFA");
        codec_.writeStringField(REQ_FA);
        codec_.writeStringField(1);
        codec_.writeStringField(faDataType);
        codec_.sendMessage();
    });
}

void TWSAPI::ReplaceFA(int32_t faDataType, const std::string& xml) {
    guardedRequest("ReplaceFA", [&] {
        requireConnected();
        if (serverVersion_ < 13)
            throw platform::Error(platform::errors::Unexpected, "", "Server version does not support ReplaceFA");
        codec_.writeStringField(REPLACE_FA);
        codec_.writeStringField(1);
        codec_.writeStringField(faDataType);
        codec_.writeStringField(xml);
        codec_.sendMessage();
    });
}

void TWSAPI::RequestExecutions(const ExecutionFilter& filter) {
    guardedRequest("RequestExecutions", [&] {
        requireConnected();
        codec_.writeStringField(REQ_EXECUTIONS);
        codec_.writeStringField(2);
        if (serverVersion_ >= 9) {
            codec_.writeStringField(filter.clientID);
            codec_.writeStringField(filter.accountCode);
            codec_.writeStringField(platform::CLng(platform::Variant(filter.time.days)) != 0
                                        ? velmora::formatTimestamp(filter.time, 0, "yyyymmdd-hh\\:nn\\:ss")
                                        : std::string());
            codec_.writeStringField(filter.symbol);
            codec_.writeStringField(secTypeToString(filter.sectype));
            codec_.writeStringField(filter.exchange);
            codec_.writeStringField(orderActionToString(filter.action));
        }
        codec_.sendMessage();
    });
}

double TWSAPI::adjustReceivedPrice(double price, const std::shared_ptr<korvanesp::IContractSpecifier>& contract) const {
    return contract ? brokerlink::adjustReceivedPrice(price, contract->CurrencyCode(), serverVersion_) : price;
}

} // namespace brokerlink
