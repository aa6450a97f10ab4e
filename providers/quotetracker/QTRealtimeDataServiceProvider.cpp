#include "providers/quotetracker/QTRealtimeDataServiceProvider.h"

#include "spinterfaces/ReportingErrors.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "providers/quotetracker/QTAPI.h"
#include "providers/quotetracker/QTRealtimeDataReader.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "tradingkit/Version.h"

#include <algorithm>
#include <dlfcn.h>
#include <exception>
#include <filesystem>

namespace tickferry {

namespace {

constexpr const char* sourcePrefix = "Tickferry.QTRealtimeDataServiceProvider::";

std::filesystem::path ownFile() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&createQTRealtimeDataServiceProvider), &info) != 0 && info.dli_fname)
        return std::filesystem::path(info.dli_fname);
    return {};
}

} // namespace

QTRealtimeDataServiceProvider::QTRealtimeDataServiceProvider(platform::Passkey<QTRealtimeDataServiceProvider>)
    : name_(std::string(productName) + "(RT)") {}

QTRealtimeDataServiceProvider::~QTRealtimeDataServiceProvider() {
    for (char& c : settings_.password)
        c = '\0';
}

std::shared_ptr<QTRealtimeDataServiceProvider> createQTRealtimeDataServiceProvider() {
    return std::make_shared<QTRealtimeDataServiceProvider>(QTRealtimeDataServiceProvider::key());
}

void QTRealtimeDataServiceProvider::password(const std::string& value) {
    try {
        (void)requestText(value, "password");
    } catch (const platform::Error& e) {
        throw platform::Error(e.number(), std::string(sourcePrefix) + "(let)password", e.description());
    }
    settings_.password = value;
}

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

void QTRealtimeDataServiceProvider::Link(
    const std::shared_ptr<korvanesp::ICommonServiceConsumer>& commonServiceConsumer, int32_t handle) {
    consumer_ = commonServiceConsumer;
    handle_ = handle;
    commonServiceConsumer->RegisterServiceProvider(handle, korvanesp::SPRoleRealtimeData);
}

void QTRealtimeDataServiceProvider::finishAll() {
    const auto readers = readers_; // a finishing reader may reach back into the list
    for (const auto& r : readers)
        r->finish(platform::libraryKey);
}

void QTRealtimeDataServiceProvider::Terminate() {
    auto self = shared_from_this();
    finishAll();
    consumer_.reset();
}

std::shared_ptr<korvanesp::IRealtimeDataReader> QTRealtimeDataServiceProvider::CreateRealtimeDataReader(
    const std::shared_ptr<korvanesp::IStreamingDataConsumer>& dataConsumer,
    const std::shared_ptr<korvanesp::IRealtimeDataInputServiceConsumer>& serviceConsumer) {
    auto self = shared_from_this();
    return korvanesp::reportingErrors(
        [&] {
            auto reader = std::make_shared<QTRealtimeDataReader>(key(), self, consumer_, dataConsumer, serviceConsumer,
                                                                 settings_);
            readers_.push_back(reader);
            return reader;
        },
        [&](int32_t number, const std::string& description) {
            fail("IRealtimeDataServiceProvider_CreateRealtimeDataReader", number, description);
        });
}

bool QTRealtimeDataServiceProvider::Supports(int32_t) {
    return false;
}

void QTRealtimeDataServiceProvider::removeReader(platform::LibraryKey, const QTRealtimeDataReader* reader) {
    std::erase_if(readers_, [&](const auto& r) { return r.get() == reader; });
}

void QTRealtimeDataServiceProvider::fail(const char* member, int32_t number, const std::string& description) {
    auto consumer = consumer_;
    if (consumer) consumer->FatalServiceProviderError(number, std::string(sourcePrefix) + member, description, handle_);
    finishAll();
    consumer_.reset();
}

} // namespace tickferry
