#include "providers/tickfile/TickfileServiceProvider.h"

#include "spinterfaces/ReportingErrors.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/Log.h"
#include "providers/tickfile/OutputPaths.h"
#include "providers/tickfile/TickfileFormats.h"
#include "providers/tickfile/TickfileReader.h"
#include "providers/tickfile/TickfileWriter.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "tradingkit/Version.h"

#include <algorithm>
#include <dlfcn.h>
#include <exception>
#include <filesystem>

namespace tapereel {

namespace {

constexpr const char* productName = "Tapereel";

// The file this code was loaded from: the shared library, or the program it is linked into.
std::filesystem::path ownFile() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&createTickfileServiceProvider), &info) != 0 && info.dli_fname)
        return std::filesystem::path(info.dli_fname);
    return {};
}

} // namespace

TickfileServiceProvider::TickfileServiceProvider(platform::Passkey<TickfileServiceProvider>)
    : name_(productName), defaultOutputFolder_(defaultOutputFolder()) {}

std::shared_ptr<TickfileServiceProvider> createTickfileServiceProvider() {
    return std::make_shared<TickfileServiceProvider>(TickfileServiceProvider::key());
}

void TickfileServiceProvider::Name(const std::string& value) {
    name_ = value;
}

std::string TickfileServiceProvider::Name() const {
    return name_;
}

korvanesp::ServiceProviderDetails TickfileServiceProvider::Details() const {
    korvanesp::ServiceProviderDetails d;
    const auto file = ownFile();
    d.comments = "Reads and writes tick files";
    d.companyName = "tradingkit";
    d.executableName = file.stem().string();
    d.fileDescription = "Tick-file service provider";
    d.legalCopyright = "";
    d.legalTrademarks = "";
    d.majorVersion = tradingkit::versionMajor;
    d.minorVersion = tradingkit::versionMinor;
    d.revisionVersion = tradingkit::versionPatch;
    d.installationPath = file.parent_path().string();
    d.productName = productName;
    return d;
}

void TickfileServiceProvider::LogLevel(korvanesp::LogLevels value) {
    logLevel_ = value;
}

void TickfileServiceProvider::Link(const std::shared_ptr<korvanesp::ICommonServiceConsumer>& commonServiceConsumer,
                                   int32_t handle) {
    serviceConsumer_ = commonServiceConsumer;
    handle_ = handle;
    commonServiceConsumer->RegisterServiceProvider(handle, korvanesp::SPRoleTickfile);
}

void TickfileServiceProvider::Terminate() {
    auto self = shared_from_this();
    korvanesp::reportingErrors(
        [&] {
            closeAll();
            serviceConsumer_.reset();
        },
        [&](int32_t number, const std::string& description) {
            fail("ICommonServiceProvider_Terminate", number, description);
        });
}

void TickfileServiceProvider::closeAll() {
    // Over copies: a closing reader or writer may report and so reach back into the lists.
    const auto readers = readers_;
    for (const auto& r : readers)
        r->close(platform::libraryKey);
    const auto writers = writers_;
    for (const auto& w : writers)
        w->close(platform::libraryKey);
}

std::vector<korvanesp::TickfileFormatSpecifier> TickfileServiceProvider::SupportedFormats() const {
    return supportedFormats();
}

std::shared_ptr<korvanesp::ITickfileReader> TickfileServiceProvider::CreateTickfileReader(
    const std::shared_ptr<korvanesp::IStreamingDataConsumer>& dataConsumer,
    const std::shared_ptr<korvanesp::ITickfileInputServiceConsumer>& serviceConsumer, const std::string&) {
    auto self = shared_from_this();
    return korvanesp::reportingErrors(
        [&] {
            TickfileReader::Settings s;
            s.provider = self;
            s.handle = handle_;
            s.serviceConsumer = serviceConsumer_;
            s.inputConsumer = serviceConsumer;
            s.dataConsumer = dataConsumer;
            s.logLevel = logLevel_;
            auto reader = std::make_shared<TickfileReader>(key(), std::move(s));
            readers_.push_back(reader);
            return reader;
        },
        [&](int32_t number, const std::string& description) {
            fail("ITickfileServiceProvider_CreateTickfileReader", number, description);
        });
}

std::shared_ptr<korvanesp::ITickfileWriter> TickfileServiceProvider::CreateTickfileWriter(
    const std::shared_ptr<korvanesp::ITickfileOutputServiceConsumer>& serviceConsumer,
    const std::string& FormatIdentifier, const std::string& location) {
    auto self = shared_from_this();
    return korvanesp::reportingErrors(
        [&] {
            FormatNumbers n = formatNumbers(FormatIdentifier);
            if (n.family == FamilyUnknown) n = {FamilyKorvane, VersionKorvaneV4};
            TickfileWriter::Settings s;
            s.provider = self;
            s.handle = handle_;
            s.family = n.family;
            s.version = n.version;
            s.outputFolder = location.empty() ? defaultOutputFolder_ : withTrailingSeparator(location);
            if (!s.outputFolder.empty()) s.outputFolder = withTrailingSeparator(s.outputFolder);
            s.serviceConsumer = serviceConsumer_;
            s.outputConsumer = serviceConsumer;
            s.logLevel = logLevel_;
            auto writer = std::make_shared<TickfileWriter>(key(), std::move(s));
            writers_.push_back(writer);
            return writer;
        },
        [&](int32_t number, const std::string& description) {
            fail("ITickfileServiceProvider_CreateTickfileWriter", number, description);
        });
}

bool TickfileServiceProvider::Supports(int32_t capabilities, const std::string& FormatIdentifier) {
    return supportsFormat(capabilities, FormatIdentifier);
}

void TickfileServiceProvider::removeReader(platform::LibraryKey, const TickfileReader* reader) {
    const auto it = std::find_if(readers_.begin(), readers_.end(), [&](const auto& r) { return r.get() == reader; });
    if (it != readers_.end()) readers_.erase(it);
}

void TickfileServiceProvider::removeWriter(platform::LibraryKey, const TickfileWriter* writer) {
    const auto it = std::find_if(writers_.begin(), writers_.end(), [&](const auto& w) { return w.get() == writer; });
    if (it != writers_.end()) writers_.erase(it);
}

void TickfileServiceProvider::fail(const char* member, int32_t number, const std::string& description) {
    const std::string source = platform::errorSource("Tapereel", "TickfileServiceProvider", member);
    auto consumer = serviceConsumer_;
    try {
        if (consumer) consumer->FatalServiceProviderError(number, source, description, handle_);
    } catch (const std::exception& e) {
        platform::log(platform::LogLevel::Error, source, e.what());
    }
    try {
        closeAll();
    } catch (const std::exception& e) {
        platform::log(platform::LogLevel::Error, source, e.what());
    }
    serviceConsumer_.reset();
}

} // namespace tapereel
