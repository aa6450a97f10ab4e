// The data collector's engine: it follows up to 16 instruments at one real-time source (the broker's
// workstation, the quote program, or tick files replayed at a chosen speed), records their ticks into tick
// files or the information base and their 1- and 5-minute bars into the bar store, and tells its client
// what happens through its events.
//
// A client makes it with createTapecatch(), gives it its settings, calls startCollection and listens to the
// events; stopCollection stops every ticker and closes its writers, and WritesStored tells when everything
// written is stored. Each ticker gets a TickerListener, which raises signalOn at the first tick after a
// silence and signalOff after 10 seconds without one. A source that is lost and reconnects leaves the
// tickers running: its provider asks for the data again, and each recording goes on in the same file or
// rows, no tick written twice.
//
// Every event is raised on the event loop's thread. User-interface thread only; nothing is locked.
#pragma once
#include "api/common/InfoListener.h"
#include "api/core/TickfileSpecifier.h"
#include "platform/Event.h"
#include "platform/ListenerList.h"
#include "platform/Object.h"
#include "platform/Passkey.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvane {
class Contract;
class Ticker;
class Timeframe;
} // namespace korvane

namespace kvtapecatch {

class Tapecatch;
class TickerListener;

// One instrument line of a symbols file, field for field in the line's order.
struct InstrumentSpecifier {
    std::string symbol;
    std::string localSymbol;
    std::string secType; // a security type's text ("FUT", "Stock" ...), as the contract texts read it
    std::string expiry;  // year and month first
    std::string exchange;
    std::string currencyCode;
    double strike = 0;
    std::string right; // "", "CALL" or "PUT" in any case
};

// Where the engine takes its ticks from.
enum TapecatchSources : int32_t {
    TapecatchSourceWorkstation = 0,  // the broker's workstation at server, port and clientId
    TapecatchSourceQuoteProgram = 1, // the quote program at server and port
    TapecatchSourceTickfiles = 2,    // the tick files of tickfileSpecifiers, replayed at replaySpeed
};

// The record of signalOn and signalOff: the listener whose instrument the signal is about.
struct DataSignalEvent {
    std::shared_ptr<TickerListener> source;
};

class DataSignalListener {
public:
    virtual ~DataSignalListener() = default;
    virtual void signalOn(const DataSignalEvent&) {}
    virtual void signalOff(const DataSignalEvent&) {}
};

// Watches one of the engine's tickers for data: signalOn at the first tick after a silence (or at the very
// first), signalOff once 10 seconds pass without a tick. A display index is the client's to use; -1 means
// none.
class TickerListener : public platform::Object, public std::enable_shared_from_this<TickerListener> {
public:
    static constexpr int32_t SilenceSeconds = 10;

    explicit TickerListener(platform::Passkey<Tapecatch>);
    ~TickerListener() override;

    // The ticker's contract (none before it is known).
    std::shared_ptr<korvane::Contract> contract() const;
    int32_t displayIndex() const { return displayIndex_; }
    void displayIndex(int32_t value) { displayIndex_ = value; }
    // Whether data is flowing: true from a signalOn to the next signalOff.
    bool signalOn() const { return signalling_; }
    std::shared_ptr<korvane::Ticker> ticker() const { return ticker_.lock(); }
    void addDataSignalListener(std::shared_ptr<DataSignalListener> value) { listeners_.add(std::move(value)); }
    void removeDataSignalListener(const DataSignalListener* value) { listeners_.remove(value); }

private:
    friend class Tapecatch;
    struct Watch;
    void raise(bool on);

    std::weak_ptr<korvane::Ticker> ticker_;
    std::shared_ptr<korvane::Contract> contract_; // kept past the ticker's stop, for the client's display
    int32_t displayIndex_ = -1;
    bool signalling_ = false;
    platform::ListenerList<DataSignalListener> listeners_;
    std::shared_ptr<Watch> watch_;
};

class Tapecatch : public platform::Object, public std::enable_shared_from_this<Tapecatch> {
public:
    static constexpr int32_t MaxInstruments = 16;
    static constexpr int32_t BarSaveIntervalSeconds = 60;

    explicit Tapecatch(platform::Passkey<Tapecatch>);
    ~Tapecatch() override;

