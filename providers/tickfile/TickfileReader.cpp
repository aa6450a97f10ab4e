/*
 * Replays one tick file at a time to an input consumer and a data consumer. ReplayTickfile opens
 * the file, settles its family and version from the extension or the first line, reads the header
 * and reports Ready; each FireNextTick then asks the parser for one event until the file ends. The
 * flags replaying_ and closed_ gate this: ticks do nothing until a start has succeeded, and
 * nothing here reopens a closed reader. Faults in the file's header become notifications, while
 * other failures go to fail.
 */
#include "providers/tickfile/TickfileReader.h"

#include "spinterfaces/ReportingErrors.h"
#include "spinterfaces/ServiceProviderBase.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/Log.h"
#include "platform/ScopeGuard.h"
#include "platform/Text.h"
#include "platform/Variant.h"
#include "providers/tickfile/TickText.h"
#include "providers/tickfile/TickfileFormats.h"
#include "providers/tickfile/TickfileServiceProvider.h"
#include "spinterfaces/ContractEnums.h"
#include "spinterfaces/EventCodes.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IContractSpecifier.h"
#include "spinterfaces/IStreamingDataConsumer.h"
#include "spinterfaces/ITickfileInputServiceConsumer.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <vector>

namespace tapereel {

namespace {

constexpr const char* headerSource = "Tapereel.TickfileReader::readHeader";

// A header or contract-details line that the file itself gets wrong: the file is not one that can be
// replayed, which its consumer hears as a notification (and goes on to the next file), not a failure of
// the provider's. The reader's own faults stay plain errors.
class HeaderFault : public platform::Error {
public:
    // Copies the error it wraps and adds the event code under which ReplayTickfile notifies the
    // consumer.
    HeaderFault(int32_t code, const platform::Error& e) : platform::Error(e), code_(code) {}
    int32_t code() const noexcept { return code_; }

private:
    int32_t code_;
};

// Clamps instead of wrapping, for the interfaces that take 32-bit counts: a size of 3000000000 is
// reported as 2147483647, a negative one as 0.
int32_t toLong(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, 0, std::numeric_limits<int32_t>::max()));
}

// Empty fields are kept, so "a,,b" gives three and an empty line gives one empty field. The result
// therefore has at least one element, which lets replay look at fields[0] unchecked. The fields
// are copies, independent of the line view that later reads replace.
std::vector<std::string> splitFields(std::string_view line) {
    std::vector<std::string> fields;
    size_t begin = 0;
    for (;;) {
        const size_t comma = line.find(',', begin);
        fields.emplace_back(
            line.substr(begin, comma == std::string_view::npos ? std::string_view::npos : comma - begin));
        if (comma == std::string_view::npos) return fields;
        begin = comma + 1;
    }
}

} // namespace

TickfileReader::TickfileReader(platform::Passkey<TickfileServiceProvider>, Settings settings)
    : s_(std::move(settings)) {}

TickfileReader::~TickfileReader() = default;

std::shared_ptr<korvanesp::IContract> TickfileReader::Contract() const {
    return contract_;
}

// Null leaves the present contract in place. Otherwise a clone is stored, so later changes to the
// caller's object do not reach the reader.
void TickfileReader::Contract(const std::shared_ptr<korvanesp::IContract>& value) {
    if (value) contract_ = value->Clone();
}

std::shared_ptr<korvanesp::IContractSpecifier> TickfileReader::ContractSpecifier() const {
    return contractSpecifier_;
}

platform::Date TickfileReader::FirstTickFileTime() const {
    return firstTickfileTime_;
}

korvanesp::TickfileSpecifier TickfileReader::InputTickfileSpecifier() const {
    return specifier_;
}

// Zero becomes 1 because progressDue divides by this value. A negative frequency is kept and
// counts by its magnitude.
void TickfileReader::ReplayProgressEventFrequency(int32_t value) {
    progressFrequency_ = value == 0 ? 1 : value;
}

