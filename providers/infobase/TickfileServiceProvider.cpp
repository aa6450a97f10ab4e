/*
 * Offers the information base as a tick-file format and makes the readers and writers that serve
 * it. Link stores the consumer and handle, and each reader or writer made later gets copies of
 * both along with a weak pointer back to the provider, so Link has to come before the Create
 * calls. The provider keeps what it makes in two lists until forgetReader or forgetWriter takes it
 * out. Terminate and any failure inside a guarded call finish whatever is still listed and then
 * let go of the consumer.
 */
#include "providers/infobase/TickfileServiceProvider.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "providers/infobase/InstrumentLookup.h"
#include "providers/infobase/TickfileReader.h"
#include "providers/infobase/TickfileWriter.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/ReportingErrors.h"
#include "spinterfaces/ServiceProviderRoles.h"
#include "tradingkit/Version.h"

#include <algorithm>
#include <dlfcn.h>
#include <exception>
#include <filesystem>

namespace vaultine {

namespace {

// A bit mask that Supports tests requests against: 95 is 0x5F, so bits 0 to 4 and bit 6 are set
// and bit 5 (32) is clear.
constexpr int32_t FormatCapabilities = 95;

// Asks the dynamic loader which binary holds a function of this library. When the lookup fails the
// path is empty, and so are the executable name and installation path built from it.
std::filesystem::path ownFile() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&createTickfileServiceProvider), &info) != 0 && info.dli_fname)
        return std::filesystem::path(info.dli_fname);
    return {};
}

} // namespace

// FormalID is the same formatId() that Supports compares with, so an identifier taken from this
// specifier is accepted there.
korvanesp::TickfileFormatSpecifier databaseFormat() {
    korvanesp::TickfileFormatSpecifier f;
    f.FormatType = korvanesp::StreamBased;
    f.capabilities = FormatCapabilities;
    f.FormalID = formatId();
    f.name = "Korvane SQLDB";
    f.FileExtension = "";
    return f;
}

korvanesp::ServiceProviderDetails libraryDetails(const std::string& description) {
    korvanesp::ServiceProviderDetails d;
    const auto file = ownFile();
    d.comments = "Tick data, historical bars and contract details from the information base";
    d.companyName = "tradingkit";
    // stem() drops the folder and the last extension: /opt/x/libticks.so gives libticks here and
    // /opt/x as the installation path.
    d.executableName = file.stem().string();
    d.fileDescription = description;
    d.majorVersion = tradingkit::versionMajor;
    d.minorVersion = tradingkit::versionMinor;
    d.revisionVersion = tradingkit::versionPatch;
    d.installationPath = file.parent_path().string();
    d.productName = "Vaultine";
    return d;
}

TickfileServiceProvider::TickfileServiceProvider(platform::Passkey<TickfileServiceProvider>) {}

std::shared_ptr<TickfileServiceProvider> createTickfileServiceProvider() {
    return std::make_shared<TickfileServiceProvider>(TickfileServiceProvider::key());
}

// Runs the body and has its errors passed to fail under the member's name. `self` keeps the
// provider alive until the call is over, since finishing readers and writers may release the last
// outside reference; the provider must therefore be owned by a shared_ptr.
template <class F> auto TickfileServiceProvider::guarded(const char* member, F&& body) -> decltype(body()) {
    auto self = shared_from_this();
    return korvanesp::reportingErrors(
        body, [&](int32_t number, const std::string& description) { fail(member, number, description); });
}

void TickfileServiceProvider::fail(const char* member, int32_t number, const std::string& description) {
    const std::string source = platform::errorSource("Vaultine", "TickfileServiceProvider", member);
    // The local copy keeps the consumer alive through the call even if it re-enters Terminate,
    // which clears the field. The report goes out before anything is finished; with no consumer
    // linked only the cleanup happens.
    if (auto consumer = serviceConsumer_) consumer->FatalServiceProviderError(number, source, description, handle_);
    finishAll();
    serviceConsumer_.reset();
}

void TickfileServiceProvider::Name(const std::string& value) {
    name_ = value;
}

std::string TickfileServiceProvider::Name() const {
    return name_;
}

korvanesp::ServiceProviderDetails TickfileServiceProvider::Details() const {
    return libraryDetails("Information-base tick-file service provider");
}

void TickfileServiceProvider::LogLevel(korvanesp::LogLevels) {}

