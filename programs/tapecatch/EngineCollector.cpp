/*
 * Calls go straight down to the engine, and its events come back up through connections that
 * connectEvents makes, each holding the collector only weakly. A ticker listener on its way up is
 * exchanged for a ListenerWrapper, and a data signal listener registered on that wrapper is
 * exchanged on its way down for a SignalRelay, so neither side sees the other's listener types.
 * The collector caches its wrappers, which gives one engine listener one lasting identity for the
 * window. The object has to be owned by a shared_ptr before connectEvents runs, and
 * createEngineCollector keeps that order.
 */
#include "programs/tapecatch/EngineCollector.h"

#include "api/contracts/Contract.h"
#include "api/contracts/ContractSpecifier.h"
#include "collector/Tapecatch.h"

#include <map>
#include <utility>

namespace tapecatch {

namespace {

// One of the engine's ticker listeners as the window sees it.
class ListenerWrapper : public TickerListener, public std::enable_shared_from_this<ListenerWrapper> {
public:
    explicit ListenerWrapper(std::shared_ptr<kvtapecatch::TickerListener> inner) : inner_(std::move(inner)) {}
    std::shared_ptr<korvane::Contract> contract() const override { return inner_->contract(); }
    int32_t displayIndex() const override { return inner_->displayIndex(); }
    void displayIndex(int32_t value) override { inner_->displayIndex(value); }
    void addDataSignalListener(std::shared_ptr<DataSignalListener> value) override;
    const std::shared_ptr<kvtapecatch::TickerListener>& inner() const { return inner_; }

private:
    std::shared_ptr<kvtapecatch::TickerListener> inner_;
};

// Registered with the engine's listener: passes each signal on with the wrapper as its source.
class SignalRelay : public kvtapecatch::DataSignalListener {
public:
    // The wrapper is held weakly because it owns the engine's listener, which in turn is handed
    // this relay; a strong pointer back could close an ownership ring. The target is held
    // strongly.
    SignalRelay(std::weak_ptr<ListenerWrapper> wrapper, std::shared_ptr<tapecatch::DataSignalListener> target)
        : wrapper_(std::move(wrapper)), target_(std::move(target)) {}
    void signalOn(const kvtapecatch::DataSignalEvent&) override {
        // A signal that arrives after the wrapper has gone is dropped, as there is no source left
        // to name.
        if (auto w = wrapper_.lock()) target_->signalOn({w});
    }
    void signalOff(const kvtapecatch::DataSignalEvent&) override {
        if (auto w = wrapper_.lock()) target_->signalOff({w});
    }

private:
    std::weak_ptr<ListenerWrapper> wrapper_;
    std::shared_ptr<tapecatch::DataSignalListener> target_;
};

// Needs the wrapper to be owned by a shared_ptr, as wrap() makes it; otherwise weak_from_this() is
// empty and no signal would get through. Adding the same listener twice hands the engine two
// separate relays.
void ListenerWrapper::addDataSignalListener(std::shared_ptr<DataSignalListener> value) {
    inner_->addDataSignalListener(std::make_shared<SignalRelay>(weak_from_this(), std::move(value)));
}

class EngineCollector : public Collector, public std::enable_shared_from_this<EngineCollector> {
public:
    explicit EngineCollector(std::shared_ptr<kvtapecatch::Tapecatch> engine) : engine_(std::move(engine)) {}

