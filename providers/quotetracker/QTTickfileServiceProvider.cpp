/*
 * Presents the quote program to the trading library as a source of recorded ticks. Construction
 * hands the shared base the product name with "(TF)" added, the tick-file role and the prefix for
 * error sources. Format questions are answered by global helper functions, and readers are built
 * by the base's createReaderFor, so little state or logic is held here.
 */
#include "providers/quotetracker/QTTickfileServiceProvider.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "providers/quotetracker/Globals.h"
#include "providers/quotetracker/QTTickfileReader.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/ServiceProviderBaseMembers.h"

#include <algorithm>
#include <exception>

namespace tickferry {

namespace {
constexpr const char* sourcePrefix = "Tickferry.QTTickfileServiceProvider::";
}

QTTickfileServiceProvider::QTTickfileServiceProvider(platform::Passkey<QTTickfileServiceProvider>)
    : QTServiceProvider(std::string(productName) + "(TF)", korvanesp::SPRoleTickfile, sourcePrefix) {}

QTTickfileServiceProvider::~QTTickfileServiceProvider() = default;

std::shared_ptr<QTTickfileServiceProvider> createQTTickfileServiceProvider() {
    return std::make_shared<QTTickfileServiceProvider>(QTTickfileServiceProvider::key());
}

// Creates a real-time provider on each call just to ask it for its details, so both roles describe
// themselves alike and a change is made in one place.
korvanesp::ServiceProviderDetails QTTickfileServiceProvider::Details() const {
    return createQTRealtimeDataServiceProvider()->Details();
}

// The id comes from a helper while Supports asks another one; the two have to agree, or a format
// listed here would be turned down there.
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
    // The format identifier is ignored: with a single format on offer, it could select nothing.
    return createReaderFor("ITickfileServiceProvider_CreateTickfileReader", key(), dataConsumer, serviceConsumer);
}

std::shared_ptr<korvanesp::ITickfileWriter>
QTTickfileServiceProvider::CreateTickfileWriter(const std::shared_ptr<korvanesp::ITickfileOutputServiceConsumer>&,
                                                const std::string&, const std::string&) {
    // Null is the whole answer for writing, so a caller has to test the result before use.
    return nullptr;
}

bool QTTickfileServiceProvider::Supports(int32_t capabilities, const std::string& FormatIdentifier) {
    return gSupportsTickfileFormat(capabilities, FormatIdentifier);
}

} // namespace tickferry
