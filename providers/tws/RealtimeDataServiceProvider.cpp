#include "providers/tws/RealtimeDataServiceProvider.h"

#include "spinterfaces/ReportingErrors.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "providers/tws/EngineRegistry.h"
#include "providers/tws/RealtimeDataReader.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "tradingkit/Version.h"

#include <algorithm>
#include <dlfcn.h>
#include <exception>
#include <filesystem>

namespace brokerlink {

namespace {

constexpr const char* sourcePrefix = "BrokerlinkSP.RealtimeDataServiceProvider::";

std::filesystem::path ownFile() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&createRealtimeDataServiceProvider), &info) != 0 && info.dli_fname)
        return std::filesystem::path(info.dli_fname);
    return {};
}

} // namespace

RealtimeDataServiceProvider::RealtimeDataServiceProvider(platform::Passkey<RealtimeDataServiceProvider>) {}

RealtimeDataServiceProvider::~RealtimeDataServiceProvider() = default;

std::shared_ptr<RealtimeDataServiceProvider> createRealtimeDataServiceProvider() {
    return std::make_shared<RealtimeDataServiceProvider>(RealtimeDataServiceProvider::key());
}

void RealtimeDataServiceProvider::TWSLogLevel(int32_t value) {
    if (value < TWSLogLevelSystem || value > TWSLogLevelDetail)
        throw platform::Error(platform::errors::InvalidArgument, std::string(sourcePrefix) + "(let)TWSLogLevel",
                              "Value must be one of the TWSLogLevels enum");
    settings_.twsLogLevel = static_cast<TWSLogLevels>(value);
}

korvanesp::ServiceProviderDetails RealtimeDataServiceProvider::Details() const {
    korvanesp::ServiceProviderDetails d;
    const auto file = ownFile();
    d.comments = "Real-time prices and market depth from the broker's trading workstation";
    d.companyName = "tradingkit";
    d.executableName = file.stem().string();
    d.fileDescription = "Broker workstation service provider";
    d.majorVersion = tradingkit::versionMajor;
    d.minorVersion = tradingkit::versionMinor;
    d.revisionVersion = tradingkit::versionPatch;
    d.installationPath = file.parent_path().string();
    d.productName = "Brokerlink";
    return d;
}

void RealtimeDataServiceProvider::Link(const std::shared_ptr<korvanesp::ICommonServiceConsumer>& commonServiceConsumer,
                                       int32_t handle) {
    consumer_ = commonServiceConsumer;
    handle_ = handle;
    EngineRegistry::instance().setSharedServiceConsumer(this, commonServiceConsumer);
    commonServiceConsumer->RegisterServiceProvider(handle, korvanesp::SPRoleRealtimeData);
}

void RealtimeDataServiceProvider::stopAll() {
    const auto readers = readers_; // a stopping reader may reach back into the list
    for (const auto& r : readers)
        r->stop(platform::libraryKey);
}

void RealtimeDataServiceProvider::Terminate() {
    auto self = shared_from_this();
    korvanesp::reportingErrors(
        [&] {
            stopAll();
            EngineRegistry::instance().providerUnlinked(this);
            consumer_.reset();
        },
        [&](int32_t number, const std::string& description) {
            fail("ICommonServiceProvider_Terminate", number, description);
        });
}

std::shared_ptr<korvanesp::IRealtimeDataReader> RealtimeDataServiceProvider::CreateRealtimeDataReader(
    const std::shared_ptr<korvanesp::IStreamingDataConsumer>& dataConsumer,
    const std::shared_ptr<korvanesp::IRealtimeDataInputServiceConsumer>& serviceConsumer) {
    auto self = shared_from_this();
    return korvanesp::reportingErrors(
        [&] {
            auto reader =
                std::make_shared<RealtimeDataReader>(key(), self, consumer_, dataConsumer, serviceConsumer, settings_);
            readers_.push_back(reader);
            return reader;
        },
        [&](int32_t number, const std::string& description) {
            fail("IRealtimeDataServiceProvider_CreateRealtimeDataReader", number, description);
        });
}

bool RealtimeDataServiceProvider::Supports(int32_t capabilities) {
    return (capabilities & 2) != 0;
}

void RealtimeDataServiceProvider::removeReader(platform::LibraryKey, const RealtimeDataReader* reader) {
    std::erase_if(readers_, [&](const auto& r) { return r.get() == reader; });
}

void RealtimeDataServiceProvider::fail(const char* member, int32_t number, const std::string& description) {
    auto consumer = consumer_;
    if (consumer) consumer->FatalServiceProviderError(number, std::string(sourcePrefix) + member, description, handle_);
    stopAll();
    EngineRegistry::instance().providerUnlinked(this);
    consumer_.reset();
}

} // namespace brokerlink