int32_t TickfileReader::ReplayProgressEventFrequency() const {
    return progressFrequency_;
}

int32_t TickfileReader::tickfileSizeBytes() const {
    return toLong(sizeBytes_);
}

bool TickfileReader::Supports(int32_t capabilities, const std::string& FormatIdentifier) {
    return supportsFormat(capabilities, FormatIdentifier);
}

// The self reference keeps the reader alive to the end of the call, even if removeReader lets go
// of the last other one.
void TickfileReader::CloseInputFile() {
    auto self = shared_from_this();
    korvanesp::reportingErrors(
        [&] {
            finish(platform::libraryKey);
            if (auto provider = s_.provider.lock()) provider->removeReader(platform::libraryKey, this);
        },
        [&](int32_t number, const std::string& description) { fail("CloseInputFile", number, description); });
}

void TickfileReader::ReplayTickfile(const korvanesp::TickfileSpecifier& specifier) {
    if (closed_) return;
    auto self = shared_from_this();
    korvanesp::reportingErrors(
        [&] {
            try {
                replay(specifier);
            } catch (const HeaderFault& f) {
                file_.close();
                replaying_ = false;
                notify(f.code(), f.description());
            }
        },
        [&](int32_t number, const std::string& description) { fail("ReplayTickfile", number, description); });
}

void TickfileReader::raiseHeader(int32_t number, const std::string& what, int32_t code) const {
    const char* text = platform::runtimeErrorText(number);
    const platform::Error e(number, headerSource,
                            (*text ? std::string(text) + ": " : std::string()) + what + " (tick file " +
                                specifier_.filename + ", line " + std::to_string(file_.lineNumber()) + ")");
    if (number == platform::vberr::ObjectNotSet) throw e; // ours, not the file's
    throw HeaderFault(code, e);
}

