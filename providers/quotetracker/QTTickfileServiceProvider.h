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

class QTTickfileServiceProvider : public QTServiceProvider<QTTickfileServiceProvider, QTTickfileReader>,
                                  public korvanesp::ITickfileServiceProvider {
public:
    explicit QTTickfileServiceProvider(platform::Passkey<QTTickfileServiceProvider>);
    ~QTTickfileServiceProvider() override;

    using QTServiceProvider::ConnectionRetryIntervalSecs;
    int32_t ConnectionRetryIntervalSecs() const { return settings_.connectionRetryIntervalSecs; }

    // ICommonServiceProvider
    korvanesp::ServiceProviderDetails Details() const override;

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

private:
    friend std::shared_ptr<QTTickfileServiceProvider> createQTTickfileServiceProvider();
    static platform::Passkey<QTTickfileServiceProvider> key() { return {}; }
};

std::shared_ptr<QTTickfileServiceProvider> createQTTickfileServiceProvider();

} // namespace tickferry
