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

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class TcpSocket;
class Connection;
} // namespace platform
namespace chronel {
class IntervalTimer;
}
namespace korvanesp {
class ICommonServiceConsumer;
class IContract;
} // namespace korvanesp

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

class QTAPI : public platform::Object, public std::enable_shared_from_this<QTAPI> {
public:
    static constexpr int32_t InitialL1Entries = 11;
    static constexpr int32_t L1Growth = 10;

    explicit QTAPI(platform::Passkey<QTAPI>);
    ~QTAPI() override;

    // Settings.
    const std::string& server() const { return server_; }
    void server(const std::string& value) { server_ = value; }
    int32_t port() const { return port_; }
    void port(int32_t value) { port_ = value; }
    // Raises 0x80040402 for a password holding 0xFF or a control byte, which a request cannot carry.
    void password(const std::string& value);
    void clearPassword();
    const std::string& providerKey() const { return providerKey_; }
    void providerKey(const std::string& value) { providerKey_ = value; }
    int32_t connectionRetryIntervalSecs() const { return retrySecs_; }
    void connectionRetryIntervalSecs(int32_t value) { retrySecs_ = value; }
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
    bool hasSocket() const { return socket_ != nullptr; }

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
    void closeSocket();
    void startReconnection();
    void onSocketConnected();
    void onDataArrival();
    void onSocketClosed();
    void onSocketError(int32_t number, const std::string& description);
    void onRetryTimer();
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

    std::string server_;
    int32_t port_ = 0;
    std::string password_;
    std::string providerKey_;
    int32_t retrySecs_ = 0;
    int32_t logLevel_ = 0;
    std::shared_ptr<korvanesp::ICommonServiceConsumer> consumer_;
    ConnectionStates state_ = ConnNotConnected;
    bool disconnecting_ = false;
    bool warnedClearPassword_ = false;
    uint64_t generation_ = 0; // counts sockets closed, so the reply loop stops with its socket
    std::shared_ptr<platform::TcpSocket> socket_;
    std::vector<platform::Connection> socketConnections_;
    std::shared_ptr<chronel::IntervalTimer> retryTimer_;
    std::vector<platform::Connection> timerConnections_;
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
};

std::shared_ptr<QTAPI> makeQTAPI(platform::LibraryKey);

// The XML form of a text: '&', '<' and '>' escaped. Raises 0x80040402 (with the text's role in the
// description) when the text holds 0xFF, which ends a request, or a control byte.
std::string requestText(std::string_view text, const char* role);

} // namespace tickferry