    // Call once, after construction: inside the constructor weak_from_this() would still be empty
    // and every event would be lost, while a second call would raise each event twice.
    void connectEvents() {
        const std::weak_ptr<EngineCollector> weak = weak_from_this();
        auto& e = *engine_;
        // Each event of the engine raised again as the collector's.
        const auto relay = [&](auto& from, auto member) {
            // The weak pointer keeps the collector's own connections from holding it alive. The
            // locked one lasts for the whole raise, so a handler may drop the last outside
            // reference.
            connections_.push_back(from.connect([weak, member](const auto&... args) {
                if (auto self = weak.lock()) ((*self).*member)(args...);
            }));
        };
        relay(e.connected, &Collector::connected);
        relay(e.connectFailed, &Collector::connectFailed);
        relay(e.ConnectionClosed, &Collector::ConnectionClosed);
        relay(e.Reconnecting, &Collector::Reconnecting);
        relay(e.connectionToTWSClosed, &Collector::connectionToTWSClosed);
        relay(e.errorMessage, &Collector::errorMessage);
        relay(e.Info, &Collector::Info);
        relay(e.NotifyMessage, &Collector::NotifyMessage);
        relay(e.ServiceProviderError, &Collector::ServiceProviderError);
        relay(e.TickerAdded, &Collector::TickerAdded);
        relay(e.TimeframeAdded, &Collector::TimeframeAdded);
        relay(e.WritesStored, &Collector::WritesStored);
        // This event cannot go through relay, because its argument changes type on the way. A null
        // listener is not passed on.
        connections_.push_back(
            e.TickerListenerAdded.connect([weak](const std::shared_ptr<kvtapecatch::TickerListener>& listener) {
                if (auto self = weak.lock(); self && listener) {
                    std::shared_ptr<TickerListener> wrapped = self->wrap(listener);
                    self->TickerListenerAdded(wrapped);
                }
            }));
    }

    void shortNames(const std::vector<std::string>& value) override { engine_->shortNames(value); }
    void instruments(const std::vector<InstrumentSpecifier>& value) override {
        std::vector<kvtapecatch::InstrumentSpecifier> specs;
        specs.reserve(value.size());
        // The braces fill the engine's struct by position, so the order here must follow its
        // declaration; two swapped strings would still compile.
        for (const auto& v : value)
            specs.push_back(
                {v.symbol, v.localSymbol, v.secType, v.expiry, v.exchange, v.currencyCode, v.strike, v.right});
        engine_->instruments(std::move(specs));
    }
    void server(const std::string& value) override { engine_->server(value); }
    void port(int32_t value) override { engine_->port(value); }
    void clientId(const std::string& value) override { engine_->clientId(value); }
    void writeBars(bool value) override { engine_->writeBars(value); }
    void writeTicks(bool value) override { engine_->writeTicks(value); }
    void outputPath(const std::string& value) override { engine_->outputPath(value); }
    void outputFormat(const std::string& value) override { engine_->outputFormat(value); }
    void startCollection() override { engine_->startCollection(); }
    void stopCollection() override { engine_->stopCollection(); }
    bool collecting() const override { return engine_->collecting(); }
    std::vector<std::string> pendingWrites() const override {
        std::vector<std::string> out;
        // Listeners without a contract or a specifier are left out, so the list can be shorter
        // than the engine's.
        for (const auto& l : engine_->tickerListeners()) {
            const auto c = l->contract();
            if (c && c->specifier()) out.push_back(c->specifier()->localSymbol());
        }
        return out;
    }

private:
    std::shared_ptr<ListenerWrapper> wrap(const std::shared_ptr<kvtapecatch::TickerListener>& listener) {
        auto& w = wrappers_[listener.get()];
        if (!w || w->inner() != listener) w = std::make_shared<ListenerWrapper>(listener);
        return w;
    }

    std::shared_ptr<kvtapecatch::Tapecatch> engine_;
    std::vector<platform::Connection> connections_;
    // Keyed by address. Each wrapper shares ownership of its listener, so a key cannot be reused
    // by another listener while its entry stands; entries stay until the collector is destroyed.
    std::map<const kvtapecatch::TickerListener*, std::shared_ptr<ListenerWrapper>> wrappers_;
};

} // namespace

std::shared_ptr<Collector> createEngineCollector(std::shared_ptr<kvtapecatch::Tapecatch> engine) {
    auto collector = std::make_shared<EngineCollector>(std::move(engine));
    collector->connectEvents();
    return collector;
}

std::shared_ptr<Collector> createEngineCollector() {
    return createEngineCollector(kvtapecatch::createTapecatch());
}

} // namespace tapecatch
