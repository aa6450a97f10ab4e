// The protocol engine: one TCP connection to the broker's workstation for one server, port and client id,
// shared by every provider object of this library that asks for those settings (EngineRegistry). It
// connects and shakes hands, reconnects after a lost connection when given a retry interval, decodes the
// incoming messages in whatever pieces they arrive, routes ticks and depth to the subscribers' consumers
// through its ticker table, reports what the workstation says and raises its connection events to the
// providers. Made and shared only by the registry. User-interface thread only; nothing is locked.
//
// Requests that cannot go out (not connected, a bad argument) end in the engine's fatal-error step: the
// consumer's FatalServiceProviderError with handle -1 and, when connected, a disconnect "Fatal error".
// A message that cannot be decoded is reported with ServiceProviderError and ends the connection.
#pragma once
#include "platform/Date.h"
#include "platform/Event.h"
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "providers/tws/ContractDetails.h"
#include "providers/tws/FieldCodec.h"
#include "providers/tws/HistoricalRequest.h"
#include "providers/tws/TickerTable.h"
#include "providers/tws/TwsEnums.h"
#include "spinterfaces/ContractEnums.h"
#include "spinterfaces/OrderEnums.h"
#include "spinterfaces/ReconnectingConnection.h"
#include "spinterfaces/ReportingErrors.h"
#include "spinterfaces/ServiceProviderRoles.h"

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace chronel {
class ElapsedTimer;
} // namespace chronel
namespace korvanesp {
class ICommonServiceConsumer;
class IContracts;
class IContractSpecifier;
class IOrder;
class IStreamingDataConsumer;
} // namespace korvanesp
namespace collections {
class Queue;
}

