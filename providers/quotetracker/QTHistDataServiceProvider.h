// The historical-bar provider (role 16) on the quote program: a timeframe asks it for a bar reader, and
// the QTHistDataReader it makes fetches the bars of one request through a pooled connection under the
// per-symbol request lock, then hands them over one per FireNextBar. Bars are read only: no writer. The
// settings, their defaults and the fatal-error path are those of the real-time provider. User-interface
// thread only.
#pragma once
#include "platform/Passkey.h"
#include "providers/quotetracker/QTRealtimeDataServiceProvider.h"
#include "spinterfaces/IBarDataServiceProvider.h"
#include "spinterfaces/ICommonServiceProvider.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tickferry {

class QTHistDataReader;

class QTHistDataServiceProvider : public korvanesp::ICommonServiceProvider,
                                  public korvanesp::IBarDataServiceProvider,
                                  public std::enable_shared_from_this<QTHistDataServiceProvider> {
public:
    explicit QTHistDataServiceProvider(platform::Passkey<QTHistDataServiceProvider>);
    ~QTHistDataServiceProvider() override;

    // Settable only, as the provider's own interface has it.
    void ConnectionRetryIntervalSecs(int32_t value) { settings_.connectionRetryIntervalSecs = value; }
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

    // IBarDataServiceProvider
    std::vector<velmora::TimeframeDesignator> SupportedTimePeriods() const override;
    std::shared_ptr<korvanesp::IBarDataReader>
    CreateBarDataReader(const std::shared_ptr<korvanesp::IBarDataConsumer>& dataConsumer,
                        const std::shared_ptr<korvanesp::IBarDataInputServiceConsumer>& serviceConsumer) override;
    std::shared_ptr<korvanesp::IBarDataWriter>
    CreateBarDataWriter(const std::shared_ptr<korvanesp::IBarDataOutputServiceConsumer>& serviceConsumer,
                        const std::shared_ptr<korvanesp::IContractSpecifier>& contractSpec,
                        const std::string& location) override;
    bool IsSupportedTimePeriod(const velmora::TimeframeDesignator& period) override;
    bool Supports(int32_t capabilities) override;

    // library-only
    int32_t handle(platform::LibraryKey) const { return handle_; }
    void removeReader(platform::LibraryKey, const QTHistDataReader* reader);
    const std::vector<std::shared_ptr<QTHistDataReader>>& readers(platform::LibraryKey) const { return readers_; }

private:
    friend std::shared_ptr<QTHistDataServiceProvider> createQTHistDataServiceProvider();
    static platform::Passkey<QTHistDataServiceProvider> key() { return {}; }
    void fail(const char* member, int32_t number, const std::string& description);
    void finishAll();

    std::string name_;
    QTConnectionSettings settings_;
    std::shared_ptr<korvanesp::ICommonServiceConsumer> consumer_;
    int32_t handle_ = korvanesp::NoServiceProviderHandle;
    std::vector<std::shared_ptr<QTHistDataReader>> readers_;
};

std::shared_ptr<QTHistDataServiceProvider> createQTHistDataServiceProvider();

// Whether the quote program serves bars of this unit: minutes, hours, days, weeks, months and years.
bool isHistoricalBarUnit(velmora::TimePeriodUnits units);

} // namespace tickferry
