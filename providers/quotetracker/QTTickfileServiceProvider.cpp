#include "providers/quotetracker/QTTickfileServiceProvider.h"

#include "spinterfaces/ReportingErrors.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "providers/quotetracker/Globals.h"
#include "providers/quotetracker/QTAPI.h"
#include "providers/quotetracker/QTTickfileReader.h"
#include "spinterfaces/ICommonServiceConsumer.h"

#include <algorithm>
#include <exception>

namespace tickferry {

namespace {
constexpr const char* sourcePrefix = "Tickferry.QTTickfileServiceProvider::";
}

QTTickfileServiceProvider::QTTickfileServiceProvider(platform::Passkey<QTTickfileServiceProvider>)
    : name_(std::string(productName) + "(TF)") {}

QTTickfileServiceProvider::~QTTickfileServiceProvider() {
    for (char& c : settings_.password)
        c = '\0';
}

std::shared_ptr<QTTickfileServiceProvider> createQTTickfileServiceProvider() {
    return std::make_shared<QTTickfileServiceProvider>(QTTickfileServiceProvider::key());
}

void QTTickfileServiceProvider::password(const std::string& value) {
    try {
        (void)requestText(value, "password");
    } catch (const platform::Error& e) {
        throw platform::Error(e.number(), std::string(sourcePrefix) + "(let)password", e.description());
    }
    settings_.password = value;
}

korvanesp::ServiceProviderDetails QTTickfileServiceProvider::Details() const {
    return createQTRealtimeDataServiceProvider()->Details();
}

void QTTickfileServiceProvider::Link(const std::shared_ptr<korvanesp::ICommonServiceConsumer>& commonServiceConsumer,
                                     int32_t handle) {
    consumer_ = commonServiceConsumer;
    handle_ = handle;
    commonServiceConsumer->RegisterServiceProvider(handle, korvanesp::SPRoleTickfile);
}

void QTTickfileServiceProvider::finishAll() {
    const auto readers = readers_;
    for (const auto& r : readers)
        r->finish(platform::libraryKey);
}

void QTTickfileServiceProvider::Terminate() {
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

std::vector<korvanesp::TickfileFormatSpecifier> QTTickfileServiceProvider::SupportedFormats() const {
    korvanesp::TickfileFormatSpecifier f;
    f.FormatType = korvanesp::StreamBased;
    f.capabilities = gTickfileCapabilities();
    f.FormalID = gTickfileFormatId();
    f.name = "QuoteTracker Streaming";
    f.FileExtension = "tck";
    return {f};
}

std::shared_ptr<korvanesp::ITickfileReader> QTTickfileServiceProvider::CreateTickfileReader(
    const std::shared_ptr<korvanesp::IStreamingDataConsumer>& dataConsumer,
    const std::shared_ptr<korvanesp::ITickfileInputServiceConsumer>& serviceConsumer, const std::string&) {
    auto self = shared_from_this();
    return korvanesp::reportingErrors(
        [&] {
            auto reader =
                std::make_shared<QTTickfileReader>(key(), self, consumer_, dataConsumer, serviceConsumer, settings_);
            readers_.push_back(reader);
            return reader;
        },
        [&](int32_t number, const std::string& description) {
            fail("ITickfileServiceProvider_CreateTickfileReader", number, description);
        });
}

std::shared_ptr<korvanesp::ITickfileWriter>
QTTickfileServiceProvider::CreateTickfileWriter(const std::shared_ptr<korvanesp::ITickfileOutputServiceConsumer>&,
                                                const std::string&, const std::string&) {
    return nullptr;
}

bool QTTickfileServiceProvider::Supports(int32_t capabilities, const std::string& FormatIdentifier) {
    return gSupportsTickfileFormat(capabilities, FormatIdentifier);
}

void QTTickfileServiceProvider::removeReader(platform::LibraryKey, const QTTickfileReader* reader) {
    std::erase_if(readers_, [&](const auto& r) { return r.get() == reader; });
}

void QTTickfileServiceProvider::fail(const char* member, int32_t number, const std::string& description) {
    auto consumer = consumer_;
    if (consumer) consumer->FatalServiceProviderError(number, std::string(sourcePrefix) + member, description, handle_);
    finishAll();
    consumer_.reset();
}

} // namespace tickferry
