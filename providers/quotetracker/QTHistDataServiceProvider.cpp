/*
 * Tells callers which bar units can be requested and hands out readers for them; the fetching
 * itself happens in QTHistDataReader. The unit test here is also the one FetchBars applies, so the
 * provider's answer and the reader's agree. Construction goes through a passkey, which keeps both
 * provider and readers from being made elsewhere.
 */
#include "providers/quotetracker/QTHistDataServiceProvider.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "providers/quotetracker/QTHistDataReader.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/ServiceProviderBaseMembers.h"

#include <algorithm>
#include <exception>

namespace tickferry {

namespace {
constexpr const char* sourcePrefix = "Tickferry.QTHistDataServiceProvider::";
}

// FetchBars turns a false result into a RequestNotSupported event, not an error. A unit added here
// must also be added to SupportedTimePeriods, which keeps its own list.
bool isHistoricalBarUnit(velmora::TimePeriodUnits units) {
    switch (units) {
    case velmora::TimePeriodMinutes:
    case velmora::TimePeriodHours:
    case velmora::TimePeriodDays:
    case velmora::TimePeriodWeeks:
    case velmora::TimePeriodMonths:
    case velmora::TimePeriodYears:
        return true;
    default:
        return false;
    }
}

QTHistDataServiceProvider::QTHistDataServiceProvider(platform::Passkey<QTHistDataServiceProvider>)
    : QTServiceProvider(std::string(productName) + "(HD)", korvanesp::SPRoleHistoricalData, sourcePrefix) {}

QTHistDataServiceProvider::~QTHistDataServiceProvider() = default;

// A friend of the class, because key() is private; the constructor itself must be public for
// make_shared to reach it.
std::shared_ptr<QTHistDataServiceProvider> createQTHistDataServiceProvider() {
    return std::make_shared<QTHistDataServiceProvider>(QTHistDataServiceProvider::key());
}

korvanesp::ServiceProviderDetails QTHistDataServiceProvider::Details() const {
    // One library, one set of version details.
    return createQTRealtimeDataServiceProvider()->Details();
}

std::vector<velmora::TimeframeDesignator> QTHistDataServiceProvider::SupportedTimePeriods() const {
    return {{0, velmora::TimePeriodMinutes}, {0, velmora::TimePeriodHours},  {0, velmora::TimePeriodDays},
            {0, velmora::TimePeriodWeeks},   {0, velmora::TimePeriodMonths}, {0, velmora::TimePeriodYears}};
}

bool QTHistDataServiceProvider::IsSupportedTimePeriod(const velmora::TimeframeDesignator& period) {
    // Only the unit is compared, so 5 minutes and 7 minutes get the same answer.
    return isHistoricalBarUnit(period.units);
}

std::shared_ptr<korvanesp::IBarDataReader> QTHistDataServiceProvider::CreateBarDataReader(
    const std::shared_ptr<korvanesp::IBarDataConsumer>& dataConsumer,
    const std::shared_ptr<korvanesp::IBarDataInputServiceConsumer>& serviceConsumer) {
    return createReaderFor("IBarDataServiceProvider_CreateBarDataReader", key(), dataConsumer, serviceConsumer);
}

std::shared_ptr<korvanesp::IBarDataWriter>
QTHistDataServiceProvider::CreateBarDataWriter(const std::shared_ptr<korvanesp::IBarDataOutputServiceConsumer>&,
                                               const std::shared_ptr<korvanesp::IContractSpecifier>&,
                                               const std::string&) {
    // Callers must expect a null writer, whatever they pass.
    return nullptr;
}

bool QTHistDataServiceProvider::Supports(int32_t) {
    return false;
}

} // namespace tickferry
