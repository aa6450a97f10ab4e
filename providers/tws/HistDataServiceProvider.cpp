#include "providers/tws/HistDataServiceProvider.h"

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
    try {
        EngineRegistry::instance().setSharedServiceConsumer(this, commonServiceConsumer);
        consumer_ = commonServiceConsumer;
        handle_ = handle;
        commonServiceConsumer->RegisterServiceProvider(handle, korvanesp::SPRoleHistoricalData);
    } catch (const platform::Error& e) {
        fail("ICommonServiceProvider_Link", e.number(), e.description());
    } catch (const std::exception& e) {
        fail("ICommonServiceProvider_Link", platform::errors::Unexpected, e.what());
    }
}

void HistDataServiceProvider::releaseAll() {
    const auto readers = readers_;
    for (const auto& r : readers)
        r->release(platform::libraryKey);
}

void HistDataServiceProvider::Terminate() {
    auto self = shared_from_this();
    try {
        releaseAll();
        EngineRegistry::instance().providerUnlinked(this);
        consumer_.reset();
    } catch (const platform::Error& e) {
        fail("ICommonServiceProvider_Terminate", e.number(), e.description());
    } catch (const std::exception& e) {
        fail("ICommonServiceProvider_Terminate", platform::errors::Unexpected, e.what());
    }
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
    try {
        auto reader =
            std::make_shared<HistDataReader>(key(), self, consumer_, dataConsumer, serviceConsumer, settings_, handle_);
        readers_.push_back(reader);
        return reader;
    } catch (const platform::Error& e) {
        fail("IBarDataServiceProvider_CreateBarDataReader", e.number(), e.description());
    } catch (const std::exception& e) {
        fail("IBarDataServiceProvider_CreateBarDataReader", platform::errors::Unexpected, e.what());
    }
    return nullptr;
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
