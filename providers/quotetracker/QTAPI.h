// One connection to the quote program: a TCP socket to its API port, the logon, the framing of requests
// and replies, the field descriptions ("DE"), errors ("ER") and logon results ("LO"), reconnection after
// a loss, and the level-1 subscription table whose "L1" and "S1" records it hands to the subscribed
// readers. Made and shared only by the connection pool (Globals.h); readers hold it and listen to its
// events. User-interface thread only; nothing is locked. Events are raised synchronously and a reader may
// call back in from its handler, also from inside the reply loop.
//
// The password is sent only in the LOGIN request (escaped for XML); it is never logged or handed to a
// listener, and it is cleared when the pool blanks the connection. A server that is not this machine gets
// one warning in the log, since the protocol carries the password in clear.
#pragma once
#include "platform/Date.h"
#include "platform/Event.h"
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "providers/quotetracker/FrameDecoder.h"
#include "providers/quotetracker/LockManager.h"
#include "providers/quotetracker/QuoteTrackerTypes.h"
#include "spinterfaces/ReconnectingConnection.h"
#include "velmora/TimePeriodUnits.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvanesp {
class ICommonServiceConsumer;
class IContract;
struct BarDataSpecifier;
struct TickfileSpecifier;
} // namespace korvanesp
namespace collections {
class LinkedList;
class Queue;
} // namespace collections

