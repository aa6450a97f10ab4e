// A stand-in for the collector engine: it records each setting and call in order, can refuse to start, and
// lets a test raise the engine's events (public members) and decide when the writes are stored. Ticker
// listeners of its own carry a contract and pass data signals to whoever the window registered.
#pragma once
#include "api/contracts/Contract.h"
#include "platform/Error.h"
#include "platform/Variant.h"
#include "programs/tapecatch/Collector.h"

#include <memory>
#include <string>
#include <vector>

namespace tapecatchtest {

// Settings and calls become plain strings such as "port 7497" in one list, so a test can compare
// the whole sequence at once. Changing a wording here breaks the tests that compare it.
class FakeCollector : public tapecatch::Collector {
public:
    // Just the count goes into the call list, and the full value is kept beside it for tests that
    // look at the contents. The instruments are handled the same way.
    void shortNames(const std::vector<std::string>& value) override {
        shortNamesSet = value;
        record("shortNames " + std::to_string(value.size()));
    }
    void instruments(const std::vector<tapecatch::InstrumentSpecifier>& value) override {
        instrumentsSet = value;
        record("instruments " + std::to_string(value.size()));
    }
    void server(const std::string& value) override { record("server " + value); }
    void port(int32_t value) override { record("port " + std::to_string(value)); }
    void clientId(const std::string& value) override {
        clientIdSet = value;
        record("clientId " + value);
    }
    void writeBars(bool value) override { record(std::string("writeBars ") + (value ? "true" : "false")); }
    void writeTicks(bool value) override { record(std::string("writeTicks ") + (value ? "true" : "false")); }
    void outputPath(const std::string& value) override { record("outputPath " + value); }
    void outputFormat(const std::string& value) override { record("outputFormat " + value); }
    void startCollection() override {
        // The call is recorded before the refusal, so a failed start still shows in the list,
        // while collecting() stays false.
        record("startCollection");
        if (failStart) throw platform::Error(-2147221501, "KvTapecatch.Tapecatch::startCollection", "No route to host");
        collecting_ = true;
    }
    void stopCollection() override {
        record("stopCollection");
        collecting_ = false;
    }
    bool collecting() const override { return collecting_; }
    std::vector<std::string> pendingWrites() const override { return pending; }

    void record(std::string call) { calls.push_back(std::move(call)); }

    std::vector<std::string> calls;
    std::vector<std::string> shortNamesSet;
    std::vector<tapecatch::InstrumentSpecifier> instrumentsSet;
    std::string clientIdSet;
    // Filled by the test: a name stays pending until the test takes it out, as nothing in this
    // class changes the list.
    std::vector<std::string> pending;
    // Has to be set before startCollection is called, because it is read there.
    bool failStart = false;

private:
    bool collecting_ = false;
};

// An instance must be owned by a shared_ptr, for example from make_shared. on() and off() hand out
// shared_from_this(), which throws std::bad_weak_ptr for an object without such an owner.
class FakeTickerListener : public tapecatch::TickerListener, public std::enable_shared_from_this<FakeTickerListener> {
public:
    explicit FakeTickerListener(std::shared_ptr<korvane::Contract> c) : contract_(std::move(c)) {}
    std::shared_ptr<korvane::Contract> contract() const override { return contract_; }
    int32_t displayIndex() const override { return index_; }
    void displayIndex(int32_t value) override { index_ = value; }
    // Registrations are kept in order and not checked for duplicates, so a listener added twice
    // hears each signal twice. The shared pointers keep the listeners alive as long as this
    // object.
    void addDataSignalListener(std::shared_ptr<tapecatch::DataSignalListener> value) override {
        listeners.push_back(std::move(value));
    }
    void on() {
        for (const auto& l : listeners)
            l->signalOn({shared_from_this()});
    }
    void off() {
        for (const auto& l : listeners)
            l->signalOff({shared_from_this()});
    }
    std::vector<std::shared_ptr<tapecatch::DataSignalListener>> listeners;

private:
    std::shared_ptr<korvane::Contract> contract_;
    int32_t index_ = -99; // the window must set it
};

} // namespace tapecatchtest
