/*
 * Makes the readers and writers of tick files and describes the provider to the trading library.
 * The two factory members pass a lambda to the base class's createReader or createWriter; the
 * lambda fills a Settings struct and constructs the object with the provider's passkey. Settings
 * are a snapshot: log level and output folder are copied in when the object is made, so later
 * changes reach only objects made afterwards. Questions about formats go straight to the shared
 * format functions.
 */
#include "providers/tickfile/TickfileServiceProvider.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/Log.h"
#include "providers/tickfile/OutputPaths.h"
#include "providers/tickfile/TickfileFormats.h"
#include "providers/tickfile/TickfileReader.h"
#include "providers/tickfile/TickfileWriter.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/ServiceProviderBaseMembers.h"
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
    // dladdr takes an address and names the module that holds it, so a function defined in this
    // file finds the right one. It returns 0 on failure, and the name is tested too, as a path
    // cannot be built from null; either way the result is an empty path.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&createTickfileServiceProvider), &info) != 0 && info.dli_fname)
        return std::filesystem::path(info.dli_fname);
    return {};
}

} // namespace

TickfileServiceProvider::TickfileServiceProvider(platform::Passkey<TickfileServiceProvider>)
    : ServiceProviderBase(productName, korvanesp::SPRoleTickfile,
                          platform::errorSource("Tapereel", "TickfileServiceProvider", "")),
      defaultOutputFolder_(defaultOutputFolder()) {}

std::shared_ptr<TickfileServiceProvider> createTickfileServiceProvider() {
    // make_shared needs a public constructor, so the passkey is what restricts it: key() is
    // private, and this function reaches it as a friend.
    return std::make_shared<TickfileServiceProvider>(TickfileServiceProvider::key());
}

korvanesp::ServiceProviderDetails TickfileServiceProvider::Details() const {
    korvanesp::ServiceProviderDetails d;
    const auto file = ownFile();
    d.comments = "Reads and writes tick files";
    d.companyName = "tradingkit";
    // The stem drops folder and extension: /opt/app/libticks.so gives libticks here and /opt/app
    // as the installation path. If the module was not found, both are empty.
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

std::vector<korvanesp::TickfileFormatSpecifier> TickfileServiceProvider::SupportedFormats() const {
    return supportedFormats();
}

std::shared_ptr<korvanesp::ITickfileReader> TickfileServiceProvider::CreateTickfileReader(
    const std::shared_ptr<korvanesp::IStreamingDataConsumer>& dataConsumer,
    const std::shared_ptr<korvanesp::ITickfileInputServiceConsumer>& serviceConsumer, const std::string&) {
    return createReader("ITickfileServiceProvider_CreateTickfileReader", [&] {
        // Only the two consumers and the log level are set here; the provider link, handle and
        // service consumer are left to linkedSettings.
        auto s = linkedSettings<TickfileReader::Settings>();
        s.inputConsumer = serviceConsumer;
        s.dataConsumer = dataConsumer;
        s.logLevel = logLevel_;
        return std::make_shared<TickfileReader>(key(), std::move(s));
    });
}

std::shared_ptr<korvanesp::ITickfileWriter> TickfileServiceProvider::CreateTickfileWriter(
    const std::shared_ptr<korvanesp::ITickfileOutputServiceConsumer>& serviceConsumer,
    const std::string& FormatIdentifier, const std::string& location) {
    return createWriter("ITickfileServiceProvider_CreateTickfileWriter", [&] {
        FormatNumbers n = formatNumbers(FormatIdentifier);
        // Family and version are replaced together, so an unknown identifier cannot leave a
        // version that belongs to another family.
        if (n.family == FamilyUnknown) n = {FamilyKorvane, VersionKorvaneV4};
        TickfileWriter::Settings s;
        // The field is a weak_ptr, so the writer does not keep its provider alive.
        s.provider = shared_from_this();
        s.handle = handle_;
        s.family = n.family;
        s.version = n.version;
        s.outputFolder = location.empty() ? defaultOutputFolder_ : withTrailingSeparator(location);
        // This gives the default folder its separator as well. An empty folder stays empty, which
        // the writer's openFile refuses when the first record arrives.
        if (!s.outputFolder.empty()) s.outputFolder = withTrailingSeparator(s.outputFolder);
        s.serviceConsumer = consumer_;
        s.outputConsumer = serviceConsumer;
        s.logLevel = logLevel_;
        return std::make_shared<TickfileWriter>(key(), std::move(s));
    });
}

bool TickfileServiceProvider::Supports(int32_t capabilities, const std::string& FormatIdentifier) {
    return supportsFormat(capabilities, FormatIdentifier);
}

} // namespace tapereel
