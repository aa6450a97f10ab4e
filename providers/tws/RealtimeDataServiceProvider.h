// The real-time data provider (role 2): made by the client, given the connection settings and handed to
// the trading library's provider registry. It makes one RealtimeDataReader per ticker; the readers share
// engines through the library's engine registry. The password is kept and never used: it is not sent,
// logged, shown in Details or passed to anyone. Failures of its members are reported to the registry as
// fatal provider errors, never raised to the caller, except a TWSLogLevel out of range.
// User-interface thread only.
#pragma once
#include "platform/Passkey.h"
#include "providers/tws/BrokerlinkServiceProvider.h"
#include "providers/tws/TwsEnums.h"
#include "spinterfaces/IRealtimeDataServiceProvider.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace brokerlink {

class RealtimeDataReader;

class RealtimeDataServiceProvider : public BrokerlinkServiceProvider<RealtimeDataServiceProvider, RealtimeDataReader>,
                                    public korvanesp::IRealtimeDataServiceProvider {
public:
    explicit RealtimeDataServiceProvider(platform::Passkey<RealtimeDataServiceProvider>);
    ~RealtimeDataServiceProvider() override;

    // Settings.
    using BrokerlinkServiceProvider::connectionRetryIntervalSecs;
    int32_t connectionRetryIntervalSecs() const { return settings_.connectionRetryIntervalSecs; }
    void password(const std::string& value) { password_ = value; }
    using BrokerlinkServiceProvider::port;
    int32_t port() const { return settings_.port; }
    using BrokerlinkServiceProvider::server;
    std::string server() const { return settings_.server; }
    // Raises 0x80040402 "Value must be one of the TWSLogLevels enum" for a value outside 0 to 4.
    void TWSLogLevel(int32_t value);

    // ICommonServiceProvider
    korvanesp::ServiceProviderDetails Details() const override;

    // IRealtimeDataServiceProvider
    std::shared_ptr<korvanesp::IRealtimeDataReader> CreateRealtimeDataReader(
        const std::shared_ptr<korvanesp::IStreamingDataConsumer>& dataConsumer,
        const std::shared_ptr<korvanesp::IRealtimeDataInputServiceConsumer>& serviceConsumer) override;
    // Only market depth by position (capability 2).
    bool Supports(int32_t capabilities) override;

    // library-only
    const ProviderSettings& settings(platform::LibraryKey) const { return settings_; }

private:
    friend std::shared_ptr<RealtimeDataServiceProvider> createRealtimeDataServiceProvider();
    static platform::Passkey<RealtimeDataServiceProvider> key() { return {}; }

    std::string password_; // kept only
};

std::shared_ptr<RealtimeDataServiceProvider> createRealtimeDataServiceProvider();

} // namespace brokerlink
