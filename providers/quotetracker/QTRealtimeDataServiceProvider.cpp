/*
 * Makes the real-time provider, describes the library it lives in and makes its readers. Clients
 * come in through createQTRealtimeDataServiceProvider, as the constructor asks for a key that only
 * the class and that friend function can make. Reader creation goes to the shared base, which
 * hands each new reader the provider's current settings.
 */
#include "providers/quotetracker/QTRealtimeDataServiceProvider.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "providers/quotetracker/QTRealtimeDataReader.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/ServiceProviderBaseMembers.h"
#include "tradingkit/Version.h"

#include <algorithm>
#include <dlfcn.h>
#include <exception>
#include <filesystem>

namespace tickferry {

namespace {

constexpr const char* sourcePrefix = "Tickferry.QTRealtimeDataServiceProvider::";

// Asks the dynamic loader which file holds a function of this library, giving the library's own
// path and not the host program's. The path is empty if the loader cannot tell.
std::filesystem::path ownFile() {
    Dl_info info{};
    // Unlike many C calls, dladdr returns zero on failure.
    if (::dladdr(reinterpret_cast<void*>(&createQTRealtimeDataServiceProvider), &info) != 0 && info.dli_fname)
        return std::filesystem::path(info.dli_fname);
    return {};
}

} // namespace

QTRealtimeDataServiceProvider::QTRealtimeDataServiceProvider(platform::Passkey<QTRealtimeDataServiceProvider>)
    : QTServiceProvider(std::string(productName) + "(RT)", korvanesp::SPRoleRealtimeData, sourcePrefix) {}

QTRealtimeDataServiceProvider::~QTRealtimeDataServiceProvider() = default;

std::shared_ptr<QTRealtimeDataServiceProvider> createQTRealtimeDataServiceProvider() {
    return std::make_shared<QTRealtimeDataServiceProvider>(QTRealtimeDataServiceProvider::key());
}

// File name and folder come from the loaded library: /opt/app/libquotes.so gives executableName
// "libquotes" and installationPath "/opt/app". With an empty path both are empty strings and the
// other fields are still filled.
korvanesp::ServiceProviderDetails QTRealtimeDataServiceProvider::Details() const {
    korvanesp::ServiceProviderDetails d;
    const auto file = ownFile();
    d.comments = "Level-1 quotes, historical bars and tick histories from the QuoteTracker program";
    d.companyName = "tradingkit";
    d.executableName = file.stem().string();
    d.fileDescription = "QuoteTracker service provider";
    d.majorVersion = tradingkit::versionMajor;
    d.minorVersion = tradingkit::versionMinor;
    d.revisionVersion = tradingkit::versionPatch;
    d.installationPath = file.parent_path().string();
    d.productName = productName;
    return d;
}

std::shared_ptr<korvanesp::IRealtimeDataReader> QTRealtimeDataServiceProvider::CreateRealtimeDataReader(
    const std::shared_ptr<korvanesp::IStreamingDataConsumer>& dataConsumer,
    const std::shared_ptr<korvanesp::IRealtimeDataInputServiceConsumer>& serviceConsumer) {
    // The text names the member in the error source if making the reader fails.
    return createReaderFor("IRealtimeDataServiceProvider_CreateRealtimeDataReader", key(), dataConsumer,
                           serviceConsumer);
}

bool QTRealtimeDataServiceProvider::Supports(int32_t) {
    return false;
}

} // namespace tickferry
