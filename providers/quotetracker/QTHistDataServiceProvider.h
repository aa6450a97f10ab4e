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

class QTHistDataServiceProvider : public QTServiceProvider<QTHistDataServiceProvider, QTHistDataReader>,
                                  public korvanesp::IBarDataServiceProvider {
public:
    explicit QTHistDataServiceProvider(platform::Passkey<QTHistDataServiceProvider>);
    ~QTHistDataServiceProvider() override;

    // Its retry interval is settable only, as the provider's own interface has it.

    // ICommonServiceProvider
    korvanesp::ServiceProviderDetails Details() const override;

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

private:
    friend std::shared_ptr<QTHistDataServiceProvider> createQTHistDataServiceProvider();
    static platform::Passkey<QTHistDataServiceProvider> key() { return {}; }
};

std::shared_ptr<QTHistDataServiceProvider> createQTHistDataServiceProvider();

// Whether the quote program serves bars of this unit: minutes, hours, days, weeks, months and years.
bool isHistoricalBarUnit(velmora::TimePeriodUnits units);

} // namespace tickferry
