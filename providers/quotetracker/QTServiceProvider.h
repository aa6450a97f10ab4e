// What the quote program's three providers share over the common provider base: the connection settings
// they copy into each reader and the making of a reader from them. Derived is the provider itself (its
// readers hold it by its own type); Reader the reader it makes. User-interface thread only.
#pragma once
#include "platform/Passkey.h"
#include "spinterfaces/ServiceProviderBase.h"
#include "spinterfaces/ServiceProviderRoles.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace tickferry {

// The connection settings a provider copies into each reader it makes.
struct QTConnectionSettings {
    std::string server = "127.0.0.1";
    int32_t port = 16240;
    std::string password;
    std::string providerKey;
    int32_t connectionRetryIntervalSecs = 10;
    bool keepConnection = false;
    int32_t logLevel = korvanesp::LogLevelLow;
};

// The product name of the library's version information.
inline constexpr const char* productName = "Tickferry";

// Raises what requestText raises for a password a request cannot carry, under the source
// sourcePrefix + "(let)password".
void checkPasswordText(const std::string& value, const char* sourcePrefix);

template <class Derived, class Reader>
class QTServiceProvider : public korvanesp::ServiceProviderBase<Derived, Reader> {
    using Base = korvanesp::ServiceProviderBase<Derived, Reader>;

public:
    ~QTServiceProvider() override {
        // The password must not outlive the provider in freed memory.
        for (char& c : settings_.password)
            c = '\0';
    }

    void ConnectionRetryIntervalSecs(int32_t value) { settings_.connectionRetryIntervalSecs = value; }
    void keepConnection(bool value) { settings_.keepConnection = value; }
    void logLevel(korvanesp::LogLevels value) { settings_.logLevel = value; }
    // Raises 0x80040402 for a password holding 0xFF or a control byte.
    void password(const std::string& value) {
        checkPasswordText(value, sourcePrefix_);
        settings_.password = value;
    }
    void providerKey(const std::string& value) { settings_.providerKey = value; }
    void QTPort(int32_t value) { settings_.port = value; }
    int32_t QTPort() const { return settings_.port; }
    void QTServer(const std::string& value) { settings_.server = value.empty() ? std::string("127.0.0.1") : value; }
    std::string QTServer() const { return settings_.server; }

    // ICommonServiceProvider
    void LogLevel(korvanesp::LogLevels value) override { settings_.logLevel = value; }

protected:
    // sourcePrefix is "Tickferry.<class>::", the start of the source of every error the provider reports.
    QTServiceProvider(std::string name, korvanesp::ServiceProviderRoles role, const char* sourcePrefix)
        : Base(std::move(name), role, sourcePrefix), sourcePrefix_(sourcePrefix) {}

    // Makes a reader for the given consumers with the provider's settings and lists it; a failure is
    // reported as fatal under member. In the providers' own sources (ServiceProviderBaseMembers.h).
    template <class DataConsumer, class ServiceConsumer>
    std::shared_ptr<Reader> createReaderFor(const char* member, platform::Passkey<Derived> key,
                                            const DataConsumer& dataConsumer, const ServiceConsumer& serviceConsumer) {
        return this->createReader(member, [&] {
            return std::make_shared<Reader>(key, this->shared_from_this(), this->consumer_, dataConsumer,
                                            serviceConsumer, settings_);
        });
    }

    QTConnectionSettings settings_;

private:
    const char* sourcePrefix_;
};

} // namespace tickferry
