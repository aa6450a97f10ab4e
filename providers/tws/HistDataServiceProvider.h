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

class HistDataServiceProvider : public BrokerlinkServiceProvider<HistDataServiceProvider, HistDataReader>,
                                public korvanesp::IBarDataServiceProvider {
public:
    explicit HistDataServiceProvider(platform::Passkey<HistDataServiceProvider>);
    ~HistDataServiceProvider() override;

    // Raises 0x80040402 "Value must be one of the TWSLogLevels enum" for a value outside 0 to 4.
    void TWSLogLevel(int32_t value);

    // ICommonServiceProvider
    korvanesp::ServiceProviderDetails Details() const override;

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

private:
    friend std::shared_ptr<HistDataServiceProvider> createHistDataServiceProvider();
    static platform::Passkey<HistDataServiceProvider> key() { return {}; }
};

std::shared_ptr<HistDataServiceProvider> createHistDataServiceProvider();

} // namespace brokerlink