    // Settings, taken by startCollection; each refused with 0x80040403 "Collection is already started"
    // while collecting.
    const std::vector<std::string>& shortNames() const { return shortNames_; }
    void shortNames(std::vector<std::string> value);
    const std::vector<InstrumentSpecifier>& instruments() const { return instruments_; }
    void instruments(std::vector<InstrumentSpecifier> value);
    const std::string& server() const { return server_; }
    void server(std::string value);
    int32_t port() const { return port_; }
    void port(int32_t value);
    // Decimal digits; empty lets the broker provider draw one.
    const std::string& clientId() const { return clientId_; }
    void clientId(std::string value);
    bool writeBars() const { return writeBars_; }
    void writeBars(bool value);
    bool writeTicks() const { return writeTicks_; }
    void writeTicks(bool value);
    const std::string& outputPath() const { return outputPath_; }
    void outputPath(std::string value);
    const std::string& outputFormat() const { return outputFormat_; }
    void outputFormat(std::string value);
    TapecatchSources source() const { return source_; }
    void source(TapecatchSources value);
    // The tick files of the replay source, one ticker each.
    const std::vector<korvane::TickfileSpecifier>& tickfileSpecifiers() const { return tickfileSpecifiers_; }
    void tickfileSpecifiers(std::vector<korvane::TickfileSpecifier> value);
    // The replay source's pace: 0 as fast as it goes, 1 the recorded times, n times faster.
    int32_t replaySpeed() const { return replaySpeed_; }
    void replaySpeed(int32_t value);
    // How long a lost source waits before each new attempt to connect.
    int32_t connectionRetryIntervalSecs() const { return connectionRetryIntervalSecs_; }
    void connectionRetryIntervalSecs(int32_t value);

    // Whether startCollection has run and stopCollection has not.
    bool collecting() const { return collecting_; }
    // The engine's tickers and their listeners, in the order they were added.
    std::vector<std::shared_ptr<korvane::Ticker>> tickers() const;
    std::vector<std::shared_ptr<TickerListener>> tickerListeners() const;

    // Makes the root object, registers the providers and starts a ticker for each instrument and short
    // name (or the replay). Refused settings raise 0x80040402 and start nothing.
    void startCollection();
    // Stops every ticker and closes its writers; WritesStored follows once all is stored. Nothing when not
    // collecting.
    void stopCollection();

    platform::Event<> connected;
    platform::Event<const std::string&> connectFailed;
    platform::Event<> ConnectionClosed;
    platform::Event<> Reconnecting;
    platform::Event<bool> connectionToTWSClosed;
    platform::Event<int32_t, const std::string&> errorMessage;
    platform::Event<const korvane::InfoEvent&> Info;
    platform::Event<int32_t, const std::string&> NotifyMessage;
    platform::Event<int32_t, const std::string&, const std::string&> ServiceProviderError;
    platform::Event<const std::shared_ptr<korvane::Ticker>&> TickerAdded;
    platform::Event<const std::shared_ptr<korvane::Timeframe>&> TimeframeAdded;
    platform::Event<const std::shared_ptr<TickerListener>&> TickerListenerAdded;
    // After stopCollection: every tick and bar written is stored (files closed, rows in the database).
    platform::Event<> WritesStored;

private:
    friend std::shared_ptr<Tapecatch> createTapecatch();
    static platform::Passkey<Tapecatch> key() { return {}; }
    struct Session;

    void refuseWhileCollecting(const char* source) const;

    std::vector<std::string> shortNames_;
    std::vector<InstrumentSpecifier> instruments_;
    std::string server_;
    int32_t port_ = 7496;
    std::string clientId_;
    bool writeBars_ = true;
    bool writeTicks_ = true;
    std::string outputPath_;
    std::string outputFormat_ = "Korvane V4";
    TapecatchSources source_ = TapecatchSourceWorkstation;
    std::vector<korvane::TickfileSpecifier> tickfileSpecifiers_;
    int32_t replaySpeed_ = 1;
    int32_t connectionRetryIntervalSecs_ = 10;
    bool collecting_ = false;
    std::shared_ptr<Session> session_;
};

// A new, idle engine.
std::shared_ptr<Tapecatch> createTapecatch();

} // namespace kvtapecatch
