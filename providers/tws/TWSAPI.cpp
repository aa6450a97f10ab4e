/*
 * Runs the life of the workstation connection and sends the simpler requests. connect opens the
 * socket, onSocketConnected starts the handshake, and arriving bytes pass through the codec to
 * processMessages. A close, a socket error or the retry timer leads either to another attempt or
 * to the end of the waiting requests. state_ decides what is allowed at a given moment, and
 * generation_ tells a dispatch under way that its connection has gone. Requests write their fields
 * into the codec, which sends through send(); their failures end in handleFatalError, except in
 * SetServerLogLevel.
 */
#include "providers/tws/TWSAPI.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Log.h"
#include "platform/TcpSocket.h"
#include "platform/Variant.h"
#include "providers/tws/EngineRegistry.h"
#include "providers/tws/EnumTexts.h"
#include "runtime/ElapsedTimer.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/IContractSpecifier.h"
#include "velmora/NumberText.h"

#include <exception>

namespace brokerlink {

// The codec keeps a callback to this engine and is its member, so the two live and die together.
TWSAPI::TWSAPI(platform::Passkey<TWSAPI>) : codec_([this](std::string_view bytes) { send(bytes); }) {
    connection_.server("127.0.0.1");
}

// The socket and the reconnect timer go with the connection, without a word.
TWSAPI::~TWSAPI() = default;

std::string TWSAPI::source(std::string_view member) {
    return platform::errorSource("BrokerlinkSP", "TWSAPI", member);
}

void TWSAPI::server(const std::string& value) {
    connection_.server(value.empty() ? std::string("127.0.0.1") : value);
}

void TWSAPI::connectionRetryIntervalSecs(int32_t value) {
    connection_.retryIntervalSecs(value);
    // An attempt already scheduled under the old interval would otherwise still be made.
    if (value == 0) connection_.dropRetryTimer();
}

std::string TWSAPI::connectionDescription() const {
    return connection_.description("client Id=" + std::to_string(clientID_));
}

bool TWSAPI::reconnectPending() const {
    return connection_.retryPending();
}

bool TWSAPI::active() const {
    // state_ stays ConnNotConnected until the socket has connected, so an attempt in progress
    // shows by its socket, and the wait between two attempts by the timer.
    return state_ != ConnNotConnected || connection_.hasSocket() || reconnectPending();
}

void TWSAPI::logMessage(const std::string& text, korvanesp::LogLevels level) {
    if (!logs(level) || !consumer_) return;
    consumer_->NotifyListeners(platform::Variant("BrokerlinkSP: " + text), 1, shared_from_this());
}

void TWSAPI::notifyRecord(const std::shared_ptr<platform::Object>& record, int32_t valueType) {
    if (consumer_) consumer_->NotifyListeners(platform::Variant(record), valueType, shared_from_this());
}

void TWSAPI::handleFatalError(int32_t number, const std::string& src, const std::string& description) {
    // The consumer's callback or the disconnect below can drop the last outside reference to the
    // engine; self keeps it alive until this method returns.
    auto self = shared_from_this();
    if (consumer_) {
        try {
            consumer_->FatalServiceProviderError(number, src, description, -1);
        } catch (const std::exception& e) {
            // The report itself failed: nobody is left to tell but the log.
            platform::log(platform::LogLevel::Error, "BrokerlinkSP.TWSAPI", e.what());
        }
    }
    // disconnect sets state_ to not connected before its later steps, so a failure in one of those
    // is reported here without starting a second disconnect.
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
    // Unlike the fatal-error step this disconnects in whatever state the engine is, so a failure
    // during the handshake ends the connection too. The reason reads like "Error 9: " followed by
    // the description.
    disconnect("Error " + std::to_string(number) + ": " + description);
}

void TWSAPI::requireConnected() const {
    // The source is left empty because the request's boundary adds its own member name through
    // fatalAt.
    if (state_ != ConnConnected) throw platform::Error(platform::errors::InvalidState, "", "Not connected");
}

// What a connection's end takes with it: the contract request on the wire is sent again on the next
// connection, and historical sub-requests at the workstation or queued are given up.
void TWSAPI::connectionGone() {
    // currentContract_ itself is kept; clearing the flag marks it as not yet sent on the next
    // connection.
    currentContractSent_ = false;
    sentinelSent_ = false;
    historicalConnectionLost();
}

void TWSAPI::send(std::string_view bytes) {
    // A refused send becomes an exception, so the request that was writing fails instead of
    // seeming to have gone out.
    if (!connection_.send(bytes))
        throw platform::Error(platform::sockerr::NotConnected, "",
                              platform::socketErrorText(platform::sockerr::NotConnected));
}

// ---- connecting ----

void TWSAPI::connect() {
    auto self = shared_from_this();
    korvanesp::reportingErrors(
        [&] {
            // Clears the mark of an earlier disconnect; with it still set, closedHandling would
            // take a lost connection for a requested one and not reconnect.
            disconnectRequested_ = false;
            // This refuses a second call during the handshake as well. On a connected engine the
            // error reaches the fatal-error step, which then closes the existing connection.
            if (state_ != ConnNotConnected)
                throw platform::Error(platform::errors::InvalidState, "", "Already connected");
            connection_.openSocket();
            logMessage("Connecting to TWS: " + connectionDescription(), korvanesp::LogLevelLow);
            connection_.connectSocket();
        },
        fatalAt("Connect"));
}

void TWSAPI::onSocketConnected() {
    auto self = shared_from_this();
    korvanesp::reportingErrors(
        [&] {
            state_ = ConnConnecting;
            ++generation_;
            // Bytes and half-read answers of the previous connection must go before new data
            // arrives, or the new stream would be read as their continuation.
            codec_.reset();
            histParse_ = HistoricalParseState{};
            scannerParse_ = ScannerParseState{};
            handshake_ = Handshake::AwaitingServerVersion;
            dispatch_ = DispatchState::AwaitingMessageId;
            Connecting();
            // A listener to Connecting may have disconnected the engine; the handshake must then
            // not be written.
            if (state_ != ConnConnecting) return;
            logMessage("Connecting to TWS: negotiating versions and client id", korvanesp::LogLevelLow);
            // The client version and the client id go out as two messages, without waiting for the
            // server's version; handshake_ already stands at awaiting that answer.
            codec_.writeStringField(ClientVersion);
            codec_.sendMessage();
            codec_.writeStringField(clientID_);
            codec_.sendMessage();
        },
        fatalAt("mSocket_Connect"));
}

void TWSAPI::onDataArrival(std::string_view bytes) {
    auto self = shared_from_this();
    korvanesp::reportingErrors([&] { arrived(bytes.data(), bytes.size()); }, fatalAt("mSocket_DataArrival"));
}

void TWSAPI::arrived(const char* data, size_t size) {
    // Only a listener can let the engine go before the bytes are taken; the dispatcher holds it itself.
    std::shared_ptr<TWSAPI> self;
    if (logs(korvanesp::LogLevelHigh) && consumer_) {
        self = shared_from_this();
        consumer_->NotifyListeners(platform::Variant(FieldCodec::visibleText(std::string_view(data, size))),
                                   ValueTypeRawSocketData, self);
    }
    // reportingErrors hands a failure to its handler and does not pass it on, so this flag is what
    // tells a successful append from a failed one, after which the engine has disconnected.
    bool appended = false;
    // Nothing of what is held can ever complete when the bytes cannot be taken: the stream is lost.
    korvanesp::reportingErrors(
        [&] {
            codec_.append(data, size);
            appended = true;
        },
        [this](int32_t number, const std::string& description) { reportDecoderFailure(number, description); });
    // An arrival that ends no field leaves every message where it was: nothing to read again.
    if (appended && codec_.hasUnread() && codec_.mayProgress()) processMessages();
}

void TWSAPI::onSocketClosed() {
    auto self = shared_from_this();
    korvanesp::reportingErrors([&] { closedHandling(); }, fatalAt("mSocket_Close"));
}

void TWSAPI::onSocketError(int32_t number, const std::string& description) {
    auto self = shared_from_this();
    korvanesp::reportingErrors(
        [&] {
            // This covers the handshake as well as the finished connection; closedHandling then
            // decides whether to reconnect.
            if (state_ != ConnNotConnected) {
                // Whatever the number, a socket that failed once connected carries nothing more.
                logMessage("Socket error " + std::to_string(number) + ": " + description + ": " +
                               connectionDescription(),
                           korvanesp::LogLevelLow);
                closedHandling();
                return;
            }
            // A connection attempt that timed out is tried again like one that was refused.
            if (korvanesp::ReconnectingConnection::unreachable(number) || number == platform::sockerr::TimedOut) {
                connection_.closeSocket();
                if (connectionRetryIntervalSecs() != 0) {
                    logMessage("Failed to connect to TWS - retrying: " + description + ": " + connectionDescription(),
                               korvanesp::LogLevelLow);
                    // The timer starts before the event, so a listener finds reconnectPending true
                    // and can still stop the attempt by calling disconnect. Waiting contract
                    // requests are kept for the next connection.
                    connection_.startRetryTimer();
                    ConnectFailed(description, true);
                } else {
                    logMessage("Failed to connect to TWS: " + description + ": " + connectionDescription(),
                               korvanesp::LogLevelLow);
                    // With no further attempt coming, waiting contract requests would never be
                    // answered, so their requesters are told now.
                    cancelContractDetailsRequests("Failed to connect to TWS");
                    ConnectFailed(description, false);
                }
                return;
            }
            // Other errors during an attempt are not retried, whatever the retry interval is.
            cancelContractDetailsRequests("Failed to connect to TWS");
            logMessage("Socket error " + std::to_string(number) + ": " + description + ": " + connectionDescription(),
                       korvanesp::LogLevelLow);
            ConnectFailed(description, false);
        },
        fatalAt("mSocket_Error"));
}

void TWSAPI::closedHandling() {
    // The state changes first, so the steps and listeners below already see the connection as
    // down. Tickers are not released here, in contrast to disconnect.
    state_ = ConnNotConnected;
    ++generation_;
    connection_.closeSocket();
    connectionGone();
    std::string text;
    bool reconnecting = false;
    // After a requested disconnect there is no reconnecting, and the contract requests are left to
    // disconnect, which cancels them with its own reason.
    if (disconnectRequested_) {
        text = "Connection to TWS closed: ";
    } else if (connectionRetryIntervalSecs() != 0) {
        connection_.startRetryTimer();
        text = "Connection to TWS closed - reconnecting: ";
        reconnecting = true;
    } else {
        cancelContractDetailsRequests("Lost connection to TWS");
        text = "Connection to TWS closed: ";
    }
    // Raised after the timer has started, so a listener that calls disconnect in answer also stops
    // the coming attempt.
    ConnectionToTWSClosed(reconnecting);
    logMessage(text + connectionDescription(), korvanesp::LogLevelLow);
}

void TWSAPI::onRetryTimer() {
    auto self = shared_from_this();
    // connect reports its own failures under the source "Connect"; this outer boundary catches
    // what escapes it.
    korvanesp::reportingErrors([&] { connect(); }, fatalAt("mConnectionTimer_TimerExpired"));
}

void TWSAPI::disconnect(const std::string& reason) {
    auto self = shared_from_this();
    korvanesp::reportingErrors(
        [&] {
            // Set before the socket is touched, so a close that is handled during the teardown
            // does not start a reconnect.
            disconnectRequested_ = true;
            // disconnect may also be called between two attempts, when the timer is what remains
            // to be stopped.
            connection_.stopRetryTimer();
            state_ = ConnNotConnected;
            // A listener can call disconnect in the middle of a dispatch; the new number makes
            // that dispatch stop instead of reading on.
            ++generation_;
            releaseAllTickers();
            connection_.closeSocket();
            connectionGone();
            cancelContractDetailsRequests(reason);
            Disconnected(reason);
            logMessage("Disconnected from: " + connectionDescription(), korvanesp::LogLevelLow);
            // The registry entry goes last, so listeners to Disconnected still run on a registered
            // engine. self keeps the engine alive if the registry held the last reference.
            EngineRegistry::instance().releaseEngine(this, true);
        },
        fatalAt("disconnect"));
}

// ---- requests of the account, news, advisor and open-order side ----

void TWSAPI::SetServerLogLevel(int32_t level) {
    // No boundary surrounds this request, so the error names its source here and goes to the
    // caller, leaving the engine's state as it was.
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
        // Fields are read by position: the message id, then the version of the message, then its
        // arguments. This order is the wire format and must not change.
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
        // A server below version 9 gets no account code, since it would take the extra field for
        // the start of the next message. At version 8 acctCode is therefore ignored.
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
        // Without a connection there is no subscription left to cancel, so this returns quietly
        // where the other guarded requests would end in the fatal-error step.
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
        // Sending is all that happens here; the accounts come back later as a message and are
        // raised through the managedAccounts event.
        codec_.writeStringField(REQ_MANAGED_ACCTS);
        codec_.writeStringField(1);
        codec_.sendMessage();
    });
}

void TWSAPI::requestFA(int32_t faDataType) {
    guardedRequest("requestFA", [&] {
        requireConnected();
        // The connection is checked first, so an unconnected call is reported as such and not as
        // an old server. Version 12 is refused, 13 accepted.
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
        // Thrown before a field is written, so the codec holds no half message that the next
        // request would be appended to. Like other failures here it ends in the fatal-error step,
        // which disconnects.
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
        // Below version 9 the filter is left out and the bare request goes out. From 9 on the
        // seven fields are written even when empty, because their position gives them their
        // meaning.
        if (serverVersion_ >= 9) {
            codec_.writeStringField(filter.clientID);
            codec_.writeStringField(filter.accountCode);
            // A time whose day number converts to 0, as in a new filter, is sent as an empty
            // field. Otherwise the date and the time are joined by a hyphen, so half past two in
            // the afternoon ends the field in "-14:30:00".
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
    // The namespace is spelled out because this member hides the free function of the same name.
    // Without a contract there is no currency to go by, and the price comes back unchanged.
    return contract ? brokerlink::adjustReceivedPrice(price, contract->CurrencyCode(), serverVersion_) : price;
}

} // namespace brokerlink