void TickfileReader::replay(const korvanesp::TickfileSpecifier& specifier) {
    specifier_ = specifier;
    parser_ = TickRecordParser{};
    replaying_ = completed_ = false;
    const std::string& filename = specifier_.filename;
    logLine("Opening file " + filename);

    if (!file_.open(filename)) {
        // One code for every file that cannot be opened; the text says which it is.
        notify(korvanesp::TickfileEventFileDoesNotExist,
               file_.missing() ? "Tickfile does not exist: " + filename
                               : "Tickfile cannot be opened for reading: " + filename + " (" + file_.failure() + ")");
        return;
    }
    if (file_.size() == 0) {
        file_.close();
        sizeBytes_ = 0;
        family_ = version_ = 0;
        notify(korvanesp::TickfileEventFileInvalid, "Tickfile format cannot be determined: " + filename);
        return;
    }

    const size_t dot = filename.rfind('.');
    const std::string_view extension =
        dot == std::string::npos ? std::string_view(filename) : std::string_view(filename).substr(dot + 1);
    if (platform::iequals(extension, "EPF")) {
        family_ = FamilyESignal;
        version_ = VersionESignal;
        sizeBytes_ = file_.size();
        notify(korvanesp::TickfileEventConnected, "Connected to tickfile");
        parser_.start(file_, family_, version_, filename);
        replaying_ = true;
        if (auto input = s_.inputConsumer) input->Ready(specifier_, toLong(sizeBytes_));
        return;
    }

    notify(korvanesp::TickfileEventConnected, "Connected to tickfile");
    if (closed_) return; // the controller closed the reader on the notification
    // A header line past the length limit makes the file one that cannot be replayed.
    const auto readHeaderLine = [this](std::string_view& text) {
        try {
            return file_.readLine(text);
        } catch (const platform::Error& e) {
            throw HeaderFault(korvanesp::TickfileEventFileInvalid, e);
        }
    };
    std::string_view line;
    if (!readHeaderLine(line)) line = {};
    int64_t headerBytes = static_cast<int64_t>(line.size() + file_.byteOrderMarkLength()) + 2;
    const std::vector<std::string> fields = splitFields(line);

    if (fields[0] != "tickfile") {
        family_ = FamilyOstinel;
        version_ = VersionOstinelV1;
    } else {
        if (fields.size() < 2) raiseHeader(platform::vberr::SubscriptOutOfRange, "the header has no version field");
        if (fields[1] == "2") {
            family_ = FamilyOstinel;
            version_ = VersionOstinelV2;
        } else if (fields[1] == "3") {
            family_ = FamilyKorvane;
            version_ = VersionKorvaneV3;
        } else if (fields[1] == "4") {
            family_ = FamilyKorvane;
            version_ = VersionKorvaneV4;
        } else {
            file_.close();
            notify(korvanesp::TickfileEventFileInvalid, "Tickfile format/version not determined: " + filename);
            return;
        }
    }

    // The contract specifier: exchange, symbol and expiry, then the start time.
    const bool v1 = version_ == VersionOstinelV1;
    const size_t first = v1 ? 1 : 2;
    const size_t timeField = v1 ? 0 : 5;
    if (fields.size() < first + 3 || fields.size() <= timeField)
        raiseHeader(platform::vberr::SubscriptOutOfRange,
                    "the header has " + std::to_string(fields.size()) + " fields where " +
                        std::to_string(std::max(first + 3, timeField + 1)) + " are needed");
    auto consumer = s_.serviceConsumer;
    if (!consumer) raiseHeader(platform::vberr::ObjectNotSet, "the reader has no service consumer");
    auto spec = consumer->NewContractSpecifier();
    if (!spec) raiseHeader(platform::vberr::ObjectNotSet, "no contract specifier was made");
    spec->Exchange(fields[first]);
    spec->Symbol(fields[first + 1]);
    spec->Expiry(fields[first + 2]);
    spec->SecType(korvanesp::SecTypeFuture);
    platform::Date start = 0;
    if (!readTimestamp(fields[timeField], start))
        raiseHeader(platform::vberr::TypeMismatch, "field " + std::to_string(timeField + 1) + " \"" +
                                                       shownText(fields[timeField]) + "\" is not a timestamp");
    contractSpecifier_ = spec;
    firstTickfileTime_ = start;

    if (v1) {
        // No header: the first line is replayed as data.
        headerBytes = 0;
        file_.rewind();
    } else if (family_ == FamilyKorvane) {
        bool have = readHeaderLine(line);
        if (have) headerBytes += static_cast<int64_t>(line.size()) + 2;
        while (have && line.starts_with("//") && !file_.atEnd()) {
            have = readHeaderLine(line);
            if (have) headerBytes += static_cast<int64_t>(line.size()) + 2;
        }
        if (!have || file_.atEnd()) {
            file_.close();
            notify(korvanesp::TickfileEventFileEmpty, "Empty tickfile: " + filename);
            return;
        }
        constexpr std::string_view detailsTag = "contractdetails=";
        if (version_ == VersionKorvaneV4 && line.starts_with(detailsTag)) {
            const std::string_view xml = line.substr(detailsTag.size());
            if (xml.size() > maxContractXmlLength)
                raiseHeader(platform::errors::CreateFailed,
                            "Contract XML cannot be parsed: it is longer than " + std::to_string(maxContractXmlLength) +
                                " bytes",
                            korvanesp::TickfileEventInvalidContractDetails);
            auto contract = consumer->NewContract();
            if (!contract) raiseHeader(platform::vberr::ObjectNotSet, "no contract was made");
            try {
                contract->FromXML(std::string(xml));
            } catch (const platform::Error& e) {
                // The contract's own description, with the place in the file.
                throw HeaderFault(korvanesp::TickfileEventInvalidContractDetails,
                                  platform::Error(e.number(), platform::chainSource(headerSource, e.source()),
                                                  e.description() + " (tick file " + filename + ", line " +
                                                      std::to_string(file_.lineNumber()) + ")"));
            }
            contract_ = contract;
        }
    }

    sizeBytes_ = std::max<int64_t>(0, file_.size() - headerBytes);
    parser_.start(file_, family_, version_, filename);
    replaying_ = true;
    if (auto input = s_.inputConsumer) input->Ready(specifier_, toLong(sizeBytes_));
}

