/*
 * Supplies what is particular to historical bars on top of the common provider base: the
 * descriptive details, the bar units on offer and the making of readers. It obtains no engine
 * here; each HistDataReader does that in its first accepted FetchBars, using the settings it was
 * given when it was made.
 */
#include "providers/tws/HistDataServiceProvider.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "providers/tws/HistDataReader.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/ServiceProviderBaseMembers.h"

#include <algorithm>
#include <exception>

namespace brokerlink {

namespace {
constexpr const char* sourcePrefix = "BrokerlinkSP.HistDataServiceProvider::";
}

HistDataServiceProvider::HistDataServiceProvider(platform::Passkey<HistDataServiceProvider>)
    : BrokerlinkServiceProvider("IB TWS Historic Data Service Provider", korvanesp::SPRoleHistoricalData,
                                sourcePrefix) {}
HistDataServiceProvider::~HistDataServiceProvider() = default;

std::shared_ptr<HistDataServiceProvider> createHistDataServiceProvider() {
    // Shared ownership is required: CreateBarDataReader calls shared_from_this, which throws for
    // an object that no shared_ptr owns.
    return std::make_shared<HistDataServiceProvider>(HistDataServiceProvider::key());
}

void HistDataServiceProvider::TWSLogLevel(int32_t value) {
    // Both ends of the range are allowed. The check comes before the cast, so a refused value
    // leaves the former level in place.
    if (value < TWSLogLevelSystem || value > TWSLogLevelDetail)
        throw platform::Error(platform::errors::InvalidArgument, std::string(sourcePrefix) + "(let)TWSLogLevel",
                              "Value must be one of the TWSLogLevels enum");
    settings_.twsLogLevel = static_cast<TWSLogLevels>(value);
}

korvanesp::ServiceProviderDetails HistDataServiceProvider::Details() const {
    // A realtime provider is made just to read its details, so a change there shows here too,
    // except in the comments.
    auto d = createRealtimeDataServiceProvider()->Details();
    d.comments = "Historical bars from the broker's trading workstation";
    return d;
}

std::vector<velmora::TimeframeDesignator> HistDataServiceProvider::SupportedTimePeriods() const {
    using velmora::TimePeriodUnits;
    std::vector<velmora::TimeframeDesignator> out;
    for (auto unit : {velmora::TimePeriodSeconds, velmora::TimePeriodMinutes, velmora::TimePeriodHours,
                      velmora::TimePeriodDays, velmora::TimePeriodWeeks, velmora::TimePeriodMonths,
                      velmora::TimePeriodVolume, velmora::TimePeriodTickMovement})
        out.push_back({0, unit});
    return out;
}

// Looks at the unit alone: lengths of 5 and 500 in the same unit get the same answer.
// HistDataReader::FetchBars has its own switch and does not ask this one.
bool HistDataServiceProvider::IsSupportedTimePeriod(const velmora::TimeframeDesignator& period) {
    switch (static_cast<int32_t>(period.units)) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 9:
    case 11:
        return true;
    default:
        return false;
    }
}

std::shared_ptr<korvanesp::IBarDataReader> HistDataServiceProvider::CreateBarDataReader(
    const std::shared_ptr<korvanesp::IBarDataConsumer>& dataConsumer,
    const std::shared_ptr<korvanesp::IBarDataInputServiceConsumer>& serviceConsumer) {
    return createReader("IBarDataServiceProvider_CreateBarDataReader", [&] {
        // The reader copies settings_ as they stand at this moment, so they have to be set before
        // it is created.
        return std::make_shared<HistDataReader>(key(), shared_from_this(), consumer_, dataConsumer, serviceConsumer,
                                                settings_, handle_);
    });
}

} // namespace brokerlink
