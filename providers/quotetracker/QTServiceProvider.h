// What the quote program's three providers share: the connection settings they copy into each reader, the
// registration with the provider registry, the list of their readers and the fatal-error path. Derived is
// the provider itself (its readers hold it by its own type); Reader the reader it makes. User-interface
// thread only.
#pragma once
#include "platform/Passkey.h"
#include "spinterfaces/ICommonServiceProvider.h"
#include "spinterfaces/ServiceProviderRoles.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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
class QTServiceProvider : public korvanesp::ICommonServiceProvider, public std::enable_shared_from_this<Derived> {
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
    void Name(const std::string& value) override { name_ = value; }
    std::string Name() const override { return name_; }
    void LogLevel(korvanesp::LogLevels value) override { settings_.logLevel = value; }
    void Link(const std::shared_ptr<korvanesp::ICommonServiceConsumer>& commonServiceConsumer, int32_t handle) override;

    // library-only
    int32_t handle(platform::LibraryKey) const { return handle_; }
    void removeReader(platform::LibraryKey, const Reader* reader) {
        std::erase_if(readers_, [&](const auto& r) { return r.get() == reader; });
    }
    const std::vector<std::shared_ptr<Reader>>& readers(platform::LibraryKey) const { return readers_; }

protected:
    // The members that reach the readers and the registry are in QTServiceProviderMembers.h, which only
    // the providers' own sources include.
    // sourcePrefix is "Tickferry.<class>::", the start of the source of every error the provider reports.
    QTServiceProvider(std::string name, korvanesp::ServiceProviderRoles role, const char* sourcePrefix)
        : name_(std::move(name)), role_(role), sourcePrefix_(sourcePrefix) {}

    void finishAll();
    // Terminate with a failure reported as fatal under member.
    void terminateReporting(const char* member);
    // Makes a reader for the given consumers and lists it; a failure is reported as fatal under member.
    template <class DataConsumer, class ServiceConsumer>
    std::shared_ptr<Reader> createReader(const char* member, platform::Passkey<Derived> key,
                                         const DataConsumer& dataConsumer, const ServiceConsumer& serviceConsumer);
    void fail(const char* member, int32_t number, const std::string& description);

    std::string name_;
    QTConnectionSettings settings_;
    std::shared_ptr<korvanesp::ICommonServiceConsumer> consumer_;
    int32_t handle_ = korvanesp::NoServiceProviderHandle;
    std::vector<std::shared_ptr<Reader>> readers_;

private:
    korvanesp::ServiceProviderRoles role_;
    const char* sourcePrefix_;
};

} // namespace tickferry
