// The library's one registry of shared engines (one per thread, as the library runs on the user-interface
// thread): engines are handed out per server, port, client id, provider key and retry interval, with a
// count of holders, and the last release closes the connection unless a holder asked to keep it. The
// registry also knows the consumers of the linked provider objects: a new engine reports to that of the
// most recent Link, and when that provider goes, engines move to another linked provider's consumer.
#pragma once
#include "spinterfaces/SharedEngines.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvanesp {
class ICommonServiceConsumer;
}

namespace brokerlink {

class TWSAPI;

class EngineRegistry {
public:
    // The registry of the calling thread.
    static EngineRegistry& instance();
    // Forgets every entry and consumer of the calling thread's registry (tests).
    static void reset();

    // Link of a provider object: its consumer becomes the one new engines take.
    void setSharedServiceConsumer(const void* provider, std::shared_ptr<korvanesp::ICommonServiceConsumer> consumer);
    // The provider is gone (terminated): when engines report to its consumer they take another linked
    // provider's (the most recently linked), or none.
    void providerUnlinked(const void* provider);
    const std::shared_ptr<korvanesp::ICommonServiceConsumer>& sharedServiceConsumer() const { return shared_; }

    std::shared_ptr<TWSAPI> obtainEngine(const std::string& server, int32_t port, int32_t clientID,
                                         const std::string& providerKey, int32_t connectionRetryIntervalSecs,
                                         bool keepConnection);
    void releaseEngine(const TWSAPI* engine, bool force);

    int32_t capacity() const { return engines_.capacity(); }
    int32_t used() const { return engines_.used(); }

private:
    struct Settings {
        std::string server;
        int32_t port = 0;
        int32_t clientID = 0;
        std::string providerKey;
        int32_t retrySecs = 0;
        bool operator==(const Settings&) const = default;
    };
    struct Linked {
        const void* provider;
        std::shared_ptr<korvanesp::ICommonServiceConsumer> consumer;
    };

    korvanesp::SharedEngines<TWSAPI, Settings> engines_;
    std::shared_ptr<korvanesp::ICommonServiceConsumer> shared_;
    std::vector<Linked> linked_;
};

} // namespace brokerlink
