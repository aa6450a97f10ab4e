// The compact per-minute tick encoding of the information base: one row per minute holding the minute's
// start, a base price and a blob of variable-length records (type byte, optional millisecond offset,
// body), prices as whole ticks above or below the base. TickRowEncoder builds the rows a writer stores;
// TickRowDecoder reads one stored row back. Both work on buffers their owner keeps, so the steady path
// allocates nothing; both check every byte they read or write and raise platform::Error on what they
// cannot represent. Plain values, any thread.
#pragma once
#include "platform/Date.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vaultine {

enum TickRecordTypes : uint8_t {
    TickRecordBid = 0,
    TickRecordAsk = 1,
    TickRecordClose = 2,
    TickRecordHigh = 3,
    TickRecordLow = 4,
    TickRecordMarketDepth = 5,
    TickRecordMarketDepthReset = 6,
    TickRecordTrade = 7,
    TickRecordVolume = 8,
    TickRecordOpenInterest = 9,
};

inline constexpr double OneMinute = 1.0 / 1440.0;
inline constexpr double OneMicrosecond = 1.1574074074074074e-11;
inline constexpr double MillisecondsPerDay = 86400000.0;
// A row's buffer grows by this much, so a busy minute reallocates rarely.
inline constexpr size_t RowGrowthBytes = 8192;

// The start of the minute a time belongs to; a time less than a microsecond before a boundary belongs
// to the minute that starts there.
platform::Date minuteFloor(platform::Date t);
// The first boundary at or after a time, a time less than a microsecond past a boundary giving that
// boundary.
platform::Date minuteCeiling(platform::Date t);

// True for the record types that carry a price (and are dropped when the price is exactly 0).
constexpr bool carriesPrice(TickRecordTypes type) {
    return type <= TickRecordMarketDepth || type == TickRecordTrade;
}

// One tick to encode. The market maker is UTF-8 text; it is stored as UTF-16.
struct TickRecord {
    TickRecordTypes type = TickRecordBid;
    platform::Date time{};
    double price = 0;
    int32_t size = 0;
    int32_t position = 0;
    int32_t operation = 0;
    int32_t side = 0;
    std::string_view marketMaker;
};

class TickRowEncoder {
public:
    explicit TickRowEncoder(double tickSize = 0);

    void tickSize(double value) { tickSize_ = value; }
    double tickSize() const { return tickSize_; }

    // Writes one tick: a priced record at price 0 is dropped without starting a period; a record of
    // another minute first hands the current row (when it holds bytes) to finishRow(periodStart,
    // basePrice, bytes) and starts a period for the new minute. A record that cannot be encoded raises
    // and leaves the row as it was (the minute roll before it stands). Returns whether a record was added.
    template <class FinishRow> bool write(const TickRecord& record, FinishRow&& finishRow) {
        if (carriesPrice(record.type) && record.price == 0) return false;
        if (startsNewPeriod(record.time)) {
            if (!bytes_.empty()) finishRow(periodStart_, basePrice_, static_cast<const std::vector<uint8_t>&>(bytes_));
            startPeriod(record.time);
        }
        append(record);
        return true;
    }

    // True when the time's minute is not the current period's (always before the first period).
    bool startsNewPeriod(platform::Date time) const;
    // Starts an empty period for the minute of `time`, its start counting as the previous record's time.
    void startPeriod(platform::Date time);
    // Encodes the record whole into scratch space and appends it to the current period.
    void append(const TickRecord& record);

    platform::Date periodStart() const { return periodStart_; }
    double basePrice() const { return basePrice_; }
    // Exactly the bytes of the current row.
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    bool started() const { return started_; }

private:
    double tickSize_;
    bool started_ = false;
    platform::Date periodStart_{};
    double basePrice_ = 0;
    platform::Date previousTime_{};
    std::vector<uint8_t> bytes_;
};

// One decoded tick. The market maker keeps its capacity from row to row.
struct DecodedTick {
    TickRecordTypes type = TickRecordBid;
    platform::Date time{};
    double price = 0;
    int32_t size = 0;
    int32_t position = 0;
    int32_t operation = 0;
    int32_t side = 0;
    std::string marketMaker;
};

// Reads the records of one row. The bytes are the caller's and must outlive the decoder's use of them.
// A read past the end raises platform::Error with a text naming the row's minute and the byte offset of
// the record; the records before it have been read whole.
class TickRowDecoder {
public:
    TickRowDecoder() = default;
    TickRowDecoder(platform::Date periodStart, double basePrice, double tickSize, const uint8_t* data, size_t size);

    // Reads the next record's type byte and time, passing over unused types; False at the end of the row.
    bool readHeader();
    TickRecordTypes type() const { return type_; }
    platform::Date time() const { return time_; }
    // The body of the record whose header was read last.
    void readBody(DecodedTick& tick);
    void skipBody();
    // Header and body together.
    bool next(DecodedTick& tick);

    void tickSize(double value) { tickSize_ = value; }
    bool atEnd() const { return pos_ >= size_; }
    size_t position() const { return pos_; }

private:
    [[noreturn]] void cut(const char* what) const;
    uint8_t byte();
    double price();
    int32_t sizeField();
    void marketMaker(std::string* out);

    platform::Date periodStart_{};
    double basePrice_ = 0;
    double tickSize_ = 0;
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
    size_t recordStart_ = 0;
    uint8_t typeByte_ = 0;
    TickRecordTypes type_ = TickRecordBid;
    platform::Date time_{};
};

} // namespace vaultine
