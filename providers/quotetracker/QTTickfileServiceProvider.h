// The tick-file provider (role 1) on the quote program: it offers one read-only, stream-based format,
// "QuoteTracker Streaming", whose "tick file" is a contract with a from and a to time. Its readers fetch
// the program's recorded ticks of that span through a pooled connection, under the per-symbol request
// lock, and hand them to the replay one per FireNextTick. No writer. The settings, their defaults and the
// fatal-error path are those of the real-time provider. User-interface thread only.
#pragma once
#include "platform/Passkey.h"
#include "providers/quotetracker/QTRealtimeDataServiceProvider.h"
#include "spinterfaces/ICommonServiceProvider.h"
#include "spinterfaces/ITickfileServiceProvider.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tickferry {

class QTTickfileReader;

class QTTickfileServiceProvider : public korvanesp::ICommonServiceProvider,
                                  public korvanesp::ITickfileServiceProvider,
                                  public std::enable_shared_from_this<QTTickfileServiceProvider> {
public:
    explicit QTTickfileServiceProvider(platform::Passkey<QTTickfileServiceProvider>);
    ~QTTickfileServiceProvider() override;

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

    // ITickfileServiceProvider
    std::vector<korvanesp::TickfileFormatSpecifier> SupportedFormats() const override;
    std::shared_ptr<korvanesp::ITickfileReader>
    CreateTickfileReader(const std::shared_ptr<korvanesp::IStreamingDataConsumer>& dataConsumer,
                         const std::shared_ptr<korvanesp::ITickfileInputServiceConsumer>& serviceConsumer,
                         const std::string& FormatIdentifier) override;
    std::shared_ptr<korvanesp::ITickfileWriter>
    CreateTickfileWriter(const std::shared_ptr<korvanesp::ITickfileOutputServiceConsumer>& serviceConsumer,
                         const std::string& FormatIdentifier, const std::string& location) override;
    bool Supports(int32_t capabilities, const std::string& FormatIdentifier) override;

    // library-only
    int32_t handle(platform::LibraryKey) const { return handle_; }
    void removeReader(platform::LibraryKey, const QTTickfileReader* reader);
    const std::vector<std::shared_ptr<QTTickfileReader>>& readers(platform::LibraryKey) const { return readers_; }

private:
    friend std::shared_ptr<QTTickfileServiceProvider> createQTTickfileServiceProvider();
    static platform::Passkey<QTTickfileServiceProvider> key() { return {}; }
    void fail(const char* member, int32_t number, const std::string& description);
    void finishAll();

    std::string name_;
    QTConnectionSettings settings_;
    std::shared_ptr<korvanesp::ICommonServiceConsumer> consumer_;
    int32_t handle_ = korvanesp::NoServiceProviderHandle;
    std::vector<std::shared_ptr<QTTickfileReader>> readers_;
};

std::shared_ptr<QTTickfileServiceProvider> createQTTickfileServiceProvider();

} // namespace tickferry
