// Historical bars from and to the information base (role 16). Made by the client and handed to the provider
// registry; makes one HistDataReader per bar load and one HistDataWriter per timeframe that saves its bars,
// lists each until it is released or fails, and finishes them all (readers first) when terminated; finishing
// is once only. Failures of its members go to the registry as fatal provider errors. User-interface thread
// only.
#pragma once
#include "platform/Passkey.h"
#include "spinterfaces/IBarDataServiceProvider.h"
#include "spinterfaces/ServiceProviderBase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vaultine {

class HistDataReader;
class HistDataWriter;

// The stored bars a request is served from: stored bars are 1, 5, 15 or 60 minutes long.
struct StoredBars {
    int32_t length = 0; // minutes
    int32_t count = 0;
};
// For units 2 to 6 and 8 (minutes ... years) from the requested length and number; tick movement and volume
// fetch 2880 one-minute bars. Counts beyond 32 bits are held at its largest value.
StoredBars storedBarsFor(velmora::TimePeriodUnits unit, int32_t length, int32_t numberOfBars);

class HistDataServiceProvider
    : public korvanesp::ServiceProviderBase<HistDataServiceProvider, HistDataReader, HistDataWriter>,
      public korvanesp::IBarDataServiceProvider {
public:
    korvanesp::ServiceProviderDetails Details() const override;
    void LogLevel(korvanesp::LogLevels value) override; // accepted and ignored

    std::vector<velmora::TimeframeDesignator> SupportedTimePeriods() const override;
    std::shared_ptr<korvanesp::IBarDataReader>
    CreateBarDataReader(const std::shared_ptr<korvanesp::IBarDataConsumer>& dataConsumer,
                        const std::shared_ptr<korvanesp::IBarDataInputServiceConsumer>& serviceConsumer) override;
    // Fails (fatal path, no writer) without a specifier or for one that matches no instrument.
    std::shared_ptr<korvanesp::IBarDataWriter>
    CreateBarDataWriter(const std::shared_ptr<korvanesp::IBarDataOutputServiceConsumer>& serviceConsumer,
                        const std::shared_ptr<korvanesp::IContractSpecifier>& contractSpec,
                        const std::string& location) override;
    bool IsSupportedTimePeriod(const velmora::TimeframeDesignator& period) override;
    bool Supports(int32_t capabilities) override;

    // library-only
    size_t readerCount() const { return readers_.size(); }
    size_t writerCount() const { return writers_.size(); }

    explicit HistDataServiceProvider(platform::Passkey<HistDataServiceProvider>);

private:
    friend std::shared_ptr<HistDataServiceProvider> createHistDataServiceProvider();
    static platform::Passkey<HistDataServiceProvider> key() { return {}; }
};

std::shared_ptr<HistDataServiceProvider> createHistDataServiceProvider();

} // namespace vaultine
