/*
 * Offers the information base as a source and target of tick files in a single format, and makes
 * the readers and writers for it. New objects get the base class's linked settings plus the
 * consumers passed in; a reader does no work until it is asked to replay. The description of the
 * format and the library details are free functions, and the bar provider uses the latter too. The
 * library's name and folder are looked up at run time from the loaded file.
 */
#include "providers/infobase/InfobaseTickfileServiceProvider.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "providers/infobase/InfobaseTickfileReader.h"
#include "providers/infobase/InfobaseTickfileWriter.h"
#include "providers/infobase/InstrumentLookup.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/ServiceProviderBaseMembers.h"
#include "spinterfaces/ServiceProviderRoles.h"
#include "tradingkit/Version.h"

#include <algorithm>
#include <dlfcn.h>
#include <exception>
#include <filesystem>

namespace vaultine {

namespace {

// The reader answers its own Supports from a separate constant of the same value, so the two need
// to be changed together.
constexpr int32_t FormatCapabilities = 95;

// dladdr finds the loaded file that contains the given function, which is this library when it is
// built as a shared object and not the host program. If the lookup fails the path is empty, and so
// are the name and folder derived from it.
std::filesystem::path ownFile() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&createTickfileServiceProvider), &info) != 0 && info.dli_fname)
        return std::filesystem::path(info.dli_fname);
    return {};
}

} // namespace

korvanesp::TickfileFormatSpecifier databaseFormat() {
    korvanesp::TickfileFormatSpecifier f;
    f.FormatType = korvanesp::StreamBased;
    f.capabilities = FormatCapabilities;
    // The same identifier is used by the reader to fetch rows and by Supports to recognise the
    // format.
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
    // A file /usr/lib/libdemo.so would give the name "libdemo" here and the installation path
    // "/usr/lib" below.
    d.executableName = file.stem().string();
    d.fileDescription = description;
    d.majorVersion = tradingkit::versionMajor;
    d.minorVersion = tradingkit::versionMinor;
    d.revisionVersion = tradingkit::versionPatch;
    d.installationPath = file.parent_path().string();
    d.productName = "Vaultine";
    return d;
}

TickfileServiceProvider::TickfileServiceProvider(platform::Passkey<TickfileServiceProvider>)
    : ServiceProviderBase("Korvane SQLDB Tickfile Service Provider", korvanesp::SPRoleTickfile,
                          platform::errorSource("Vaultine", "TickfileServiceProvider", "")) {}

std::shared_ptr<TickfileServiceProvider> createTickfileServiceProvider() {
    // The constructor is public so that make_shared can call it, but it demands a passkey; this
    // function gets one from the private key() as a friend of the class.
    return std::make_shared<TickfileServiceProvider>(TickfileServiceProvider::key());
}

korvanesp::ServiceProviderDetails TickfileServiceProvider::Details() const {
    return libraryDetails("Information-base tick-file service provider");
}

void TickfileServiceProvider::LogLevel(korvanesp::LogLevels) {}

std::vector<korvanesp::TickfileFormatSpecifier> TickfileServiceProvider::SupportedFormats() const {
    return {databaseFormat()};
}

std::shared_ptr<korvanesp::ITickfileReader> TickfileServiceProvider::CreateTickfileReader(
    const std::shared_ptr<korvanesp::IStreamingDataConsumer>& dataConsumer,
    const std::shared_ptr<korvanesp::ITickfileInputServiceConsumer>& serviceConsumer, const std::string&) {
    // The string argument is not looked at, so a request for another format is not refused here;
    // callers can ask Supports first.
    return createReader("ITickfileServiceProvider_CreateTickfileReader", [&] {
        auto s = linkedSettings<TickfileReader::Settings>();
        s.inputConsumer = serviceConsumer;
        s.dataConsumer = dataConsumer;
        return std::make_shared<TickfileReader>(key(), std::move(s));
    });
}

std::shared_ptr<korvanesp::ITickfileWriter> TickfileServiceProvider::CreateTickfileWriter(
    const std::shared_ptr<korvanesp::ITickfileOutputServiceConsumer>& serviceConsumer, const std::string&,
    const std::string&) {
    // Both string arguments are ignored. Unlike the bar writer, this one gets no set-up call
    // before it is returned.
    return createWriter("ITickfileServiceProvider_CreateTickfileWriter", [&] {
        auto s = linkedSettings<TickfileWriter::Settings>();
        s.outputConsumer = serviceConsumer;
        return std::make_shared<TickfileWriter>(key(), std::move(s));
    });
}

bool TickfileServiceProvider::Supports(int32_t capabilities, const std::string& FormatIdentifier) {
    // An empty identifier means no particular format and passes on to the capability test; any
    // other identifier than this format's gives false whatever the capabilities.
    if (!FormatIdentifier.empty() && FormatIdentifier != formatId()) return false;
    return (capabilities & FormatCapabilities) != 0;
}

} // namespace vaultine
