// What the broker's four providers share over the common provider base: the connection settings they copy
// into what they make, with their setters, and the link to the library's engine registry, which learns
// the provider's consumer when it is linked and forgets it when the provider stops. Derived is the
// provider itself; Reader what it makes (void where it makes nothing). User-interface thread only.
#pragma once
#include "providers/tws/TwsEnums.h"
#include "spinterfaces/ServiceProviderBase.h"
#include "spinterfaces/ServiceProviderRoles.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace brokerlink {

// The connection settings every provider of this library offers and copies into what it makes.
struct ProviderSettings {
    std::string server = "127.0.0.1";
    int32_t port = 7496;
    int32_t clientID = -1;
    std::string providerKey;
    int32_t connectionRetryIntervalSecs = 10;
    bool keepConnection = false;
    korvanesp::LogLevels logLevel = korvanesp::LogLevelLow;
    TWSLogLevels twsLogLevel = TWSLogLevelError;
};

// The engine registry's side of linking and stopping, for a provider known by its address.
void linkToEngines(const void* provider, const std::shared_ptr<korvanesp::ICommonServiceConsumer>& consumer);
void unlinkFromEngines(const void* provider);

template <class Derived, class Reader>
class BrokerlinkServiceProvider : public korvanesp::ServiceProviderBase<Derived, Reader> {
    using Base = korvanesp::ServiceProviderBase<Derived, Reader>;

public:
    // Settings.
    void clientID(int32_t value) { settings_.clientID = value; }
    void connectionRetryIntervalSecs(int32_t value) { settings_.connectionRetryIntervalSecs = value; }
    void keepConnection(bool value) { settings_.keepConnection = value; }
    void logLevel(korvanesp::LogLevels value) { settings_.logLevel = value; }
    // The settings' own spelling of Name, kept beside it for the callers that set it with the others.
    void name(const std::string& value) { this->Name(value); } // NOLINT(bugprone-virtual-near-miss)
    std::string name() const { return this->Name(); }          // NOLINT(bugprone-virtual-near-miss)
    void port(int32_t value) { settings_.port = value; }
    void providerKey(const std::string& value) { settings_.providerKey = value; }
    void server(const std::string& value) { settings_.server = value.empty() ? std::string("127.0.0.1") : value; }

    // ICommonServiceProvider
    void LogLevel(korvanesp::LogLevels value) override { settings_.logLevel = value; }

protected:
    BrokerlinkServiceProvider(std::string name, korvanesp::ServiceProviderRoles role, const char* sourcePrefix)
        : Base(std::move(name), role, sourcePrefix) {}

    void linked(const std::shared_ptr<korvanesp::ICommonServiceConsumer>& commonServiceConsumer) override {
        linkToEngines(static_cast<const Derived*>(this), commonServiceConsumer);
    }
    void unlinked() override { unlinkFromEngines(static_cast<const Derived*>(this)); }

    ProviderSettings settings_;
};

} // namespace brokerlink