namespace brokerlink {

class OrderSubmitter;
class HistDataReader;

// The engine's record of an order it numbered: the order and the submitter that hears of it.
struct OrderIdMapEntry {
    std::shared_ptr<korvanesp::IOrder> order;
    std::weak_ptr<OrderSubmitter> submitter;
};

// Which executions to ask for; a new filter asks for all of this client's.
struct ExecutionFilter {
    int32_t clientID = 0;
    std::string accountCode;
    platform::Date time = 0;
    std::string symbol;
    korvanesp::SecurityTypes sectype = korvanesp::SecTypeNone;
    std::string exchange;
    korvanesp::OrderActions action = korvanesp::ActionNone;
};

class TWSAPI : public platform::Object,
               public std::enable_shared_from_this<TWSAPI>,
               private korvanesp::ConnectionHandlers {
public:
    static constexpr int32_t ClientVersion = 23;

    explicit TWSAPI(platform::Passkey<TWSAPI>);
    ~TWSAPI() override;

    // Settings (the registry sets them at creation, the providers the log levels afterwards).
    const std::string& server() const { return connection_.server(); }
    void server(const std::string& value); // "" is stored as "127.0.0.1"
    int32_t port() const { return connection_.port(); }
    void port(int32_t value) { connection_.port(value); }
    int32_t clientID() const { return clientID_; }
    void clientID(int32_t value) { clientID_ = value; }
    const std::string& providerKey() const { return providerKey_; }
    void providerKey(const std::string& value) { providerKey_ = value; }
    int32_t connectionRetryIntervalSecs() const { return connection_.retryIntervalSecs(); }
    void connectionRetryIntervalSecs(int32_t value); // 0 also drops the reconnect timer
    const std::shared_ptr<korvanesp::ICommonServiceConsumer>& serviceConsumer() const { return consumer_; }
    void serviceConsumer(std::shared_ptr<korvanesp::ICommonServiceConsumer> value) { consumer_ = std::move(value); }
    korvanesp::LogLevels logLevel() const { return logLevel_; }
    void logLevel(korvanesp::LogLevels value) { logLevel_ = value; }
    TWSLogLevels TWSLogLevel() const { return twsLogLevel_; }
    void TWSLogLevel(TWSLogLevels value) { twsLogLevel_ = value; }

    ConnectionStates connectionState() const { return state_; }
    // "server=127.0.0.1; port=7496; client Id=5"
    std::string connectionDescription() const;
    int32_t serverVersion() const { return serverVersion_; }
    int32_t nextOrderId() const { return nextOrderId_; }

    void connect();
    // Closes the connection, frees every subscription and gives the engine's registry entry up.
    void disconnect(const std::string& reason);

    // Requests of the account, news, advisor and open-order side.
    void SetServerLogLevel(int32_t level); // raises to the caller when not connected
    void RequestOpenOrders();
    void requestAccountUpdates(bool subscribe, const std::string& acctCode);
    void RequestNewsBulletins(bool allMsgs);
    void cancelNewsBulletins();
    void requestAutoOpenOrders(bool autoBind);
    void requestAllOpenOrders();
    void requestManagedAccounts();
    void requestFA(int32_t faDataType);
    void ReplaceFA(int32_t faDataType, const std::string& xml);
    void RequestExecutions(const ExecutionFilter& filter);

    // Market data. RequestMarketDataEx answers the slot, or -1 when no slot was allocated.
    int32_t RequestMarketDataEx(const std::shared_ptr<korvanesp::IContractSpecifier>& contractSpec,
                                const std::shared_ptr<MarketDataSubscriber>& reader,
                                const std::shared_ptr<korvanesp::IStreamingDataConsumer>& dataConsumer, bool withDepth);
    void RequestMarketDepth(int32_t slot);
    void CancelMarketData(int32_t slot);
    // Raises to its caller. While not connected it frees the slot (release True) without sending.
    void CancelMarketDataEx(int32_t slot, bool release);
    void cancelMarketDepth(int32_t slot);

    double adjustReceivedPrice(double price, const std::shared_ptr<korvanesp::IContractSpecifier>& contract) const;

    // Contract details: one request on the wire at a time, the rest queued; every request ends in exactly
    // one of the requester's three callbacks.
    void RequestContract(const std::shared_ptr<korvanesp::IContractSpecifier>& contractSpec,
                         const std::shared_ptr<korvanesp::IContracts>& contracts,
                         const std::shared_ptr<ContractDetailsRequester>& requester);
    int32_t queuedContractRequests() const;
    bool contractRequestCurrent() const { return currentContract_ != nullptr; }

    // Orders. Failures (not connected, an order type without a text) end in the fatal-error step.
    void placeOrder(const std::shared_ptr<OrderSubmitter>& submitter, const std::shared_ptr<korvanesp::IOrder>& order,
                    bool transmit, const std::string& parentId, const std::string& ocaGroup,
                    const std::string& primaryExchange);
    void cancelOrder(int32_t orderId);
    const std::unordered_map<std::string, OrderIdMapEntry>& orderIdMap() const { return orderIdMap_; }

    // Historical bars. RequestHistoricalData converts the specifier in place and answers the handle, or -1.
    int32_t RequestHistoricalData(korvanesp::BarDataSpecifier& specifier,
                                  const std::shared_ptr<HistDataReader>& reader);
    bool ReadHistoricalBar(int32_t handle, korvanesp::BarData& bar, int32_t& barLength,
                           velmora::TimePeriodUnits& barUnit);
    void CancelHistoricalData(int32_t handle);
    int32_t pendingHistoricalRequests() const { return pendingHistorical_; }
    int32_t historicalTableSize() const { return static_cast<int32_t>(historical_.size()); }
    const HistoricalRequest& historicalRequest(int32_t handle) const {
        return historical_.at(static_cast<size_t>(handle));
    }
    int32_t queuedHistoricalRequests() const;

    platform::Event<> Connected;
    platform::Event<const std::string&, bool> ConnectFailed; // description, retrying
    platform::Event<> Connecting;
    platform::Event<bool> ConnectionToTWSClosed; // reconnecting
    platform::Event<> ConnectionToIBClosed;
    platform::Event<> ConnectionToIBRecovered;
    platform::Event<const std::string&> Disconnected; // reason
    platform::Event<int32_t, const std::string&> FAData;
    platform::Event<platform::Date, const std::string&> managedAccounts;
    platform::Event<int16_t, int32_t, const std::string&, const std::string&> updateNewsBulletin;
    platform::Event<const std::shared_ptr<korvanesp::IContractSpecifier>&, int32_t, double, double, double, double,
                    double, const std::string&>
        updatePortfolioValue;

    // library-only: the arrival steps after the socket read, for the benchmark and the fuzz driver.
    void receive(platform::LibraryKey, const char* data, size_t size) { arrived(data, size); }

    // For tests and diagnostics.
    const TickerTable& tickerTable() const { return tickers_; }
    const FieldCodec& codec() const { return codec_; }
    bool reconnectPending() const;

private:
    friend class EngineRegistry;
    static platform::Passkey<TWSAPI> key() { return {}; }

    enum class Handshake { AwaitingServerVersion, AwaitingTime, Done };
    enum class DispatchState { AwaitingMessageId, AwaitingVersion, InDecoder };
    // A decoder answers false when the message has not fully arrived; it then changed nothing.
    using Decoder = bool (TWSAPI::*)(int32_t version);

    // Connection (TWSAPI.cpp).
    void send(std::string_view bytes);
    void onSocketConnected() override;
    void onDataArrival(std::string_view bytes) override;
    void arrived(const char* data, size_t size);
    void onSocketClosed() override;
    void onSocketError(int32_t number, const std::string& description) override;
    void onRetryTimer() override;
    void closedHandling();
    bool active() const; // connected, connecting, or about to try again
    void logMessage(const std::string& text, korvanesp::LogLevels level);
    bool logs(korvanesp::LogLevels level) const { return logLevel_ != korvanesp::LogLevelNone && logLevel_ >= level; }
    void notifyRecord(const std::shared_ptr<platform::Object>& record, int32_t valueType);
    void handleFatalError(int32_t number, const std::string& source, const std::string& description);
    // "BrokerlinkSP.TWSAPI::" + member.
    static std::string source(std::string_view member);
    // What a boundary of the engine does with a failure: the fatal-error step with the member's source.
    auto fatalAt(const char* member) {
        return [this, member](int32_t number, const std::string& description) {
            handleFatalError(number, source(member), description);
        };
    }
    void reportDecoderFailure(int32_t number, const std::string& description);
    void requireConnected() const;
    // Runs a request's body; a failure goes to the fatal-error step with the request's source.
    template <typename F> void guardedRequest(const char* name, F&& body) {
        korvanesp::reportingErrors(std::forward<F>(body), fatalAt(name));
    }
    void connectionGone();

    // Contract details (TWSAPIContracts.cpp).
    void cancelContractDetailsRequests(const std::string& reason);
    void submitNextContractDetailsRequest();
    void sendContractDataRequest();
    void processContractError(const std::string& message);
    bool getContractData(int32_t version);
    bool getBondContractData(int32_t version);

    // Orders (TWSAPIOrders.cpp).
    bool getOrderStatus(int32_t version);
    bool getOpenOrder(int32_t version);
    bool getExecutionData(int32_t version);
    void orderError(int32_t id, int32_t errorCode, const std::string& errorMsg);
    void requestOrdersAgain();

    // Historical data (TWSAPIHistorical.cpp).
    void planHistoricalSubRequest(int32_t s);
    std::string queueHistoricalSubRequest(const std::shared_ptr<TWSHistoricalDataRequestQueueEntry>& entry);
    void sendNextQueuedHistoricalRequest();
    void sendHistoricalDataRequest(const TWSHistoricalDataRequestQueueEntry& entry);
    void releaseHistoricalRequest(int32_t s);
    void completeHistoricalRequest(int32_t s);
    void historicalError(int32_t id, const std::string& errorMsg);
    void historicalConnectionLost();
    bool getHistoricalData(int32_t version);
    int32_t clampSecondsToYear(platform::Date endTime, int32_t amount) const;
    int32_t clampDaysToYear(platform::Date endTime, int32_t amount) const;
    int32_t clampWeeksToYear(platform::Date endTime, int32_t amount) const;
    int32_t clampMonthsToYear(platform::Date endTime, int32_t amount) const;

    // Dispatch (TWSAPIDispatch.cpp).
    void processMessages();
    bool handshake();
    std::string invalidMessageText() const;
    bool getAccountValue(int32_t version);
    bool getPortfolioValue(int32_t version);
    bool getAccountTime(int32_t version);
    bool getNextValidId(int32_t version);
    bool getNewsBulletin(int32_t version);
    bool getManagedAccounts(int32_t version);
    bool getFAData(int32_t version);
    bool getScannerParameters(int32_t version);
    bool getScannerData(int32_t version);
    bool getErrorMsg(int32_t version);
    [[noreturn]] void notYetDecoded() const; // a decoder failure for a message without a decoder
    void reactToError(int32_t id, int32_t errorCode, const std::string& errorMsg);
    void ownerGone(int32_t id, int32_t errorCode, const std::string& errorMsg);
    static const std::array<Decoder, 21>& decoders();

    // Market data (TWSAPIMarketData.cpp).
    bool getTickPrice(int32_t version);
    bool getTickSize(int32_t version);
    bool getMarketDepth(int32_t version);
    bool getMarketDepthL2(int32_t version);
    void sendMarketDataRequest(int32_t slot);
    void sendMarketDepthRequest(int32_t slot);
    void reRequestMarketData(bool afterConnect);
    void reRequestMarketDepth(bool requestAgain);
    void releaseTicker(int32_t slot);
    void releaseAllTickers();
    int32_t checkedSlot(int32_t slot) const; // raises 9 for a slot outside the table

    korvanesp::ReconnectingConnection connection_{*this};
    int32_t clientID_ = 0;
    std::string providerKey_;
    korvanesp::LogLevels logLevel_ = korvanesp::LogLevelLow;
    TWSLogLevels twsLogLevel_ = TWSLogLevelError;
    std::shared_ptr<korvanesp::ICommonServiceConsumer> consumer_;

    ConnectionStates state_ = ConnNotConnected;
    int32_t serverVersion_ = 0;
    bool disconnectRequested_ = false;
    Handshake handshake_ = Handshake::AwaitingServerVersion;
    DispatchState dispatch_ = DispatchState::AwaitingMessageId;
    int32_t messageId_ = 0;
    int32_t version_ = 0;
    int32_t messageCount_ = 0;
    uint64_t generation_ = 0; // moves on whenever the connection goes, so a dispatch under way stops
    int32_t nextOrderId_ = 1;

    std::unique_ptr<chronel::ElapsedTimer> stopwatch_;

    FieldCodec codec_;
    TickerTable tickers_;

    bool connectedBefore_ = false;

    std::shared_ptr<collections::Queue> contractQueue_;
    std::shared_ptr<TWSContractDetailsRequestQueueEntry> currentContract_;
    bool sentinelSent_ = false;
    bool currentContractSent_ = false; // on this connection

    std::unordered_map<std::string, OrderIdMapEntry> orderIdMap_;

    std::vector<HistoricalRequest> historical_;
    std::shared_ptr<collections::Queue> historicalQueue_;
    int32_t pendingHistorical_ = 0;
    HistoricalParseState histParse_;
    // Where a scanner answer that came in part stands: its header read, and the rows still to come.
    struct ScannerParseState {
        bool headerRead = false;
        int32_t rowsLeft = 0;
    };
    ScannerParseState scannerParse_;
};

} // namespace brokerlink