namespace tickferry {

// What receives the level-1 ticks of a subscription (the real-time reader). The table holds it weakly.
class L1QuoteReceiver {
public:
    virtual ~L1QuoteReceiver() = default;
    virtual void notifyTick(const Tick& tick) = 0;
};

// One entry of the level-1 subscription table; its index is the subscription handle.
struct L1QuoteRequestEntry {
    bool inUse = false;
    bool unsubscribed = false;   // records are still stored, not delivered
    platform::Date reuseTime{0}; // earliest local time an unsubscribed entry may be taken again
    std::string symbol;          // upper case
    std::weak_ptr<L1QuoteReceiver> reader;
    double bidPrice = 0;
    int32_t bidSize = 0;
    double askPrice = 0;
    int32_t askSize = 0;
    double lastPrice = 0;
    int32_t lastSize = 0;
    double highPrice = 0;
    double lowPrice = 0;
    double prevClosePrice = 0;
    int32_t volume = 0;
    int32_t openInterest = 0;
    platform::Date timestamp{0}; // local time of the last date-time received
    uint32_t serial = 0;         // changes whenever the entry is taken or unsubscribed
};

// What receives the bars of a history request (the bar reader). It is also the lock's consumer.
class HistoricalBarReceiver : public LockConsumer {
public:
    virtual void barsReady() = 0;
    virtual void notifyNoData(const std::string& text) = 0;
};

// What receives the ticks of a tick-history request (the tick-file reader).
class HistoricalTickReceiver : public LockConsumer {
public:
    virtual void addTick(const Tick& tick) = 0;
    virtual void noMoreTicks() = 0;
};

// One bar as kept and read back; local time.
struct HistoricBar : platform::Object {
    platform::Date timestamp{0};
    double openValue = 0;
    double highValue = 0;
    double lowValue = 0;
    double closeValue = 0;
    int32_t volume = 0;
};

// One OHLC request as queued and sent; Eastern times.
struct QTHistoricalDataRequestQueueEntry : platform::Object {
    std::string symbol;
    platform::Date startDateTime{0};
    platform::Date endDateTime{0};
    bool includeBarsOutsideSession = false;
    int32_t barLength = 0;
    velmora::TimePeriodUnits barUnits{};
    bool rth = false;
};

struct HistoricalBarRequestEntry {
    bool inUse = false;
    bool cancelled = false; // cancelled while its request was at the program
    int32_t lockId = 0;
    bool fixedOffset = false; // offset is valid for the whole span of the current chunk
    std::string queueKey;     // empty after its HE
    std::string symbol;       // upper case
    std::shared_ptr<korvanesp::BarDataSpecifier> barSpecifier; // to time and number of bars move as bars arrive
    int32_t barsInChunk = 0;
    double offset = 0;                           // local minus Eastern, in days
    std::weak_ptr<HistoricalBarReceiver> reader; // weak: the reader holds the connection
    int32_t cursor = -1;
    std::shared_ptr<collections::LinkedList> bars;
    int32_t insertionHint = 0;
};

// Where a tick replay broken by a lost connection picks up: the stored values as they were before the
// first record of the last second that passed ticks, and how many ticks that second had passed.
struct TickResumePoint {
    bool valid = false;
    platform::Date second{0};  // local
    platform::Date eastern{0}; // the same second as the program gave it
    bool primed = false;
    double lastBid = 0;
    double lastAsk = 0;
    int32_t lastVolume = 0;
    int32_t passed = 0;
};

struct HistoricalTickRequestEntry {
    bool inUse = false;
    bool cancelled = false; // ticks and the end are no longer passed on
    int32_t lockId = 0;
    std::string symbol; // upper case
    std::weak_ptr<HistoricalTickReceiver> reader;
    bool primed = false;
    double lastBid = 0;
    double lastAsk = 0;
    int32_t lastVolume = 0;
    platform::Date startTime{0}; // local
    platform::Date endTime{0};   // local
    bool fixedOffset = false;    // the offset below holds for the whole span
    double offset = 0;           // local minus Eastern at startTime, in days
    // Reconnection: a request lost with its connection waits (suspended) for its reader to ask again.
    bool suspended = false;
    bool resumed = false; // asked again after a loss: records before the resume point are already reflected
    TickResumePoint resume;
    int32_t skip = 0; // ticks of the resumed second already passed before the loss
};

class QTAPI : public platform::Object,
              public std::enable_shared_from_this<QTAPI>,
              private korvanesp::ConnectionHandlers {
public:
    static constexpr int32_t InitialL1Entries = 11;
    static constexpr int32_t L1Growth = 10;

    explicit QTAPI(platform::Passkey<QTAPI>);
    ~QTAPI() override;

    // Settings.
    const std::string& server() const { return connection_.server(); }
    void server(const std::string& value) { connection_.server(value); }
    int32_t port() const { return connection_.port(); }
    void port(int32_t value) { connection_.port(value); }
    // Raises 0x80040402 for a password holding 0xFF or a control byte, which a request cannot carry.
    void password(const std::string& value);
    void clearPassword();
    const std::string& providerKey() const { return providerKey_; }
    void providerKey(const std::string& value) { providerKey_ = value; }
    int32_t connectionRetryIntervalSecs() const { return connection_.retryIntervalSecs(); }
    void connectionRetryIntervalSecs(int32_t value) { connection_.retryIntervalSecs(value); }
    int32_t logLevel() const { return logLevel_; }
    void logLevel(int32_t value) { logLevel_ = value; }
    void serviceConsumer(std::shared_ptr<korvanesp::ICommonServiceConsumer> value) { consumer_ = std::move(value); }
    ConnectionStates connectionState() const { return state_; }
    // "server=127.0.0.1; port=16240; providerKey=QTIB"
    std::string connectionDescription() const;

    void connect();
    // Ends the connection for good: no reconnection follows; raises ConnectionClosed(False) at once.
    void disconnect();
    // Whether the connection has given up without being told to (a refused logon, a fatal error): not
    // connected, no attempt or reconnection under way, not disconnected.
    bool givenUp() const;

    // Level-1 quotes. subscribeToL1Quotes answers the handle, or -1 when the request failed (reported as
    // fatal). A reader that subscribes again after a reconnection passes its handle and keeps it.
    int32_t subscribeToL1Quotes(const std::shared_ptr<korvanesp::IContract>& contract,
                                const std::shared_ptr<L1QuoteReceiver>& reader, int32_t currentHandle = -1);
    void unsubscribeFromL1Quotes(int32_t handle);

    LockManager& lockManager() { return locks_; }

    // History. A request answers the table index as its handle, or -1 when the reader waits for the lock
    // or the request failed (reported as fatal). The lock is named by the upper-cased symbol, as replies
    // are matched. A lost connection ends the requests at the program and in the queue: bar entries not
    // yet complete are freed (their readers keep their locks and ask again on Connected), tick entries are
    // suspended and resume when their reader asks again with its handle.
    int32_t requestHistoricalBarData(const korvanesp::BarDataSpecifier& barSpecifier,
                                     const std::shared_ptr<HistoricalBarReceiver>& reader, int32_t& lockId);
    bool readHistoricalBar(int32_t handle, platform::Date& timestamp, int32_t& barLength,
                           velmora::TimePeriodUnits& barUnits, double& openPrice, double& highPrice, double& lowPrice,
                           double& closePrice, int32_t& volume, int32_t& tickVolume, int32_t& openInterest);
    // A cancel with no request of the reader's in the table gives back the lock only when the reader holds
    // it, and withdraws it when it still waits for it.
    void cancelHistoricalBarData(int32_t handle, int32_t lockId, const std::shared_ptr<LockConsumer>& reader);
    int32_t requestHistoricalTickData(const korvanesp::TickfileSpecifier& specifier,
                                      const std::shared_ptr<HistoricalTickReceiver>& reader, int32_t& lockId,
                                      int32_t currentHandle = -1);
    void cancelHistoricalTickData(int32_t handle, int32_t lockId, const std::shared_ptr<LockConsumer>& reader);
    // Connected, with a socket: a request can go out now.
    bool canSend() const { return state_ == ConnConnected && connection_.hasSocket(); }

    static constexpr int32_t InitialBarEntries = 21;
    static constexpr int32_t BarGrowth = 10;
    static constexpr int32_t InitialTickEntries = 6;
    static constexpr int32_t TickGrowth = 5;
    static constexpr int32_t MaxOutstanding = 20;
    const std::vector<HistoricalBarRequestEntry>& barEntries() const { return bars_; }
    const std::vector<HistoricalTickRequestEntry>& tickEntries() const { return ticks_; }
    int32_t outstandingRequests() const { return outstanding_; }
    int32_t queuedRequests() const;

    platform::Event<> Connected;
    platform::Event<const std::string&, bool> ConnectFailed; // description, retrying
    platform::Event<> Connecting;
    platform::Event<bool> ConnectionClosed; // reconnecting

    // library-only: the reply loop on bytes, as if they had arrived (the benchmark and the fuzz driver).
    void receive(platform::LibraryKey, const char* data, size_t size);

    // For tests and diagnostics.
    const std::vector<FieldDescriptor>& fieldDescriptors() const { return descriptors_; }
    const std::vector<L1QuoteRequestEntry>& l1Entries() const { return l1_; }
    bool reconnectPending() const;
    bool hasSocket() const { return connection_.hasSocket(); }

private:
    friend std::shared_ptr<QTAPI> makeQTAPI(platform::LibraryKey);
    static platform::Passkey<QTAPI> key() { return {}; }

    // Accumulated fields of one level-1 record.
    struct L1Record {
        std::string_view symbol;
        uint32_t fields = 0; // which fields the record carried
        double bidPrice = 0, askPrice = 0, lastPrice = 0, highPrice = 0, lowPrice = 0, prevClosePrice = 0;
        int32_t bidSize = 0, askSize = 0, lastSize = 0, volume = 0, openInterest = 0;
        platform::Date timestamp{0};
    };

    void send(std::string_view request);
    void logMessage(const std::string& message);
    void handleFatal(int32_t number, const char* procedure, const std::string& description);
    // What a boundary of the connection does with a failure: the fatal report with the procedure's source.
    auto fatalAt(const char* procedure) {
        return [this, procedure](int32_t number, const std::string& description) {
            handleFatal(number, procedure, description);
        };
    }
    void closeSocket();
    void startReconnection();
    void onSocketConnected() override;
    void onDataArrival(std::string_view bytes) override;
    void onSocketClosed() override;
    void onSocketError(int32_t number, const std::string& description) override;
    void onRetryTimer() override;
    void replyFailed(int32_t number, const std::string& description);
    void arrived(const char* data, size_t size);
    void dispatch(const Frame& frame);
    void handleFieldDescriptions(std::string_view body);
    void handleLogon(std::string_view body);
    void handleError(std::string_view body);
    void handleL1(std::string_view body);
    // False when the connection closed while a tick was out.
    bool applyL1(const L1Record& record);
    platform::Date easternToLocalCached(platform::Date eastern);
    // history
    void prepareBarRequest(size_t index);
    void sendQueued(const std::shared_ptr<QTHistoricalDataRequestQueueEntry>& record);
    void handleHistoricBar(std::string_view body);
    void handleHistoricTick(std::string_view body);
    void handleHistoryEnd(std::string_view body);
    void releaseBarEntry(size_t index);
    void releaseTickEntry(size_t index);
    void sendTickRequest(size_t index);
    // The connection is gone: what was at the program will never end.
    void endHistoryRequests();
    void withdrawLock(int32_t lockId, const std::shared_ptr<LockConsumer>& reader);
    void giveBackLock(int32_t lockId, const std::shared_ptr<LockConsumer>& reader);
    int32_t barEntryOf(std::string_view symbol) const;
    int32_t tickEntryOf(std::string_view symbol) const;

    korvanesp::ReconnectingConnection connection_{*this};
    std::string password_;
    std::string providerKey_;
    int32_t logLevel_ = 0;
    std::shared_ptr<korvanesp::ICommonServiceConsumer> consumer_;
    ConnectionStates state_ = ConnNotConnected;
    bool disconnecting_ = false;
    bool warnedClearPassword_ = false;
    uint64_t generation_ = 0; // counts sockets closed, so the reply loop stops with its socket
    FrameDecoder decoder_;
    bool inReplyLoop_ = false;
    std::string deferred_; // arrived while a frame was being handled
    std::vector<FieldDescriptor> descriptors_;
    std::vector<L1QuoteRequestEntry> l1_;
    LockManager locks_;
    // The local-minus-Eastern offset of one Eastern hour: taken again when a record's time leaves it, so a
    // change of either zone's daylight time is followed.
    double offsetHour_ = -1e18;
    double offset_ = 0;
    std::string symbolScratch_; // a symbol sent as a number, in its text form
    std::vector<HistoricalBarRequestEntry> bars_;
    std::vector<HistoricalTickRequestEntry> ticks_;
    std::shared_ptr<collections::Queue> queue_;
    int32_t outstanding_ = 0;
};

std::shared_ptr<QTAPI> makeQTAPI(platform::LibraryKey);

// The XML form of a text: '&', '<' and '>' escaped. Raises 0x80040402 (with the text's role in the
// description) when the text holds 0xFF, which ends a request, or a control byte.
std::string requestText(std::string_view text, const char* role);

} // namespace tickferry
