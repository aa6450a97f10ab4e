/*
 * Turns each tick into one line of text and appends it to a file that is created only when the
 * first writable record arrives. The public write members are thin: they go through record or
 * depth, which check the state, open the file if needed, format the line and pass it to writeLine.
 * A contract must be set before the first tick, since it supplies the folder name, the header and
 * the number of decimals. Exceptions end in fail, which reports them and closes the writer; once
 * closed_ is set, later ticks are ignored.
 */
#include "providers/tickfile/TickfileWriter.h"

#include "spinterfaces/ReportingErrors.h"
#include "spinterfaces/ServiceProviderBase.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Format.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "platform/Variant.h"
#include "providers/tickfile/OutputPaths.h"
#include "providers/tickfile/TickText.h"
#include "providers/tickfile/TickfileFormats.h"
#include "providers/tickfile/TickfileServiceProvider.h"
#include "spinterfaces/EventCodes.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IContractSpecifier.h"
#include "spinterfaces/ITickfileOutputServiceConsumer.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <utility>

namespace tapereel {

namespace {

constexpr const char* openSource = "Tapereel.TickfileWriter::openFile";
// The plain name is tried first, then the suffixes -1 to -9999, which makes 10,000 names for one
// folder and time stamp.
constexpr int maxNameSuffix = 9999;

// A header field or market maker that keeps the line's fields apart.
std::string fieldText(std::string_view text) {
    std::string s(text);
    // One character replaces one, so "A,B" becomes "A_B" and the header keeps its number of
    // fields.
    for (char& c : s)
        if (c == ',' || c == '\r' || c == '\n') c = '_';
    return s;
}

// Contract XML on one line: line ends become character references, which an XML reader turns back into
// the same characters (in attribute values and text alike).
std::string oneLine(std::string_view xml) {
    // White space at the ends is dropped before line ends are converted, because a character
    // reference before or after the root element is not well-formed XML. Inside, a CR LF pair
    // becomes "&#13;&#10;".
    while (!xml.empty() && (xml.front() == '\r' || xml.front() == '\n' || xml.front() == ' ' || xml.front() == '\t'))
        xml.remove_prefix(1);
    while (!xml.empty() && (xml.back() == '\r' || xml.back() == '\n' || xml.back() == ' ' || xml.back() == '\t'))
        xml.remove_suffix(1);
    std::string s;
    s.reserve(xml.size());
    for (char c : xml) {
        if (c == '\r')
            s += "&#13;";
        else if (c == '\n')
            s += "&#10;";
        else
            s += c;
    }
    return s;
}

// The texts that name the contract in the header and in its XML. XML has no way to hold a NUL, and the
// contract's XML would end the text there: the file would read back as another contract.
void requireKeepable(korvanesp::IContractSpecifier& spec) {
    const std::pair<const char*, std::string> texts[] = {
        {"local symbol", spec.LocalSymbol()}, {"symbol", spec.Symbol()},
        {"exchange", spec.Exchange()},        {"expiry", spec.Expiry()},
        {"currency", spec.CurrencyCode()},
    };
    // The first text with a NUL ends the check, and the message names that field. The texts are
    // std::string, so find sees a NUL that a C string function would take for the end.
    for (const auto& [what, text] : texts)
        if (text.find('\0') != std::string::npos)
            throw platform::Error(platform::errors::InvalidArgument, openSource,
                                  std::string("The contract's ") + what +
                                      " holds a NUL character, which a tick file cannot keep");
}

// NaN and the infinities have no text that the reader takes, nor have the last doubles below the largest:
// their 15 digits round above it. The comparison is false for NaN.
bool writablePrice(double price) {
    return std::fabs(price) <= 1.797693134862315e308;
}

// Copies without a terminating NUL and returns the new end, so that calls can be chained. The
// caller must have room for the whole text.
char* put(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

} // namespace

TickfileWriter::TickfileWriter(platform::Passkey<TickfileServiceProvider>, Settings settings)
    : s_(std::move(settings)) {}

TickfileWriter::~TickfileWriter() = default;

void TickfileWriter::Contract(const std::shared_ptr<korvanesp::IContract>& value) {
    // A null value leaves the earlier contract in place. The clone keeps the recording independent
    // of later changes to the caller's object.
    if (value) contract_ = value->Clone();
    // The local copy keeps the consumer alive during the call, even if it closes this writer and
    // finish drops the member.
    if (auto consumer = s_.outputConsumer) consumer->Ready(true);
}

std::shared_ptr<korvanesp::IContract> TickfileWriter::Contract() const {
    return contract_;
}

void TickfileWriter::CloseOutputFile() {
    // removeWriter may drop the last reference to this writer; self keeps it alive until the call
    // is over.
    auto self = shared_from_this();
    korvanesp::reportingErrors(
        [&] {
            // The file is closed before the writer leaves the provider's list. If the provider is
            // already gone, closing is all there is to do.
            finish(platform::libraryKey);
            if (auto provider = s_.provider.lock()) provider->removeWriter(platform::libraryKey, this);
        },
        [&](int32_t number, const std::string& description) { fail("CloseOutputFile", number, description); });
}

// The member name passed by this and the following members ends up in the source text of an error
// or log entry, so it should match the member that was called.
void TickfileWriter::WriteAsk(platform::Date timestamp, double price, int32_t size) {
    record("WriteAsk", RecAsk, timestamp, price, size);
}
void TickfileWriter::writeBid(platform::Date timestamp, double price, int32_t size) {
    record("writeBid", RecBid, timestamp, price, size);
}
void TickfileWriter::writeClose(platform::Date timestamp, double price) {
    record("writeClose", RecClose, timestamp, price, 0);
}
void TickfileWriter::writeHigh(platform::Date timestamp, double price) {
    record("writeHigh", RecHigh, timestamp, price, 0);
}
void TickfileWriter::writeLow(platform::Date timestamp, double price) {
    record("writeLow", RecLow, timestamp, price, 0);
}
void TickfileWriter::writeTrade(platform::Date timestamp, double price, int32_t size) {
    record("writeTrade", RecTrade, timestamp, price, size);
}
// Volume and open interest have no price: the 0 passed on is neither checked nor written.
void TickfileWriter::writeVolume(platform::Date timestamp, int32_t size) {
    record("writeVolume", RecVolume, timestamp, 0, size);
}
void TickfileWriter::WriteOpenInterest(platform::Date timestamp, int32_t size) {
    record("WriteOpenInterest", RecOpenInterest, timestamp, 0, size);
}
void TickfileWriter::writeMarketDepthData(platform::Date timestamp, int32_t position, const std::string& marketMaker,
                                          int32_t operation, int32_t side, double price, int32_t size) {
    depth("writeMarketDepthData", timestamp, false, position, marketMaker, operation, side, price, size);
}
void TickfileWriter::writeMarketDepthReset(platform::Date timestamp) {
    depth("writeMarketDepthReset", timestamp, true, 0, {}, 0, 0, 0, 0);
}

void TickfileWriter::requireContract() {
    if (!contract_)
        throw platform::Error(platform::vberr::ObjectNotSet, "Tapereel.TickfileWriter::record",
                              "No contract has been set for the tick file");
    // -1 means not asked yet. The answer is brought into the range 0 to 15, so -2 becomes 0 and 20
    // becomes 15; as the result is never negative, the contract is asked only once.
    if (decimals_ < 0) {
        const int32_t d = contract_->NumberOfDecimals();
        decimals_ = d < 0 ? 0 : (d > 15 ? 15 : d);
    }
}

void TickfileWriter::record(const char* member, Record kind, platform::Date timestamp, double price, int32_t size) {
    // Without this test a tick after closing would find no open file and create a new one.
    if (closed_) return;
    try {
        // The contract is required before the family is looked at, so a missing one is an error
        // even for a family that writes nothing.
        requireContract();
        if (s_.family != FamilyKorvane && s_.family != FamilyOstinel) return;
        // The price is checked before the file is opened: a first record that is left out creates
        // no file, and the next writable one gives the file its name and header time.
        if (kind != RecVolume && kind != RecOpenInterest && !writablePrice(price)) {
            leaveOut(member, price);
            return;
        }
        if (!file_.isOpen()) {
            auto self = shared_from_this(); // the consumers hear of the new file and may let the writer go
            openFile(timestamp);
        }

        char line[160];
        char* p = line;
        // The length is tested as well because prefixTime_ starts at 0: a first record with
        // timestamp 0 would otherwise match it and be written without its time fields.
        if (s_.family == FamilyKorvane) {
            // Ticks of one moment share a timestamp: its two fields are made once.
            if (timestamp != prefixTime_ || prefixLength_ == 0) {
                char* q = writeDouble(prefix_, timestamp);
                *q++ = ',';
                q = writeStamp14(q, timestamp);
                *q++ = ',';
                prefixLength_ = static_cast<size_t>(q - prefix_);
                prefixTime_ = timestamp;
            }
            std::memcpy(p, prefix_, prefixLength_);
            p += prefixLength_;
            // Indexed by Record, so the letters must stay in the order of that enum. A bid of 3 at
            // 101.25, with two decimals, ends its line in "B,101.25,3"; a volume of 500 ends it in
            // "V,500".
            static constexpr char letters[] = {'B', 'A', 'T', 'H', 'L', 'C', 'V', 'I'};
            *p++ = letters[kind];
            *p++ = ',';
            switch (kind) {
            case RecBid:
            case RecAsk:
            case RecTrade:
                p = writePrice(p, price, decimals_);
                *p++ = ',';
                p = writeLong(p, size);
                break;
            case RecHigh:
            case RecLow:
            case RecClose:
                p = writePrice(p, price, decimals_);
                break;
            case RecVolume:
            case RecOpenInterest:
                p = writeLong(p, size);
                break;
            }
        } else {
            // Also indexed by Record and bound to its order: RecBid gives 1, RecHigh 7 and
            // RecOpenInterest 0.
            static constexpr int32_t codes[] = {1, 3, 5, 7, 8, 9, 10, 0};
            p = writeDouble(p, timestamp);
            *p++ = ',';
            p = put(p, platform::GeneralDate(timestamp));
            *p++ = ',';
            p = writeLong(p, codes[kind]);
            *p++ = ',';
            const bool hasPrice = kind != RecVolume && kind != RecOpenInterest;
            // Every line of this layout has both a price and a size field, and -1 fills the one
            // that does not apply. A high has the code 7, its price and -1; a volume of 500 has
            // 10, -1 and 500.
            const bool hasSize = kind == RecBid || kind == RecAsk || kind == RecTrade || !hasPrice;
            p = hasPrice ? writeDouble(p, price) : put(p, "-1");
            *p++ = ',';
            p = hasSize ? writeLong(p, size) : put(p, "-1");
        }
        writeLine(line, static_cast<size_t>(p - line));
    } catch (const platform::Error& e) {
        fail(member, e.number(), e.description());
    } catch (const std::exception& e) {
        fail(member, platform::errors::Unexpected, e.what());
    }
}

void TickfileWriter::depth(const char* member, platform::Date timestamp, bool reset, int32_t position,
                           const std::string& marketMaker, int32_t operation, int32_t side, double price,
                           int32_t size) {
    if (closed_) return;
    try {
        // Only the Korvane layout carries depth.
        if (s_.family != FamilyKorvane) return;
        requireContract();
        // A reset carries no price, so there is nothing to check.
        if (!reset && !writablePrice(price)) {
            leaveOut(member, price);
            return;
        }
        if (!file_.isOpen()) {
            // Opening the file calls the consumers, which may release their references to this
            // writer.
            auto self = shared_from_this();
            openFile(timestamp);
        }

        std::string& line = depthLine_;
        line.clear();
        char buf[maxNumberText];
        // The write functions return the end of their text, so this appends the range from buf to
        // that end. The text is complete before append runs, and buf is free again for the next
        // field.
        line.append(buf, writeDouble(buf, timestamp));
        line += ',';
        line.append(buf, writeStamp14(buf, timestamp));
        if (reset) {
            line += ",R";
        } else {
            line += ",D,";
            line.append(buf, writeLong(buf, position));
            line += ',';
            for (char c : marketMaker)
                line += (c == ',' || c == '\r' || c == '\n') ? '_' : c;
            line += ',';
            line.append(buf, writeLong(buf, operation));
            line += ',';
            line.append(buf, writeLong(buf, side));
            line += ',';
            // The contract's own precision: a fixed two places would cut finer prices.
            line.append(buf, writePrice(buf, price, decimals_));
            line += ',';
            line.append(buf, writeLong(buf, size));
        }
        writeLine(line.data(), line.size());
    } catch (const platform::Error& e) {
        fail(member, e.number(), e.description());
    } catch (const std::exception& e) {
        fail(member, platform::errors::Unexpected, e.what());
    }
}

void TickfileWriter::openFile(platform::Date timestamp) {
    if (s_.outputFolder.empty())
        throw platform::Error(platform::errors::InvalidState, openSource,
                              "No output folder is configured for tick files");
    const auto spec = contract_->Specifier();
    if (!spec) throw platform::Error(platform::vberr::ObjectNotSet, openSource, "The contract has no specifier");
    // Everything that can refuse the contract is asked before a folder is made.
    requireKeepable(*spec);
    // The family decides the folder, extension and header. The Korvane folder comes from the local
    // symbol alone, so "esz4" gives ESZ4; the other joins symbol and expiry, so "es" and "202412"
    // give ES202412.
    const bool korvane = s_.family == FamilyKorvane;
    const std::string sub = safeFolderName(
        korvane ? platform::UCase(spec->LocalSymbol()) : platform::UCase(spec->Symbol()) + spec->Expiry(), openSource);

    const std::string folder = withTrailingSeparator(s_.outputFolder);
    (void)createFolder(folder); // a failure shows when the file's own folder is made
    const std::string fileFolder = folder + sub + "/";
    if (int err = createFolder(fileFolder); err != 0) raiseFileError(err, fileFolder, openSource);
    checkInside(fileFolder, folder, openSource);

    const std::string base = sub + "-" + fileStamp(timestamp);
    const char* extension = korvane ? ".tck" : ".csv";
    // Only a name that already exists leads to another try, so an earlier recording is never
    // overwritten. Any other error is raised at once, as is a name still taken at the last suffix.
    for (int n = 0;; ++n) {
        std::string name = base;
        if (n > 0) {
            name += '-';
            name += std::to_string(n);
        }
        name += extension;
        const int err = file_.create(fileFolder + name);
        if (err == 0) {
            // Set only once the file exists: an empty path_ tells leaveOut that there is no file
            // to name yet.
            path_ = fileFolder + name;
            break;
        }
        if (err != EEXIST || n == maxNameSuffix) raiseFileError(err, fileFolder + name, openSource);
    }

    // The consumer hears of the file before its header is written, so it must not expect any
    // content at this point. The local copy keeps it alive between the two calls.
    if (auto consumer = s_.outputConsumer) {
        consumer->NotifyEvent(korvanesp::TickfileEventConnected, "Connected to tickfile " + path_, s_.handle);
        consumer->OutputTickfileCreated(path_);
    }
    logLine("Created output tickfile " + path_);

    char buf[maxNumberText];
    // The header's second field is the format's version, followed by exchange, symbol, expiry and
    // the start time, once as a number and once as text. Only the Korvane header puts exchange and
    // symbol in upper case.
    std::string header = korvane ? "tickfile,4," : "tickfile,2,";
    header += fieldText(korvane ? platform::UCase(spec->Exchange()) : spec->Exchange());
    header += ',';
    header += fieldText(korvane ? platform::UCase(spec->Symbol()) : spec->Symbol());
    header += ',';
    header += fieldText(spec->Expiry());
    header += ',';
    header.append(buf, writeDouble(buf, timestamp));
    header += ',';
    header += platform::GeneralDate(timestamp);
    writeLine(header.data(), header.size());
    // The contract goes on the second line, ahead of any tick. The other layout has no such line,
    // so its first tick follows the header directly.
    if (korvane) {
        const std::string details = "contractdetails=" + oneLine(contract_->ToXML());
        writeLine(details.data(), details.size());
    }
}

void TickfileWriter::writeLine(const char* text, size_t length) {
    file_.writeLine(std::string_view(text, length));
    charactersWritten_ += static_cast<int64_t>(length);
}

void TickfileWriter::finish(platform::LibraryKey) {
    if (closed_) return; // closed by the provider's Terminate, or inside a report of its own failure
    // Set before the file is closed and the closing is logged, so that a listener that calls back
    // into the writer finds it closed and does not run these steps again.
    closed_ = true;
    if (file_.isOpen()) {
        file_.close();
        logLine("Closed tickfile: " + std::to_string(charactersWritten_) + " bytes written");
    }
    // The service consumer is kept here, because a failure may still have to be reported through
    // it; fail releases it.
    s_.outputConsumer.reset();
}

void TickfileWriter::leaveOut(const char* member, double price) {
    // No text of such a value is one the reader takes: written, it would end every replay of the file
    // here. The record is left out, and said so whatever the provider's log level.
    platform::log(platform::LogLevel::Warning, std::string("Tapereel.TickfileWriter::ITickfileWriter_") + member,
                  "A price of " + platform::CStr(price) + " is no price: the record is not written" +
                      (path_.empty() ? std::string() : " to " + path_));
}

void TickfileWriter::logLine(const std::string& text) {
    // Below LogLevelLow nothing is sent. The consumer is tested because a writer that has failed
    // no longer has one.
    if (s_.logLevel < korvanesp::LogLevelLow) return;
    if (auto consumer = s_.serviceConsumer)
        consumer->NotifyListeners(platform::Variant("Tapereel: " + text), 1, shared_from_this());
}

void TickfileWriter::fail(const char* member, int32_t number, const std::string& description) {
    auto self = shared_from_this(); // the report may end the provider, and with it its last reference
    // The first step closes the file and does nothing if the writer is already closed. The second
    // lets go of the service consumer and takes the writer off its provider's list, if the
    // provider still exists.
    korvanesp::failMade(
        s_.serviceConsumer, number, std::string("Tapereel.TickfileWriter::ITickfileWriter_") + member, description,
        s_.handle, [&] { finish(platform::libraryKey); },
        [&] {
            s_.serviceConsumer.reset();
            if (auto provider = s_.provider.lock()) provider->removeWriter(platform::libraryKey, this);
        });
}

} // namespace tapereel
