// The historical-bar provider (role 16): made by the client, given the connection settings and handed to
// the trading library's provider registry. It makes one HistDataReader per bar load; readers with the
// client id -1 each draw their own. It cannot store bars: it offers no writer. Failures of its members
// are reported to the registry as fatal provider errors. User-interface thread only.
#pragma once
#include "platform/Passkey.h"
#include "providers/tws/RealtimeDataServiceProvider.h"
#include "spinterfaces/IBarDataServiceProvider.h"
#include "spinterfaces/ICommonServiceProvider.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace brokerlink {

class HistDataReader;

class HistDataServiceProvider : public korvanesp::ICommonServiceProvider,
                                public korvanesp::IBarDataServiceProvider,
                                public std::enable_shared_from_this<HistDataServiceProvider> {
public:
    explicit HistDataServiceProvider(platform::Passkey<HistDataServiceProvider>);
    ~HistDataServiceProvider() override;

    void clientID(int32_t value) { settings_.clientID = value; }
    void connectionRetryIntervalSecs(int32_t value) { settings_.connectionRetryIntervalSecs = value; }
    void keepConnection(bool value) { settings_.keepConnection = value; }
    void logLevel(korvanesp::LogLevels value) { settings_.logLevel = value; }
    void name(const std::string& value) { name_ = value; }
    std::string name() const { return name_; }
    void port(int32_t value) { settings_.port = value; }
    void providerKey(const std::string& value) { settings_.providerKey = value; }
    void server(const std::string& value) { settings_.server = value.empty() ? std::string("127.0.0.1") : value; }
    // Raises 0x80040402 "Value must be one of the TWSLogLevels enum" for a value outside 0 to 4.
    void TWSLogLevel(int32_t value);

    // ICommonServiceProvider
    void Name(const std::string& value) override { name_ = value; }
    std::string Name() const override { return name_; }
    korvanesp::ServiceProviderDetails Details() const override;
    void LogLevel(korvanesp::LogLevels value) override { settings_.logLevel = value; }
    void Link(const std::shared_ptr<korvanesp::ICommonServiceConsumer>& commonServiceConsumer, int32_t handle) override;
    void Terminate() override;

    // IBarDataServiceProvider
    std::vector<velmora::TimeframeDesignator> SupportedTimePeriods() const override;
    std::shared_ptr<korvanesp::IBarDataReader>
    CreateBarDataReader(const std::shared_ptr<korvanesp::IBarDataConsumer>& dataConsumer,
                        const std::shared_ptr<korvanesp::IBarDataInputServiceConsumer>& serviceConsumer) override;
    std::shared_ptr<korvanesp::IBarDataWriter>
    CreateBarDataWriter(const std::shared_ptr<korvanesp::IBarDataOutputServiceConsumer>&,
                        const std::shared_ptr<korvanesp::IContractSpecifier>&, const std::string&) override {
        return nullptr;
    }
    bool IsSupportedTimePeriod(const velmora::TimeframeDesignator& period) override;
    bool Supports(int32_t) override { return false; }

    // library-only
    const std::vector<std::shared_ptr<HistDataReader>>& readers(platform::LibraryKey) const { return readers_; }
    void removeReader(platform::LibraryKey, const HistDataReader* reader);

private:
    friend std::shared_ptr<HistDataServiceProvider> createHistDataServiceProvider();
    static platform::Passkey<HistDataServiceProvider> key() { return {}; }
    void fail(const char* member, int32_t number, const std::string& description);
    void releaseAll();

    std::string name_ = "IB TWS Historic Data Service Provider";
    ProviderSettings settings_;
    std::shared_ptr<korvanesp::ICommonServiceConsumer> consumer_;
    int32_t handle_ = 0;
    std::vector<std::shared_ptr<HistDataReader>> readers_;
};

std::shared_ptr<HistDataServiceProvider> createHistDataServiceProvider();

} // namespace brokerlink
