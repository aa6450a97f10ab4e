// Turns the data lines of one tick file into calls on a data consumer, one event per call of fireNext.
// Parsed lines wait in a ring of sixteen entries so that delivery can look ahead: bids and asks that
// arrive without a size wait for it (Ostinel formats), quote lines of the export format report only what
// changed, trades that older recorders reported twice or in pieces are repaired (Ostinel formats), and a
// volume is made up after a trade that no recorded volume follows (every format). Owned by a
// TickfileReader, which owns the file it reads from. A malformed line is not raised while entries read
// before it still wait: they are delivered first, then the failure comes. User-interface thread only.
#pragma once
#include "platform/Date.h"
#include "platform/Error.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvanesp {
class IStreamingDataConsumer;
}

namespace tapereel {

class LineInputFile;

// A field as an error description quotes it: printable ASCII as it is, every other byte (control
// characters, NUL, anything beyond ASCII) and the backslash and quote escaped as \xhh, \\ and \", so
// that a hostile file cannot put terminal control sequences into a message. Past 80 bytes the text is
// cut short, marked by "...".
std::string shownText(std::string_view text);

class TickRecordParser {
public:
    static constexpr int ringSize = 16;

    // One parsed line (a quote line of the export format may fill two).
    struct Entry {
        bool consumed = false;
        platform::Date timestamp = 0;
        int32_t type = -1; // tick type code: 1 bid, 2 bid size, 3 ask, 4 ask size, 5 trade, ... 14
        double price = 0;
        int32_t size = 0;
        int32_t position = 0;
        std::string marketMaker;
        int32_t operation = 0;
        int32_t side = 0;
        int64_t line = 0; // the line of the file it was parsed from
        void reset();
    };

    // Reads data lines of the given family and version from `file`, which stays the caller's; the file
    // name only names the file in error descriptions.
    void start(LineInputFile& file, int32_t family, int32_t version, std::string filename);
    // Hands the next event to the consumer: the made-up volume when one is due, else the next entry
    // that produces an event. False when the file has ended and nothing was delivered. Raises a
    // malformed line's failure once nothing read before it waits any more.
    bool fireNext(korvanesp::IStreamingDataConsumer& consumer);

    int64_t linesParsed() const { return linesParsed_; }
    int64_t bytesRead() const { return bytesRead_; }
    platform::Date currentTime() const { return currentTime_; }
    void currentTime(platform::Date value) { currentTime_ = value; }

private:
    static int following(int index) { return (index + 1) & (ringSize - 1); }

    int parseLine();
    // The usual bid, ask, trade or volume line of the Korvane family into entry, as fill reads it; false
    // (entry untouched) for any line it does not read, which fill then reads.
    bool fillUsual(Entry& entry, std::string_view line) const;
    void fill(Entry& entry, std::string_view line);
    void fillESignal(std::string_view line);
    int takeNext();
    int lookAhead(int from);
    bool deliver(int index, korvanesp::IStreamingDataConsumer& consumer);
    void advanceCurrent();
    bool within(const Entry& earlier, const Entry& later) const;
    bool heldForSize(int index, int32_t sizeType);
    bool isDuplicate(int index, double referencePrice, int32_t referenceSize);
    void mergeTrade(int index);
    void dropRepeat(int index, double previousPrice);
    void volumeAfterTrade(int index);
    [[noreturn]] void raiseAtLine(int32_t number, const std::string& what) const;
    [[noreturn]] void raiseAtLine(int32_t number, const std::string& what, int64_t line) const;
    int32_t addSizes(const Entry& trade, const Entry& part) const;

    // Fields of the line being parsed, from 1.
    static constexpr int maxFields = 10;
    // Read for every field of every line: the check inline, the error apart.
    std::string_view field(int n) const {
        if (n > fieldCount_) missingField(n);
        return fields_[static_cast<size_t>(n - 1)];
    }
    [[noreturn, gnu::cold]] void missingField(int n) const;
    double priceField(int n) const;
    int32_t longField(int n) const;
    platform::Date timestampField(int n) const;

    LineInputFile* file_ = nullptr;
    std::string filename_;
    int32_t family_ = 0;
    int32_t version_ = 0;
    std::array<Entry, ringSize> ring_{};
    int current_ = -1;
    int write_ = 0;
    bool ended_ = false;
    std::optional<platform::Error> failure_;
    std::array<std::string_view, maxFields> fields_{};
    int fieldCount_ = 0;
    int64_t lineNumber_ = 0;

    int64_t linesParsed_ = 0;
    int64_t bytesRead_ = 0;
    platform::Date currentTime_ = 0;

    double lastBidPrice_ = 0;
    double lastAskPrice_ = 0;
    int32_t lastBidSize_ = 0;
    int32_t lastAskSize_ = 0;
    double lastTradePrice_ = 0;
    int32_t lastTradeSize_ = 0;
    double runningVolume_ = 0;
    bool pendingVolume_ = false;
    int64_t pendingVolumeLine_ = 0; // the line of the trade after which the volume is due
    double quoteBid_ = 0;
    int32_t quoteBidSize_ = 0;
    double quoteAsk_ = 0;
    int32_t quoteAskSize_ = 0;
};

} // namespace tapereel
