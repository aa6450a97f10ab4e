// The real-time data provider (role 2): made by the client, given the connection settings and handed to
// the trading library's provider registry. It makes one RealtimeDataReader per ticker; the readers share
// engines through the library's engine registry. The password is kept and never used: it is not sent,
// logged, shown in Details or passed to anyone. Failures of its members are reported to the registry as
// fatal provider errors, never raised to the caller, except a TWSLogLevel out of range.
// User-interface thread only.
#pragma once
#include "platform/Passkey.h"
#include "providers/tws/TwsEnums.h"
#include "spinterfaces/ICommonServiceProvider.h"
#include "spinterfaces/IRealtimeDataServiceProvider.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace brokerlink {

class RealtimeDataReader;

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

class RealtimeDataServiceProvider : public korvanesp::ICommonServiceProvider,
                                    public korvanesp::IRealtimeDataServiceProvider,
                                    public std::enable_shared_from_this<RealtimeDataServiceProvider> {
public:
    explicit RealtimeDataServiceProvider(platform::Passkey<RealtimeDataServiceProvider>);
    ~RealtimeDataServiceProvider() override;

    // Settings.
    void clientID(int32_t value) { settings_.clientID = value; }
    void connectionRetryIntervalSecs(int32_t value) { settings_.connectionRetryIntervalSecs = value; }
    int32_t connectionRetryIntervalSecs() const { return settings_.connectionRetryIntervalSecs; }
    void keepConnection(bool value) { settings_.keepConnection = value; }
    void logLevel(korvanesp::LogLevels value) { settings_.logLevel = value; }
    void name(const std::string& value) { name_ = value; }
    std::string name() const { return name_; }
    void password(const std::string& value) { password_ = value; }
    void port(int32_t value) { settings_.port = value; }
    int32_t port() const { return settings_.port; }
    void providerKey(const std::string& value) { settings_.providerKey = value; }
    void server(const std::string& value) { settings_.server = value.empty() ? std::string("127.0.0.1") : value; }
    std::string server() const { return settings_.server; }
    // Raises 0x80040402 "Value must be one of the TWSLogLevels enum" for a value outside 0 to 4.
    void TWSLogLevel(int32_t value);

    // ICommonServiceProvider
    void Name(const std::string& value) override { name_ = value; }
    std::string Name() const override { return name_; }
    korvanesp::ServiceProviderDetails Details() const override;
    void LogLevel(korvanesp::LogLevels value) override { settings_.logLevel = value; }
    void Link(const std::shared_ptr<korvanesp::ICommonServiceConsumer>& commonServiceConsumer, int32_t handle) override;
    void Terminate() override;

    // IRealtimeDataServiceProvider
    std::shared_ptr<korvanesp::IRealtimeDataReader> CreateRealtimeDataReader(
        const std::shared_ptr<korvanesp::IStreamingDataConsumer>& dataConsumer,
        const std::shared_ptr<korvanesp::IRealtimeDataInputServiceConsumer>& serviceConsumer) override;
    // Only market depth by position (capability 2).
    bool Supports(int32_t capabilities) override;

    // library-only
    int32_t handle(platform::LibraryKey) const { return handle_; }
    const std::vector<std::shared_ptr<RealtimeDataReader>>& readers(platform::LibraryKey) const { return readers_; }
    void removeReader(platform::LibraryKey, const RealtimeDataReader* reader);
    const ProviderSettings& settings(platform::LibraryKey) const { return settings_; }

private:
    friend std::shared_ptr<RealtimeDataServiceProvider> createRealtimeDataServiceProvider();
    static platform::Passkey<RealtimeDataServiceProvider> key() { return {}; }
    void fail(const char* member, int32_t number, const std::string& description);
    void stopAll();

    std::string name_ = "IB TWS Realtime Data Service Provider";
    ProviderSettings settings_;
    std::string password_; // kept only
    std::shared_ptr<korvanesp::ICommonServiceConsumer> consumer_;
    int32_t handle_ = korvanesp::NoServiceProviderHandle;
    std::vector<std::shared_ptr<RealtimeDataReader>> readers_;
};

std::shared_ptr<RealtimeDataServiceProvider> createRealtimeDataServiceProvider();

} // namespace brokerlink
