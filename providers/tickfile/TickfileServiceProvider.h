// The tick-file service provider: the trading library's provider for role 1, made by the client and
// handed to the library's provider registry. It reads and writes no file itself: it makes one
// TickfileWriter per recording and one TickfileReader per file replayed, keeps each until it closes or
// fails, and closes them all when terminated. Readers and writers refer back to it weakly. Failures of
// its members are reported to the registry as fatal provider errors, never raised to the caller.
// User-interface thread only.
#pragma once
#include "platform/Passkey.h"
#include "spinterfaces/ITickfileServiceProvider.h"
#include "spinterfaces/ServiceProviderBase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tapereel {

class TickfileReader;
class TickfileWriter;

// Link registers role 1, and only that. Terminate finishes every reader, then every writer (they stay
// listed), and releases the consumer.
class TickfileServiceProvider
    : public korvanesp::ServiceProviderBase<TickfileServiceProvider, TickfileReader, TickfileWriter>,
      public korvanesp::ITickfileServiceProvider {
public:
    // ICommonServiceProvider
    korvanesp::ServiceProviderDetails Details() const override;
    // Readers and writers made earlier keep the level they were given.
    void LogLevel(korvanesp::LogLevels value) override;

    // ITickfileServiceProvider
    std::vector<korvanesp::TickfileFormatSpecifier> SupportedFormats() const override;
    // The format is found from the file when it is replayed; the identifier is not used.
    std::shared_ptr<korvanesp::ITickfileReader>
    CreateTickfileReader(const std::shared_ptr<korvanesp::IStreamingDataConsumer>& dataConsumer,
                         const std::shared_ptr<korvanesp::ITickfileInputServiceConsumer>& serviceConsumer,
                         const std::string& FormatIdentifier) override;
    // An identifier not in the table writes Korvane V4. An empty location writes under
    // DefaultOutputFolder.
    std::shared_ptr<korvanesp::ITickfileWriter>
    CreateTickfileWriter(const std::shared_ptr<korvanesp::ITickfileOutputServiceConsumer>& serviceConsumer,
                         const std::string& FormatIdentifier, const std::string& location) override;
    bool Supports(int32_t capabilities, const std::string& FormatIdentifier) override;

    // The folder recordings go to when the library names none; at creation the user's data folder
    // (defaultOutputFolder()). Writers take it when they are made.
    const std::string& DefaultOutputFolder() const { return defaultOutputFolder_; }
    void DefaultOutputFolder(const std::string& value) { defaultOutputFolder_ = value; }

    explicit TickfileServiceProvider(platform::Passkey<TickfileServiceProvider>);

private:
    friend std::shared_ptr<TickfileServiceProvider> createTickfileServiceProvider();
    static platform::Passkey<TickfileServiceProvider> key() { return {}; }

    korvanesp::LogLevels logLevel_ = korvanesp::LogLevelNone;
    std::string defaultOutputFolder_;
};

std::shared_ptr<TickfileServiceProvider> createTickfileServiceProvider();

} // namespace tapereel
