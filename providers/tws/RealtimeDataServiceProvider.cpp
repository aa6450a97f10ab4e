/*
 * Makes the real-time provider, checks its log level, describes the library file it lives in and
 * hands out readers. A reader is built from the provider's consumer and settings as they stand at
 * the call and stores the settings by value, so they belong before CreateRealtimeDataReader.
 */
#include "providers/tws/RealtimeDataServiceProvider.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "providers/tws/RealtimeDataReader.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/ServiceProviderBaseMembers.h"
#include "tradingkit/Version.h"

#include <algorithm>
#include <dlfcn.h>
#include <exception>
#include <filesystem>

namespace brokerlink {

namespace {

constexpr const char* sourcePrefix = "BrokerlinkSP.RealtimeDataServiceProvider::";

std::filesystem::path ownFile() {
    // dladdr finds the loaded module that contains an address, so passing a function of this
    // library yields the library's own path, even when the host program is a separate file.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&createRealtimeDataServiceProvider), &info) != 0 && info.dli_fname)
        return std::filesystem::path(info.dli_fname);
    // With no path found, Details reports an empty executable name and installation path.
    return {};
}

} // namespace

RealtimeDataServiceProvider::RealtimeDataServiceProvider(platform::Passkey<RealtimeDataServiceProvider>)
    : BrokerlinkServiceProvider("IB TWS Realtime Data Service Provider", korvanesp::SPRoleRealtimeData, sourcePrefix) {}

RealtimeDataServiceProvider::~RealtimeDataServiceProvider() = default;

std::shared_ptr<RealtimeDataServiceProvider> createRealtimeDataServiceProvider() {
    return std::make_shared<RealtimeDataServiceProvider>(RealtimeDataServiceProvider::key());
}

void RealtimeDataServiceProvider::TWSLogLevel(int32_t value) {
    // The check comes before the cast, so settings_ keeps its earlier level when a value such as 5
    // is refused.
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
    // stem drops the folder and the last extension: /opt/app/provider.so gives "provider" here and
    // "/opt/app" as the installation path.
    d.executableName = file.stem().string();
    d.fileDescription = "Broker workstation service provider";
    d.majorVersion = tradingkit::versionMajor;
    d.minorVersion = tradingkit::versionMinor;
    d.revisionVersion = tradingkit::versionPatch;
    d.installationPath = file.parent_path().string();
    d.productName = "Brokerlink";
    return d;
}

std::shared_ptr<korvanesp::IRealtimeDataReader> RealtimeDataServiceProvider::CreateRealtimeDataReader(
    const std::shared_ptr<korvanesp::IStreamingDataConsumer>& dataConsumer,
    const std::shared_ptr<korvanesp::IRealtimeDataInputServiceConsumer>& serviceConsumer) {
    return createReader("IRealtimeDataServiceProvider_CreateRealtimeDataReader", [&] {
        // shared_from_this needs a provider owned by a shared_ptr, which
        // createRealtimeDataServiceProvider sees to.
        return std::make_shared<RealtimeDataReader>(key(), shared_from_this(), consumer_, dataConsumer, serviceConsumer,
                                                    settings_);
    });
}

bool RealtimeDataServiceProvider::Supports(int32_t capabilities) {
    // Tests one bit, so a mask that contains 2 is enough: 2 and 3 answer true, 1 and 4 false.
    return (capabilities & 2) != 0;
}

} // namespace brokerlink
