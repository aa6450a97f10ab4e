// The information base's tick store offered to the trading library as the tick-file format "Korvane
// SQLDB" (role 1). Made by the client and handed to the provider registry; makes one TickfileReader per
// replay and one TickfileWriter per recording, lists each until it closes or fails, and finishes them all
// when terminated (finishing is once only, so a later close neither stores nor logs again). Failures of its
// members go to the registry as fatal provider errors. User-interface thread only.
#pragma once
#include "platform/Passkey.h"
#include "spinterfaces/ITickfileServiceProvider.h"
#include "spinterfaces/ServiceProviderBase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vaultine {

class TickfileReader;
class TickfileWriter;

// The one format of the store: StreamBased, capabilities 95, "Korvane SQLDB", no file extension.
korvanesp::TickfileFormatSpecifier databaseFormat();
// The library's version information, shared by its three providers.
korvanesp::ServiceProviderDetails libraryDetails(const std::string& description);

class TickfileServiceProvider
    : public korvanesp::ServiceProviderBase<TickfileServiceProvider, TickfileReader, TickfileWriter>,
      public korvanesp::ITickfileServiceProvider {
public:
    korvanesp::ServiceProviderDetails Details() const override;
    void LogLevel(korvanesp::LogLevels value) override; // accepted and ignored

    std::vector<korvanesp::TickfileFormatSpecifier> SupportedFormats() const override;
    std::shared_ptr<korvanesp::ITickfileReader>
    CreateTickfileReader(const std::shared_ptr<korvanesp::IStreamingDataConsumer>& dataConsumer,
                         const std::shared_ptr<korvanesp::ITickfileInputServiceConsumer>& serviceConsumer,
                         const std::string& FormatIdentifier) override;
    std::shared_ptr<korvanesp::ITickfileWriter>
    CreateTickfileWriter(const std::shared_ptr<korvanesp::ITickfileOutputServiceConsumer>& serviceConsumer,
                         const std::string& FormatIdentifier, const std::string& location) override;
    // Only the empty identifier or the store's own (compared exactly), with any of the bits of 95.
    bool Supports(int32_t capabilities, const std::string& FormatIdentifier) override;

    // library-only
    size_t readerCount() const { return readers_.size(); }
    size_t writerCount() const { return writers_.size(); }

    explicit TickfileServiceProvider(platform::Passkey<TickfileServiceProvider>);

private:
    friend std::shared_ptr<TickfileServiceProvider> createTickfileServiceProvider();
    static platform::Passkey<TickfileServiceProvider> key() { return {}; }
};

std::shared_ptr<TickfileServiceProvider> createTickfileServiceProvider();

} // namespace vaultine