inline bool TickfileReader::progressDue(int64_t lines) {
    // Whether lines is a multiple of the frequency, with a division only once the count has left the
    // stretch between two multiples (or the frequency has changed), not on every tick.
    if (progressFrequency_ != progressFrequencySeen_ ||
        static_cast<uint64_t>(lines - progressBase_) >= static_cast<uint64_t>(progressStep_)) {
        progressFrequencySeen_ = progressFrequency_;
        progressStep_ = progressFrequency_ < 0 ? -int64_t{progressFrequency_} : int64_t{progressFrequency_};
        progressBase_ = lines - lines % progressStep_;
    }
    return lines == progressBase_;
}

void TickfileReader::FireNextTick() {
    if (closed_ || !replaying_) return;
    auto self = shared_from_this();
    // The consumers stay alive through the call: a close inside it keeps them until the end.
    korvanesp::ITickfileInputServiceConsumer* const input = s_.inputConsumer.get();
    korvanesp::IStreamingDataConsumer* const data = s_.dataConsumer.get();
    ++firing_;
    platform::ScopeGuard released([this] {
        if (--firing_ != 0) return;
        closedInput_.reset();
        closedData_.reset();
    });
    korvanesp::reportingErrors(
        [&] {
            const int64_t lines = parser_.linesParsed();
            if (lines != 0 && progressDue(lines) && input) {
                double percent = 100;
                if (sizeBytes_ > 0)
                    percent = std::min(100.0, static_cast<double>(parser_.bytesRead()) /
                                                  static_cast<double>(sizeBytes_) * 100.0);
                input->ReplayProgress(parser_.currentTime(), toLong(lines), static_cast<float>(percent));
                if (closed_) return;
            }
            if (!data) return;
            if (!parser_.fireNext(*data)) {
                file_.close();
                replaying_ = false;
                completed_ = true;
                parser_.currentTime(0);
                if (input) input->TickfileReplayComplete();
            }
        },
        [&](int32_t number, const std::string& description) { fail("FireNextTick", number, description); });
}

void TickfileReader::notify(int32_t code, const std::string& message) const {
    if (auto input = s_.inputConsumer) input->NotifyEvent(code, message, s_.handle);
}

void TickfileReader::finish(platform::LibraryKey) {
    if (closed_) return; // closed by the provider's Terminate, or inside a report of its own failure
    closed_ = true;
    replaying_ = false;
    file_.close();
    logLine("Closed input tickfile: " + std::to_string(parser_.bytesRead()) + " bytes read");
    if (firing_ != 0) {
        closedInput_ = std::move(s_.inputConsumer);
        closedData_ = std::move(s_.dataConsumer);
    }
    s_.inputConsumer.reset();
    s_.dataConsumer.reset();
}

void TickfileReader::logLine(const std::string& text) {
    if (s_.logLevel < korvanesp::LogLevelLow) return;
    if (auto consumer = s_.serviceConsumer)
        consumer->NotifyListeners(platform::Variant("Tapereel: " + text), 1, shared_from_this());
}

void TickfileReader::fail(const char* member, int32_t number, const std::string& description) {
    korvanesp::failMade(
        s_.serviceConsumer, number, std::string("Tapereel.TickfileReader::ITickfileReader_") + member, description,
        s_.handle, [&] { finish(platform::libraryKey); },
        [&] {
            s_.serviceConsumer.reset();
            if (auto provider = s_.provider.lock()) provider->removeReader(platform::libraryKey, this);
        });
}

} // namespace tapereel
