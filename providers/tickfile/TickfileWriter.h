// Records the tick stream of one ticker into one new text tick file: Korvane V4 lines for the Korvane
// family, Ostinel V2 lines for the Ostinel family, nothing for any other. Made by the provider; the file
// is created, exclusively, when the first record arrives, named after that record's time, in a folder
// named after the contract under the output folder. Every failure is reported to the registry as a fatal
// provider error, after which the writer closes and leaves its provider; a record whose price has no text
// the reader takes (NaN, infinite) is left out with an entry in the log. User-interface thread only.
#pragma once
#include "platform/Passkey.h"
#include "providers/tickfile/LineOutputFile.h"
#include "spinterfaces/ITickfileWriter.h"
#include "spinterfaces/ServiceProviderRoles.h"

#include <cstdint>
#include <memory>
#include <string>

namespace korvanesp {
class ICommonServiceConsumer;
class ITickfileOutputServiceConsumer;
} // namespace korvanesp

namespace tapereel {

class TickfileServiceProvider;

class TickfileWriter : public korvanesp::ITickfileWriter, public std::enable_shared_from_this<TickfileWriter> {
public:
    // Stores a clone of a contract that is not null; in every case tells the output consumer Ready.
    void Contract(const std::shared_ptr<korvanesp::IContract>& value) override;
    std::shared_ptr<korvanesp::IContract> Contract() const override;
    void CloseOutputFile() override;
    void WriteAsk(platform::Date timestamp, double price, int32_t size) override;
    void writeBid(platform::Date timestamp, double price, int32_t size) override;
    void writeClose(platform::Date timestamp, double price) override;
    void writeHigh(platform::Date timestamp, double price) override;
    void writeLow(platform::Date timestamp, double price) override;
    // The market maker's commas and line ends become "_": they would split the line.
    void writeMarketDepthData(platform::Date timestamp, int32_t position, const std::string& marketMaker,
                              int32_t operation, int32_t side, double price, int32_t size) override;
    void writeMarketDepthReset(platform::Date timestamp) override;
    void writeTrade(platform::Date timestamp, double price, int32_t size) override;
    void writeVolume(platform::Date timestamp, int32_t size) override;
    void WriteOpenInterest(platform::Date timestamp, int32_t size) override;

    // library-only
    struct Settings {
        std::weak_ptr<TickfileServiceProvider> provider;
        int32_t handle = korvanesp::NoServiceProviderHandle;
        int32_t family = 0;
        int32_t version = 0;
        std::string outputFolder; // the location, or the provider's default folder
        std::shared_ptr<korvanesp::ICommonServiceConsumer> serviceConsumer;
        std::shared_ptr<korvanesp::ITickfileOutputServiceConsumer> outputConsumer;
        korvanesp::LogLevels logLevel = korvanesp::LogLevelNone;
    };
    TickfileWriter(platform::Passkey<TickfileServiceProvider>, Settings settings);
    ~TickfileWriter() override;
    const std::string& outputFolder(platform::LibraryKey) const { return s_.outputFolder; }
    int32_t family(platform::LibraryKey) const { return s_.family; }
    int32_t version(platform::LibraryKey) const { return s_.version; }
    // The closing step: closes the file and releases the output consumer; the writer stays listed.
    void finish(platform::LibraryKey);

private:
    enum Record : int32_t { RecBid, RecAsk, RecTrade, RecHigh, RecLow, RecClose, RecVolume, RecOpenInterest };

    void record(const char* member, Record kind, platform::Date timestamp, double price, int32_t size);
    void depth(const char* member, platform::Date timestamp, bool reset, int32_t position,
               const std::string& marketMaker, int32_t operation, int32_t side, double price, int32_t size);
    void requireContract();
    void openFile(platform::Date timestamp);
    void writeLine(const char* text, size_t length);
    void leaveOut(const char* member, double price);
    void logLine(const std::string& text);
    void fail(const char* member, int32_t number, const std::string& description);

    Settings s_;
    std::shared_ptr<korvanesp::IContract> contract_;
    LineOutputFile file_;
    std::string path_;
    int64_t charactersWritten_ = 0;
    int32_t decimals_ = -1; // the contract's, once the first record has asked for them
    char prefix_[64] = {};  // "timestamp,yyyymmddhhnnss," of the last Korvane record
    size_t prefixLength_ = 0;
    platform::Date prefixTime_ = 0;
    std::string depthLine_; // reused: depth lines carry a market maker of any length
    bool closed_ = false;
};

} // namespace tapereel
