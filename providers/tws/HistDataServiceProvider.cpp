#include "providers/tws/HistDataServiceProvider.h"

#include "spinterfaces/ReportingErrors.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "providers/tws/EngineRegistry.h"
#include "providers/tws/HistDataReader.h"
#include "spinterfaces/ICommonServiceConsumer.h"

#include <algorithm>
#include <exception>

namespace brokerlink {

namespace {
constexpr const char* sourcePrefix = "BrokerlinkSP.HistDataServiceProvider::";
}

HistDataServiceProvider::HistDataServiceProvider(platform::Passkey<HistDataServiceProvider>) {}
HistDataServiceProvider::~HistDataServiceProvider() = default;

std::shared_ptr<HistDataServiceProvider> createHistDataServiceProvider() {
    return std::make_shared<HistDataServiceProvider>(HistDataServiceProvider::key());
}

void HistDataServiceProvider::TWSLogLevel(int32_t value) {
    if (value < TWSLogLevelSystem || value > TWSLogLevelDetail)
        throw platform::Error(platform::errors::InvalidArgument, std::string(sourcePrefix) + "(let)TWSLogLevel",
                              "Value must be one of the TWSLogLevels enum");
    settings_.twsLogLevel = static_cast<TWSLogLevels>(value);
}

korvanesp::ServiceProviderDetails HistDataServiceProvider::Details() const {
    auto d = createRealtimeDataServiceProvider()->Details();
    d.comments = "Historical bars from the broker's trading workstation";
    return d;
}

void HistDataServiceProvider::Link(const std::shared_ptr<korvanesp::ICommonServiceConsumer>& commonServiceConsumer,
                                   int32_t handle) {
    auto self = shared_from_this();
    korvanesp::reportingErrors(
        [&] {
            EngineRegistry::instance().setSharedServiceConsumer(this, commonServiceConsumer);
            consumer_ = commonServiceConsumer;
            handle_ = handle;
            commonServiceConsumer->RegisterServiceProvider(handle, korvanesp::SPRoleHistoricalData);
        },
        [&](int32_t number, const std::string& description) {
            fail("ICommonServiceProvider_Link", number, description);
        });
}

void HistDataServiceProvider::releaseAll() {
    const auto readers = readers_;
    for (const auto& r : readers)
        r->release(platform::libraryKey);
}

void HistDataServiceProvider::Terminate() {
    auto self = shared_from_this();
    korvanesp::reportingErrors(
        [&] {
            releaseAll();
            EngineRegistry::instance().providerUnlinked(this);
            consumer_.reset();
        },
        [&](int32_t number, const std::string& description) {
            fail("ICommonServiceProvider_Terminate", number, description);
        });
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
    auto self = shared_from_this();
    return korvanesp::reportingErrors(
        [&] {
            auto reader = std::make_shared<HistDataReader>(key(), self, consumer_, dataConsumer, serviceConsumer,
                                                           settings_, handle_);
            readers_.push_back(reader);
            return reader;
        },
        [&](int32_t number, const std::string& description) {
            fail("IBarDataServiceProvider_CreateBarDataReader", number, description);
        });
}

void HistDataServiceProvider::removeReader(platform::LibraryKey, const HistDataReader* reader) {
    std::erase_if(readers_, [&](const auto& r) { return r.get() == reader; });
}

void HistDataServiceProvider::fail(const char* member, int32_t number, const std::string& description) {
    if (auto consumer = consumer_) {
        try {
            consumer->FatalServiceProviderError(number, std::string(sourcePrefix) + member, description, handle_);
        } catch (const std::exception&) {
        }
    }
    releaseAll();
    consumer_.reset();
}

} // namespace brokerlink
