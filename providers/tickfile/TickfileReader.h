// Replays one tick file into the trading library. Made by the provider; the replay controller calls
// ReplayTickfile, and after Ready one FireNextTick per event it wants: each call hands at most one event to
// the data consumer, at once (pacing is the controller's). The format is found from the file itself; the
// header gives the contract specifier and, in Korvane V4 files, the contract. A header or contract details
// that the file gets wrong make it a file that cannot be replayed: the input consumer is told so (not a
// valid tick file, or invalid contract details, naming the file and line) and goes on to its next file.
// Every other failure, a malformed data line included, is reported to the registry as a fatal provider
// error naming the file and line, after which the reader closes and leaves its provider. User-interface
// thread only.
#pragma once
#include "platform/Passkey.h"
#include "providers/tickfile/LineInputFile.h"
#include "providers/tickfile/TickRecordParser.h"
#include "spinterfaces/EventCodes.h"
#include "spinterfaces/ITickfileReader.h"
#include "spinterfaces/ServiceProviderRoles.h"

#include <cstdint>
#include <memory>
#include <string>

namespace korvanesp {
class ICommonServiceConsumer;
class IStreamingDataConsumer;
class ITickfileInputServiceConsumer;
} // namespace korvanesp

namespace tapereel {

class TickfileServiceProvider;

class TickfileReader : public korvanesp::ITickfileReader, public std::enable_shared_from_this<TickfileReader> {
public:
    std::shared_ptr<korvanesp::IContract> Contract() const override;
    // Stores a clone of a contract that is not null.
    void Contract(const std::shared_ptr<korvanesp::IContract>& value) override;
    std::shared_ptr<korvanesp::IContractSpecifier> ContractSpecifier() const override;
    platform::Date FirstTickFileTime() const override;
    korvanesp::TickfileSpecifier InputTickfileSpecifier() const override;
    // 0 is stored as 1.
    void ReplayProgressEventFrequency(int32_t value) override;
    int32_t ReplayProgressEventFrequency() const override;
    // The bytes after the header (the whole file for the export format); capped at the largest Long.
    int32_t tickfileSizeBytes() const override;
    void CloseInputFile() override;
    void FireNextTick() override;
    void ReplayTickfile(const korvanesp::TickfileSpecifier& specifier) override;
    bool Supports(int32_t capabilities, const std::string& FormatIdentifier) override;

    // library-only
    struct Settings {
        std::weak_ptr<TickfileServiceProvider> provider;
        int32_t handle = korvanesp::NoServiceProviderHandle;
        std::shared_ptr<korvanesp::ICommonServiceConsumer> serviceConsumer;
        std::shared_ptr<korvanesp::ITickfileInputServiceConsumer> inputConsumer;
        std::shared_ptr<korvanesp::IStreamingDataConsumer> dataConsumer;
        korvanesp::LogLevels logLevel = korvanesp::LogLevelNone;
    };
    TickfileReader(platform::Passkey<TickfileServiceProvider>, Settings settings);
    ~TickfileReader() override;
    int32_t family(platform::LibraryKey) const { return family_; }
    int32_t version(platform::LibraryKey) const { return version_; }
    korvanesp::LogLevels logLevel(platform::LibraryKey) const { return s_.logLevel; }
    // The closing step: closes the file and releases the consumers; the reader stays listed.
    void finish(platform::LibraryKey);

    // Contract XML longer than this is refused before it is parsed.
    static constexpr size_t maxContractXmlLength = 1u << 20;

private:
    void replay(const korvanesp::TickfileSpecifier& specifier);
    // Whether a progress report is due at that many lines parsed: a multiple of the frequency.
    bool progressDue(int64_t lines);
    void notify(int32_t code, const std::string& message) const;
    void logLine(const std::string& text);
    void fail(const char* member, int32_t number, const std::string& description);
    // Raises a fault of the file's header (code: the notification its consumer hears), or, for a
    // missing object of the reader's own, a plain error.
    [[noreturn]] void raiseHeader(int32_t number, const std::string& what,
                                  int32_t code = korvanesp::TickfileEventFileInvalid) const;

    Settings s_;
    korvanesp::TickfileSpecifier specifier_;
    LineInputFile file_;
    TickRecordParser parser_;
    std::shared_ptr<korvanesp::IContract> contract_;
    std::shared_ptr<korvanesp::IContractSpecifier> contractSpecifier_;
    platform::Date firstTickfileTime_ = 0;
    int32_t family_ = 0;
    int32_t version_ = 0;
    int64_t sizeBytes_ = 0;
    int32_t progressFrequency_ = 1;
    // The multiple of the frequency's magnitude (progressStep_) at or below the last count asked about,
    // for the frequency last seen (0: none yet).
    int32_t progressFrequencySeen_ = 0;
    int64_t progressStep_ = 1;
    int64_t progressBase_ = 0;
    bool replaying_ = false; // Ready has been sent and the end not yet reached
    bool completed_ = false;
    bool closed_ = false;
    // Inside FireNextTick a close keeps the consumers here until the call ends, so that the call need not
    // hold them itself on every tick.
    int32_t firing_ = 0;
    std::shared_ptr<korvanesp::ITickfileInputServiceConsumer> closedInput_;
    std::shared_ptr<korvanesp::IStreamingDataConsumer> closedData_;
};

} // namespace tapereel
