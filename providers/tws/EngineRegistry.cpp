#include "providers/tws/EngineRegistry.h"

#include "providers/tws/TWSAPI.h"
#include "spinterfaces/ICommonServiceConsumer.h"

#include <algorithm>

namespace brokerlink {

namespace {

std::unique_ptr<EngineRegistry>& slot() {
    thread_local std::unique_ptr<EngineRegistry> registry;
    return registry;
}

} // namespace

EngineRegistry& EngineRegistry::instance() {
    auto& r = slot();
    if (!r) r = std::make_unique<EngineRegistry>();
    return *r;
}

void EngineRegistry::reset() {
    // Moved out first: an engine's destructor must not find a half-destroyed registry.
    auto old = std::move(slot());
    old.reset();
}

void EngineRegistry::setSharedServiceConsumer(const void* provider,
                                              std::shared_ptr<korvanesp::ICommonServiceConsumer> consumer) {
    std::erase_if(linked_, [&](const Linked& l) { return l.provider == provider; });
    linked_.push_back({provider, consumer});
    shared_ = std::move(consumer);
}

void EngineRegistry::providerUnlinked(const void* provider) {
    auto it = std::find_if(linked_.begin(), linked_.end(), [&](const Linked& l) { return l.provider == provider; });
    if (it == linked_.end()) return;
    const auto gone = it->consumer;
    linked_.erase(it);
    if (!gone) return;
    std::shared_ptr<korvanesp::ICommonServiceConsumer> next;
    for (auto l = linked_.rbegin(); l != linked_.rend(); ++l)
        if (l->consumer && l->consumer != gone) {
            next = l->consumer;
            break;
        }
    if (shared_ == gone) shared_ = next;
    for (auto& e : engines_.entries())
        if (e.engine && e.engine->serviceConsumer() == gone) e.engine->serviceConsumer(next);
}

std::shared_ptr<TWSAPI> EngineRegistry::obtainEngine(const std::string& server, int32_t port, int32_t clientID,
                                                     const std::string& providerKey,
                                                     int32_t connectionRetryIntervalSecs, bool keepConnection) {
    const Settings settings{server, port, clientID, providerKey, connectionRetryIntervalSecs};
    if (auto* e = engines_.find(settings)) {
        ++e->holders;
        e->keepConnection = keepConnection;
        return e->engine;
    }
    auto engine = std::make_shared<TWSAPI>(TWSAPI::key());
    engines_.add(settings, engine, keepConnection);
    engine->serviceConsumer(shared_);
    engine->server(server);
    engine->port(port);
    engine->clientID(clientID);
    engine->providerKey(providerKey);
    engine->connectionRetryIntervalSecs(connectionRetryIntervalSecs);
    engine->connect();
    return engine;
}

void EngineRegistry::releaseEngine(const TWSAPI* engine, bool force) {
    auto* e = engines_.entryOf(engine);
    if (!e) return;
    --e->holders;
    if ((e->holders > 0 || e->keepConnection) && !force) return;
    auto held = e->engine; // alive until the entry is cleared and the disconnect has run
    // Also while connecting or waiting to try again: else the engine would go on connecting for nobody.
    if (held->active()) held->disconnect("release");
    // disconnect gives the entry up itself; clear it in case it found the engine already quiet.
    if (auto* again = engines_.entryOf(engine)) engines_.blank(*again);
}

} // namespace brokerlink
