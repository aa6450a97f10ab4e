// The real-time data provider (role 2) on the quote program: made by the client, given the connection
// settings and handed to the trading library's provider registry. It makes one QTRealtimeDataReader per
// ticker; the readers share connections through the library's pool. The password goes only to the
// connection's logon: it is never logged, shown in Details or passed to a listener. Failures of its
// members are reported to the registry as fatal provider errors, except a password that a request cannot
// carry, which its setter refuses. User-interface thread only.
#pragma once
#include "platform/Passkey.h"
#include "spinterfaces/ICommonServiceProvider.h"
#include "spinterfaces/IRealtimeDataServiceProvider.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tickferry {

class QTRealtimeDataReader;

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

class QTRealtimeDataServiceProvider : public korvanesp::ICommonServiceProvider,
                                      public korvanesp::IRealtimeDataServiceProvider,
                                      public std::enable_shared_from_this<QTRealtimeDataServiceProvider> {
public:
    explicit QTRealtimeDataServiceProvider(platform::Passkey<QTRealtimeDataServiceProvider>);
    ~QTRealtimeDataServiceProvider() override;

    void ConnectionRetryIntervalSecs(int32_t value) { settings_.connectionRetryIntervalSecs = value; }
    int32_t ConnectionRetryIntervalSecs() const { return settings_.connectionRetryIntervalSecs; }
    void keepConnection(bool value) { settings_.keepConnection = value; }
    void logLevel(korvanesp::LogLevels value) { settings_.logLevel = value; }
    // Raises 0x80040402 for a password holding 0xFF or a control byte.
    void password(const std::string& value);
    void providerKey(const std::string& value) { settings_.providerKey = value; }
    void QTPort(int32_t value) { settings_.port = value; }
    int32_t QTPort() const { return settings_.port; }
    void QTServer(const std::string& value) { settings_.server = value.empty() ? std::string("127.0.0.1") : value; }
    std::string QTServer() const { return settings_.server; }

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
    bool Supports(int32_t capabilities) override;

    // library-only
    int32_t handle(platform::LibraryKey) const { return handle_; }
    void removeReader(platform::LibraryKey, const QTRealtimeDataReader* reader);
    const std::vector<std::shared_ptr<QTRealtimeDataReader>>& readers(platform::LibraryKey) const { return readers_; }

private:
    friend std::shared_ptr<QTRealtimeDataServiceProvider> createQTRealtimeDataServiceProvider();
    static platform::Passkey<QTRealtimeDataServiceProvider> key() { return {}; }
    void fail(const char* member, int32_t number, const std::string& description);
    void finishAll();

    std::string name_;
    QTConnectionSettings settings_;
    std::shared_ptr<korvanesp::ICommonServiceConsumer> consumer_;
    int32_t handle_ = korvanesp::NoServiceProviderHandle;
    std::vector<std::shared_ptr<QTRealtimeDataReader>> readers_;
};

std::shared_ptr<QTRealtimeDataServiceProvider> createQTRealtimeDataServiceProvider();

} // namespace tickferry
