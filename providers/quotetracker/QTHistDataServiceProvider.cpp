#include "providers/quotetracker/QTHistDataServiceProvider.h"

#include "spinterfaces/ReportingErrors.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "providers/quotetracker/QTAPI.h"
#include "providers/quotetracker/QTHistDataReader.h"
#include "spinterfaces/ICommonServiceConsumer.h"

#include <algorithm>
#include <exception>

namespace tickferry {

namespace {
constexpr const char* sourcePrefix = "Tickferry.QTHistDataServiceProvider::";
}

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
    : name_(std::string(productName) + "(HD)") {}

QTHistDataServiceProvider::~QTHistDataServiceProvider() {
    for (char& c : settings_.password)
        c = '\0';
}

std::shared_ptr<QTHistDataServiceProvider> createQTHistDataServiceProvider() {
    return std::make_shared<QTHistDataServiceProvider>(QTHistDataServiceProvider::key());
}

void QTHistDataServiceProvider::password(const std::string& value) {
    try {
        (void)requestText(value, "password");
    } catch (const platform::Error& e) {
        throw platform::Error(e.number(), std::string(sourcePrefix) + "(let)password", e.description());
    }
    settings_.password = value;
}

korvanesp::ServiceProviderDetails QTHistDataServiceProvider::Details() const {
    // One library, one set of version details.
    return createQTRealtimeDataServiceProvider()->Details();
}

void QTHistDataServiceProvider::Link(const std::shared_ptr<korvanesp::ICommonServiceConsumer>& commonServiceConsumer,
                                     int32_t handle) {
    consumer_ = commonServiceConsumer;
    handle_ = handle;
    commonServiceConsumer->RegisterServiceProvider(handle, korvanesp::SPRoleHistoricalData);
}

void QTHistDataServiceProvider::finishAll() {
    const auto readers = readers_;
    for (const auto& r : readers)
        r->finish(platform::libraryKey);
}

void QTHistDataServiceProvider::Terminate() {
    auto self = shared_from_this();
    korvanesp::reportingErrors(
        [&] {
            finishAll();
            consumer_.reset();
        },
        [&](int32_t number, const std::string& description) {
            fail("ICommonServiceProvider_Terminate", number, description);
        });
}

std::vector<velmora::TimeframeDesignator> QTHistDataServiceProvider::SupportedTimePeriods() const {
    return {{0, velmora::TimePeriodMinutes}, {0, velmora::TimePeriodHours},  {0, velmora::TimePeriodDays},
            {0, velmora::TimePeriodWeeks},   {0, velmora::TimePeriodMonths}, {0, velmora::TimePeriodYears}};
}

bool QTHistDataServiceProvider::IsSupportedTimePeriod(const velmora::TimeframeDesignator& period) {
    return isHistoricalBarUnit(period.units);
}

std::shared_ptr<korvanesp::IBarDataReader> QTHistDataServiceProvider::CreateBarDataReader(
    const std::shared_ptr<korvanesp::IBarDataConsumer>& dataConsumer,
    const std::shared_ptr<korvanesp::IBarDataInputServiceConsumer>& serviceConsumer) {
    auto self = shared_from_this();
    return korvanesp::reportingErrors(
        [&] {
            auto reader =
                std::make_shared<QTHistDataReader>(key(), self, consumer_, dataConsumer, serviceConsumer, settings_);
            readers_.push_back(reader);
            return reader;
        },
        [&](int32_t number, const std::string& description) {
            fail("IBarDataServiceProvider_CreateBarDataReader", number, description);
        });
}

std::shared_ptr<korvanesp::IBarDataWriter>
QTHistDataServiceProvider::CreateBarDataWriter(const std::shared_ptr<korvanesp::IBarDataOutputServiceConsumer>&,
                                               const std::shared_ptr<korvanesp::IContractSpecifier>&,
                                               const std::string&) {
    return nullptr;
}

bool QTHistDataServiceProvider::Supports(int32_t) {
    return false;
}

void QTHistDataServiceProvider::removeReader(platform::LibraryKey, const QTHistDataReader* reader) {
    std::erase_if(readers_, [&](const auto& r) { return r.get() == reader; });
}

void QTHistDataServiceProvider::fail(const char* member, int32_t number, const std::string& description) {
    auto consumer = consumer_;
    if (consumer) consumer->FatalServiceProviderError(number, std::string(sourcePrefix) + member, description, handle_);
    finishAll();
    consumer_.reset();
}

} // namespace tickferry
