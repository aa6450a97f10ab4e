// What the program drives of the collector engine: its settings, the start and stop of the collection, the
// events it raises to the window, and the writes still under way after a stop. The program talks to the
// engine only through this, so that its start routine and its window run the same over the engine and over
// a stand-in. The engine raises its events on the program's one thread.
#pragma once
#include "api/common/InfoListener.h"
#include "platform/Event.h"
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvane {
class Contract;
class Ticker;
class Timeframe;
} // namespace korvane

namespace tapecatch {

// One instrument line of the symbols file, field for field in the line's order. The program gives the
// fields no meaning beyond their order and types; the engine interprets them.
struct InstrumentSpecifier {
    std::string symbol;
    std::string localSymbol;
    std::string secType;
    std::string expiry;
    std::string exchange;
    std::string currencyCode;
    double strike = 0;
    std::string right;

    bool operator==(const InstrumentSpecifier&) const = default;
};

class TickerListener;

// The record of a data signal: the ticker listener whose instrument it concerns.
struct DataSignalEvent {
    std::shared_ptr<TickerListener> source;
};

class DataSignalListener {
public:
    virtual ~DataSignalListener() = default;
    // Data is flowing for the source's instrument.
    virtual void signalOn(const DataSignalEvent& ev) = 0;
    // No data for the source's instrument.
    virtual void signalOff(const DataSignalEvent& ev) = 0;
};

// The engine's watcher of one ticker: its contract, the light the window gave it (-1 none) and the
// listeners of its data signals.
class TickerListener : public platform::Object {
public:
    virtual std::shared_ptr<korvane::Contract> contract() const = 0;
    virtual int32_t displayIndex() const = 0;
    virtual void displayIndex(int32_t value) = 0;
    virtual void addDataSignalListener(std::shared_ptr<DataSignalListener> value) = 0;
};

class Collector : public platform::Object {
public:
    virtual void shortNames(const std::vector<std::string>& value) = 0;
    virtual void instruments(const std::vector<InstrumentSpecifier>& value) = 0;
    virtual void server(const std::string& value) = 0;
    virtual void port(int32_t value) = 0;
    // The client id as decimal digits.
    virtual void clientId(const std::string& value) = 0;
    virtual void writeBars(bool value) = 0;
    virtual void writeTicks(bool value) = 0;
    virtual void outputPath(const std::string& value) = 0;
    virtual void outputFormat(const std::string& value) = 0;

    // Starts connecting and collecting; a failure is raised.
    virtual void startCollection() = 0;
    // Stops collecting; WritesStored follows once everything written is stored. Nothing when not
    // collecting.
    virtual void stopCollection() = 0;
    virtual bool collecting() const = 0;
    // What is still being written after a stop, one text each (the instruments whose files or rows are
    // not yet stored), for the log.
    virtual std::vector<std::string> pendingWrites() const = 0;

    platform::Event<> connected;
    platform::Event<const std::string&> connectFailed;
    platform::Event<> ConnectionClosed;
    platform::Event<> Reconnecting;
    platform::Event<bool> connectionToTWSClosed;
    platform::Event<int32_t, const std::string&> errorMessage;
    platform::Event<const korvane::InfoEvent&> Info;
    platform::Event<int32_t, const std::string&> NotifyMessage;
    // errorCode, serviceProviderName, message.
    platform::Event<int32_t, const std::string&, const std::string&> ServiceProviderError;
    platform::Event<const std::shared_ptr<korvane::Ticker>&> TickerAdded;
    platform::Event<const std::shared_ptr<korvane::Timeframe>&> TimeframeAdded;
    platform::Event<const std::shared_ptr<TickerListener>&> TickerListenerAdded;
    // After stopCollection: every tick and bar written is stored.
    platform::Event<> WritesStored;
};

} // namespace tapecatch