void TickfileServiceProvider::Link(const std::shared_ptr<korvanesp::ICommonServiceConsumer>& commonServiceConsumer,
                                   int32_t handle) {
    // Both fields are set before registering, so a call back into the provider during registration
    // finds them. The consumer must not be null, and an error from registration goes straight to
    // the caller, as this is not guarded.
    serviceConsumer_ = commonServiceConsumer;
    handle_ = handle;
    commonServiceConsumer->RegisterServiceProvider(handle, korvanesp::SPRoleTickfile);
}

void TickfileServiceProvider::Terminate() {
    guarded("ICommonServiceProvider_Terminate", [&] {
        finishAll();
        serviceConsumer_.reset();
    });
}

void TickfileServiceProvider::finishAll() {
    // Over copies: a finishing writer reports, and a report may reach back into the lists.
    const auto readers = readers_;
    for (const auto& r : readers)
        r->finish(platform::libraryKey);
    // Copied only after the readers have finished, so that changes their reports made to the
    // writer list are seen. The copies also hold each object while forgetReader or forgetWriter
    // drops the list's reference.
    const auto writers = writers_;
    for (const auto& w : writers)
        w->finish(platform::libraryKey);
}

std::vector<korvanesp::TickfileFormatSpecifier> TickfileServiceProvider::SupportedFormats() const {
    return {databaseFormat()};
}

std::shared_ptr<korvanesp::ITickfileReader> TickfileServiceProvider::CreateTickfileReader(
    const std::shared_ptr<korvanesp::IStreamingDataConsumer>& dataConsumer,
    const std::shared_ptr<korvanesp::ITickfileInputServiceConsumer>& serviceConsumer, const std::string&) {
    return guarded("ITickfileServiceProvider_CreateTickfileReader",
                   [&]() -> std::shared_ptr<korvanesp::ITickfileReader> {
                       TickfileReader::Settings s;
                       // Weak, because the provider's list owns the reader; a strong pointer back
                       // would keep both alive for good.
                       s.provider = weak_from_this();
                       s.handle = handle_;
                       s.serviceConsumer = serviceConsumer_;
                       s.inputConsumer = serviceConsumer;
                       s.dataConsumer = dataConsumer;
                       auto reader = std::make_shared<TickfileReader>(key(), std::move(s));
                       readers_.push_back(reader);
                       return reader;
                   });
}

std::shared_ptr<korvanesp::ITickfileWriter> TickfileServiceProvider::CreateTickfileWriter(
    const std::shared_ptr<korvanesp::ITickfileOutputServiceConsumer>& serviceConsumer, const std::string&,
    const std::string&) {
    return guarded("ITickfileServiceProvider_CreateTickfileWriter",
                   [&]() -> std::shared_ptr<korvanesp::ITickfileWriter> {
                       TickfileWriter::Settings s;
                       s.provider = weak_from_this();
                       s.handle = handle_;
                       s.serviceConsumer = serviceConsumer_;
                       s.outputConsumer = serviceConsumer;
                       auto writer = std::make_shared<TickfileWriter>(key(), std::move(s));
                       // The list's reference keeps the writer alive even when the caller drops
                       // its own, until forgetWriter.
                       writers_.push_back(writer);
                       return writer;
                   });
}

bool TickfileServiceProvider::Supports(int32_t capabilities, const std::string& FormatIdentifier) {
    // An empty identifier stands for whatever format is offered; another one must match exactly.
    if (!FormatIdentifier.empty() && FormatIdentifier != formatId()) return false;
    // One shared bit is enough: 33 (32 + 1) is supported through bit 0, 32 alone is not, and 0
    // never is.
    return (capabilities & FormatCapabilities) != 0;
}

void TickfileServiceProvider::forgetReader(platform::LibraryKey, const TickfileReader* reader) {
    // Looks the reader up by address without dereferencing it; one that is no longer listed is
    // ignored, so a repeated call changes nothing.
    const auto it = std::find_if(readers_.begin(), readers_.end(), [&](const auto& r) { return r.get() == reader; });
    if (it != readers_.end()) readers_.erase(it);
}

void TickfileServiceProvider::forgetWriter(platform::LibraryKey, const TickfileWriter* writer) {
    const auto it = std::find_if(writers_.begin(), writers_.end(), [&](const auto& w) { return w.get() == writer; });
    if (it != writers_.end()) writers_.erase(it);
}

} // namespace vaultine
