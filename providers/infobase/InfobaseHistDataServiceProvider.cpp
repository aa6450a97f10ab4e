/*
 * Makes a reader or a writer for each request for historical bars, and works out which stored bars
 * a requested timeframe is built from. The create methods start from the settings the base class
 * supplies, add what is particular to the new object and do this inside the base class's
 * createReader or createWriter. A writer is set up before it is handed out, whereas a reader is
 * only constructed here. The test for a supported period looks at the unit alone.
 */
#include "providers/infobase/InfobaseHistDataServiceProvider.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "providers/infobase/InfobaseHistDataReader.h"
#include "providers/infobase/InfobaseHistDataWriter.h"
#include "providers/infobase/InfobaseTickfileServiceProvider.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/ServiceProviderBaseMembers.h"
#include "spinterfaces/ServiceProviderRoles.h"

#include <algorithm>
#include <exception>
#include <limits>

namespace vaultine {

// Minutes use the longest stored length that divides the request exactly: 10 bars of 30 minutes
// become 20 bars of 15, while 10 bars of 7 minutes need 70 bars of 1. The tests must run from 60
// downwards, because whatever 60 divides, 15 and 5 divide too. Longer units are built from
// 60-minute bars, with a day taken as 24 of them, a week as 120, a month as 528 and a year as
// 6240.
StoredBars storedBarsFor(velmora::TimePeriodUnits unit, int32_t length, int32_t numberOfBars) {
    // Clamps instead of truncating: 100000 bars of 4 years come to 2496000000 hourly bars, which
    // is returned as 2147483647 and not as a negative count.
    auto held = [](int64_t count) {
        return static_cast<int32_t>(
            std::clamp<int64_t>(count, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    };
    const int64_t n = numberOfBars;
    const int64_t l = length;
    switch (unit) {
    case velmora::TimePeriodMinutes:
        if (l % 60 == 0) return {60, held(n * l / 60)};
        if (l % 15 == 0) return {15, held(n * l / 15)};
        if (l % 5 == 0) return {5, held(n * l / 5)};
        return {1, held(n * l)};
    case velmora::TimePeriodHours:
        return {60, held(n * l)};
    case velmora::TimePeriodDays:
        return {60, held(n * 24 * l)};
    case velmora::TimePeriodWeeks:
        return {60, held(n * 120 * l)};
    case velmora::TimePeriodMonths:
        return {60, held(n * 528 * l)};
    case velmora::TimePeriodYears:
        return {60, held(n * 6240 * l)};
    default:
        return {1, 2880};
    }
}

HistDataServiceProvider::HistDataServiceProvider(platform::Passkey<HistDataServiceProvider>)
    : ServiceProviderBase("Korvane Historic Data Service Provider", korvanesp::SPRoleHistoricalData,
                          platform::errorSource("Vaultine", "HistDataServiceProvider", "")) {}

std::shared_ptr<HistDataServiceProvider> createHistDataServiceProvider() {
    return std::make_shared<HistDataServiceProvider>(HistDataServiceProvider::key());
}

korvanesp::ServiceProviderDetails HistDataServiceProvider::Details() const {
    return libraryDetails("Information-base historical-bar service provider");
}

void HistDataServiceProvider::LogLevel(korvanesp::LogLevels) {}

std::vector<velmora::TimeframeDesignator> HistDataServiceProvider::SupportedTimePeriods() const {
    std::vector<velmora::TimeframeDesignator> periods;
    for (const auto unit : {velmora::TimePeriodMinutes, velmora::TimePeriodHours, velmora::TimePeriodDays,
                            velmora::TimePeriodWeeks, velmora::TimePeriodMonths, velmora::TimePeriodYears,
                            velmora::TimePeriodVolume, velmora::TimePeriodTickMovement})
        periods.push_back({0, unit});
    return periods;
}

std::shared_ptr<korvanesp::IBarDataReader> HistDataServiceProvider::CreateBarDataReader(
    const std::shared_ptr<korvanesp::IBarDataConsumer>& dataConsumer,
    const std::shared_ptr<korvanesp::IBarDataInputServiceConsumer>& serviceConsumer) {
    return createReader("IBarDataServiceProvider_CreateBarDataReader", [&] {
        auto s = linkedSettings<HistDataReader::Settings>();
        s.inputConsumer = serviceConsumer;
        s.dataConsumer = dataConsumer;
        return std::make_shared<HistDataReader>(key(), std::move(s));
    });
}

std::shared_ptr<korvanesp::IBarDataWriter> HistDataServiceProvider::CreateBarDataWriter(
    const std::shared_ptr<korvanesp::IBarDataOutputServiceConsumer>& serviceConsumer,
    const std::shared_ptr<korvanesp::IContractSpecifier>& contractSpec, const std::string&) {
    return createWriter("IBarDataServiceProvider_CreateBarDataWriter", [&] {
        auto s = linkedSettings<HistDataWriter::Settings>();
        s.outputConsumer = serviceConsumer;
        s.name = name_ + " (writer)";
        auto writer = std::make_shared<HistDataWriter>(key(), std::move(s));
        // The writer must already be owned by a shared_ptr, since setUp takes a weak reference to
        // it. A throw from here leaves the lambda before the writer is returned.
        writer->setUp(platform::libraryKey, contractSpec);
        return writer;
    });
}

bool HistDataServiceProvider::IsSupportedTimePeriod(const velmora::TimeframeDesignator& period) {
    // Accepts 2 to 6, 8, 9 and 11; the period's length is not examined.
    const int32_t u = period.units;
    return u >= 2 && u <= 11 && u != 7 && u != 10;
}

bool HistDataServiceProvider::Supports(int32_t capabilities) {
    // Only the lowest bit counts, so 3 gives true and 2 gives false.
    return (capabilities & 1) != 0;
}

} // namespace vaultine
