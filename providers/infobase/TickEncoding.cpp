/*
 * Packs ticks into compact rows, one row per minute, and reads them back. The encoder builds a
 * record in a scratch buffer and adds it to the row only when the whole of it is valid; times are
 * stored as offsets from the minute, prices as tick counts from the row's base price. The decoder
 * walks the same bytes, reading a header and then a body whose fields depend on the type. Both
 * sides must agree on field order, and decoding needs the period start, base price and tick size
 * the row was encoded with.
 */
#include "providers/infobase/TickEncoding.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

namespace vaultine {

namespace {

constexpr const char* EncodeSource = "Vaultine.TickEncoding::encode";
constexpr const char* DecodeSource = "Vaultine.TickEncoding::decode";

// The type byte holds the record type in bits 0 to 3, the size width code in bits 4 and 5, and
// these two flags above them.
constexpr uint8_t SameTimeBit = 0x40;
constexpr uint8_t BelowBaseBit = 0x80;
// Fifteen bits: a two-byte distance gives up its top bit to mark the longer form.
constexpr int32_t LargestDelta = 32767;
// The count is stored in one byte and counts UTF-16 units, so a character beyond U+FFFF uses two.
constexpr size_t LargestMarketMaker = 255;
// Type, offset, depth byte, delta, four-byte size, count and 255 UTF-16 units.
constexpr size_t LargestRecord = 1 + 2 + 1 + 2 + 4 + 1 + 2 * LargestMarketMaker;

[[noreturn]] void refuse(const std::string& what) {
    throw platform::Error(platform::errors::InvalidArgument, EncodeSource, what);
}

// Must agree with the types for which readBody and skipBody read a size, or the records that
// follow are misread.
bool takesSize(TickRecordTypes type) {
    return type == TickRecordBid || type == TickRecordAsk || type == TickRecordMarketDepth || type == TickRecordTrade ||
           type == TickRecordVolume || type == TickRecordOpenInterest;
}

// Returns a code, not a byte count: 200 gives 1, 300 gives 2, and 70000 gives 3, which stands for
// four bytes. Code 0 is left to mean that there is no size field.
uint8_t sizeWidth(int32_t size) {
    if (size < 0) refuse("A size of " + std::to_string(size) + " cannot be encoded");
    if (size < 256) return 1;
    if (size > 65535) return 3;
    return 2;
}

// Decodes one UTF-8 sequence at s[i], advancing i; a malformed sequence is one replacement character.
char32_t nextCodePoint(std::string_view s, size_t& i) {
    // One byte is consumed in any case, so a caller's loop moves on even over malformed text.
    const auto lead = static_cast<unsigned char>(s[i++]);
    if (lead < 0x80) return lead;
    int extra = 0;
    char32_t cp = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07u;
    } else {
        return 0xFFFD;
    }
    for (int k = 0; k < extra; ++k) {
        // The byte that breaks the sequence is not consumed; it is read next as a lead byte of its
        // own.
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
        // Each following byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3Fu);
    }
    // Surrogate values are not characters in UTF-8 and would be mistaken for halves of a pair in
    // the stored UTF-16.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    return cp;
}

// The reverse of nextCodePoint: 0x20AC becomes E2 82 AC. The caller has already replaced lone
// surrogates.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

// The added microsecond absorbs floating-point error: a 09:30:00 held as a hair less still belongs
// to 09:30, not 09:29.
platform::Date minuteFloor(platform::Date t) {
    return std::floor((t.days + OneMicrosecond) / OneMinute) * OneMinute;
}

// The microsecond taken off keeps an exact minute where it is: 09:30:00 stays 09:30, while
// 09:30:20 becomes 09:31.
platform::Date minuteCeiling(platform::Date t) {
    return std::floor(((t.days + OneMinute) - OneMicrosecond) / OneMinute) * OneMinute;
}

TickRowEncoder::TickRowEncoder(double tickSize) : tickSize_(tickSize) {
    bytes_.reserve(RowGrowthBytes);
}

// A tick from an earlier minute starts a new period too. Exact comparison works because both
// values come from minuteFloor.
bool TickRowEncoder::startsNewPeriod(platform::Date time) const {
    return !started_ || minuteFloor(time).days != periodStart_.days;
}

void TickRowEncoder::startPeriod(platform::Date time) {
    started_ = true;
    periodStart_ = minuteFloor(time);
    // Zero stands for no base yet; append takes the base from a priced record.
    basePrice_ = 0;
    // A first tick exactly on the minute therefore needs no offset; the decoder likewise starts
    // its time at the period start.
    previousTime_ = periodStart_;
    // The capacity stays: a period that follows a busy one need not grow again.
    bytes_.clear();
}

// Validates and builds the complete record before touching the row, so a refused tick leaves the
// row, base price and previous time as they were.
void TickRowEncoder::append(const TickRecord& record) {
    if (record.type > TickRecordOpenInterest) refuse("Unknown tick record type " + std::to_string(record.type));
    if (!std::isfinite(record.time.days)) refuse("A tick time must be a finite date");
    std::array<uint8_t, LargestRecord> scratch; // NOLINT(cppcoreguidelines-pro-type-member-init): written before read
    size_t n = 0;

    uint8_t typeByte = record.type;
    uint8_t width = 0;
    if (takesSize(record.type)) {
        width = sizeWidth(record.size);
        typeByte = static_cast<uint8_t>(typeByte | (width << 4));
    }
    // Compared with the record before it, so a run of ticks at one time stores the two offset
    // bytes once at most.
    const bool sameTime = record.time.days == previousTime_.days;
    if (sameTime) typeByte |= SameTimeBit;

    double base = basePrice_;
    int32_t delta = 0;
    const bool priced = carriesPrice(record.type);
    if (priced) {
        // Written as a negated comparison so that a NaN tick size is refused as well.
        if (!(tickSize_ > 0) || !std::isfinite(tickSize_))
            refuse("A tick size of " + std::to_string(tickSize_) + " cannot be used to encode prices");
        if (!std::isfinite(record.price)) refuse("A price must be a finite number");
        if (base == 0) base = record.price;
        if (record.price < base) typeByte |= BelowBaseBit;
        // With a base of 4500 and a tick size of 0.25, a price of 4498.50 gives 6 ticks and the
        // below-base flag. Rounding moves prices between ticks to a whole tick.
        const double ticks = std::nearbyint(std::fabs(record.price - base) / tickSize_);
        // Checked before the conversion below, since converting a double outside the integer's
        // range is undefined.
        if (!(ticks <= LargestDelta))
            refuse("A price of " + std::to_string(record.price) + " lies more than 32767 ticks from the base price " +
                   std::to_string(base));
        delta = static_cast<int32_t>(ticks);
    }

    scratch[n++] = typeByte;
    if (!sameTime) {
        const double offset = std::nearbyint((record.time.days - periodStart_.days) * MillisecondsPerDay);
        // Rounding can give 60000 for a tick at the very end of the minute, which two bytes still
        // hold. A tick a hair before the minute rounds to zero and passes.
        if (!(offset >= 0 && offset <= 65535)) refuse("A tick time lies outside its minute's row");
        const auto ms = static_cast<uint16_t>(offset);
        // Low byte first: 12345 ms is 0x3039 and is stored as 39 30.
        scratch[n++] = static_cast<uint8_t>(ms & 0xFF);
        scratch[n++] = static_cast<uint8_t>(ms >> 8);
    }
    if (record.type == TickRecordMarketDepth) {
        // The limits are those of the packed byte: five bits of position, two of operation, one of
        // side.
        if (record.position < 0 || record.position > 31)
            refuse("A depth position of " + std::to_string(record.position) + " cannot be encoded");
        if (record.operation < 0 || record.operation > 3)
            refuse("A depth operation of " + std::to_string(record.operation) + " cannot be encoded");
        if (record.side < 0 || record.side > 1)
            refuse("A depth side of " + std::to_string(record.side) + " cannot be encoded");
        // Position 3, operation 1 and side 1 give 3 + 32 + 128 = 0xA3.
        scratch[n++] = static_cast<uint8_t>(record.position | (record.operation << 5) | (record.side << 7));
    }
    if (priced) {
        if (delta < 128) {
            scratch[n++] = static_cast<uint8_t>(delta);
        } else {
            // High byte first, unlike the other numbers, because the reader must see the length
            // flag in the first byte: 300 is 0x012C and is stored as 81 2C.
            scratch[n++] = static_cast<uint8_t>((delta >> 8) | 0x80);
            scratch[n++] = static_cast<uint8_t>(delta & 0xFF);
        }
    }
    if (width != 0) {
        const auto v = static_cast<uint32_t>(record.size);
        // Width code 3 means four bytes: 70000 is stored as 70 11 01 00.
        const int bytes = width == 3 ? 4 : width;
        for (int k = 0; k < bytes; ++k)
            scratch[n++] = static_cast<uint8_t>((v >> (8 * k)) & 0xFF);
    }
    if (record.type == TickRecordMarketDepth) {
        // The count's place is kept free, as the number of units is known only after conversion.
        const size_t countAt = n++;
        size_t units = 0;
        auto unit = [&](char32_t u) {
            // Tested before the bytes are written, so the scratch buffer, sized for 255 units,
            // cannot overrun.
            if (++units > LargestMarketMaker) refuse("A market maker of more than 255 characters cannot be encoded");
            scratch[n++] = static_cast<uint8_t>(u & 0xFF);
            scratch[n++] = static_cast<uint8_t>((u >> 8) & 0xFF);
        };
        for (size_t i = 0; i < record.marketMaker.size();) {
            const char32_t cp = nextCodePoint(record.marketMaker, i);
            if (cp < 0x10000) {
                unit(cp);
            } else {
                // A character beyond U+FFFF becomes a surrogate pair: U+1F600 is stored as the
                // units D83D and DE00.
                unit(0xD800 + ((cp - 0x10000) >> 10));
                unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
            }
        }
        scratch[countAt] = static_cast<uint8_t>(units);
    }

    // Only now is anything of the row changed.
    if (bytes_.size() + n > bytes_.capacity()) {
        size_t capacity = bytes_.capacity();
        // Grows in fixed steps until the record fits, so many small records share one
        // reallocation.
        while (capacity < bytes_.size() + n)
            capacity += RowGrowthBytes;
        bytes_.reserve(capacity);
    }
    bytes_.insert(bytes_.end(), scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(n));
    basePrice_ = base;
    previousTime_ = record.time;
}

// Keeps a pointer to the caller's bytes without copying them, so they must outlive the decoder.
TickRowDecoder::TickRowDecoder(platform::Date periodStart, double basePrice, double tickSize, const uint8_t* data,
                               size_t size)
    : periodStart_(periodStart), basePrice_(basePrice), tickSize_(tickSize), data_(data), size_(size),
      time_(periodStart) {}

// Raises the error for damaged data, naming the minute and the offset where the current record
// began.
void TickRowDecoder::cut(const char* what) const {
    std::string minute = "?";
    try {
        const auto p = platform::splitDate(periodStart_);
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", p.year, p.month, p.day, p.hour, p.minute);
        minute = text;
    } catch (const platform::Error&) {
        // A start that cannot be split into a date is shown as its raw day number, so the decoding
        // error is still the one raised.
        minute = std::to_string(periodStart_.days);
    }
    throw platform::Error(platform::errors::CreateFailed, DecodeSource,
                          "The tick data of the minute " + minute + " cannot be decoded: " + what +
                              " in the record at byte offset " + std::to_string(recordStart_) + " of " +
                              std::to_string(size_) + " bytes");
}

uint8_t TickRowDecoder::byte() {
    if (pos_ >= size_) cut("the record runs past the end of the row");
    return data_[pos_++];
}

double TickRowDecoder::price() {
    int32_t n = byte();
    // The flag bit marks a second byte: 81 2C gives 1 * 256 + 44 = 300 ticks.
    if ((n & 0x80) != 0) n = ((n & 0x7F) << 8) | byte();
    const double distance = n * tickSize_;
    return (typeByte_ & BelowBaseBit) != 0 ? basePrice_ - distance : basePrice_ + distance;
}

int32_t TickRowDecoder::sizeField() {
    switch ((typeByte_ >> 4) & 3) {
    case 1:
        return byte();
    case 2: {
        // Read in its own statement because the order of two byte() calls within one expression is
        // not fixed.
        const uint32_t lo = byte();
        return static_cast<int32_t>(lo | (static_cast<uint32_t>(byte()) << 8));
    }
    case 3: {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
            v |= static_cast<uint32_t>(byte()) << (8 * k);
        return static_cast<int32_t>(v);
    }
    default:
        // Width code 0 consumes nothing and yields a size of 0.
        return 0;
    }
}

// With a null out the characters are only stepped over, which is how skipBody uses it.
void TickRowDecoder::marketMaker(std::string* out) {
    const size_t units = byte();
    // One check covers the whole text, so the loop can index the data directly. The subtraction
    // cannot wrap, as byte() never moves pos_ past size_.
    if (units * 2 > size_ - pos_) cut("the market maker's characters run past the end of the row");
    if (out) out->clear();
    for (size_t k = 0; k < units; ++k) {
        char32_t u = data_[pos_] | (static_cast<char32_t>(data_[pos_ + 1]) << 8);
        pos_ += 2;
        if (!out) continue;
        // A pair is joined only when its second half lies within this text; otherwise the lone
        // half becomes U+FFFD below, and the unit after it is read by itself.
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
            const char32_t low = data_[pos_] | (static_cast<char32_t>(data_[pos_ + 1]) << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                pos_ += 2;
                ++k;
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
        appendUtf8(*out, u);
    }
}

bool TickRowDecoder::readHeader() {
    for (;;) {
        // Only an end between records is a normal end; running out inside one raises an error
        // through byte().
        if (pos_ >= size_) return false;
        recordStart_ = pos_;
        typeByte_ = byte();
        if ((typeByte_ & SameTimeBit) == 0) {
            const uint32_t lo = byte();
            const uint32_t ms = lo | (static_cast<uint32_t>(byte()) << 8);
            // The offset counts from the period start, not from the previous record. time_ stays
            // as it is for records flagged as having the same time.
            time_ = periodStart_.days + ms / MillisecondsPerDay;
        }
        type_ = static_cast<TickRecordTypes>(typeByte_ & 0x0F);
        // Types above 9 occur only in damaged data: they have no body and deliver nothing.
        if (type_ <= TickRecordOpenInterest) return true;
    }
}

// Reads the fields in the order append wrote them. Position, operation, side and market maker are
// set for depth records only, so a reused tick keeps old values there.
void TickRowDecoder::readBody(DecodedTick& tick) {
    tick.type = type_;
    tick.time = time_;
    tick.price = 0;
    tick.size = 0;
    switch (type_) {
    case TickRecordBid:
    case TickRecordAsk:
    case TickRecordTrade:
        tick.price = price();
        tick.size = sizeField();
        break;
    case TickRecordClose:
    case TickRecordHigh:
    case TickRecordLow:
        tick.price = price();
        break;
    case TickRecordMarketDepth: {
        const uint8_t depth = byte();
        tick.position = depth & 0x1F;
        tick.operation = (depth >> 5) & 3;
        tick.side = depth >> 7;
        tick.price = price();
        tick.size = sizeField();
        marketMaker(&tick.marketMaker);
        break;
    }
    case TickRecordVolume:
    case TickRecordOpenInterest:
        tick.size = sizeField();
        break;
    default:
        break;
    }
}

// Makes the same reads as readBody without delivering a tick, so a change to one body layout must
// be made in both. A cut-off row still raises an error here.
void TickRowDecoder::skipBody() {
    switch (type_) {
    case TickRecordBid:
    case TickRecordAsk:
    case TickRecordTrade:
        (void)price();
        (void)sizeField();
        break;
    case TickRecordClose:
    case TickRecordHigh:
    case TickRecordLow:
        (void)price();
        break;
    case TickRecordMarketDepth:
        (void)byte();
        (void)price();
        (void)sizeField();
        marketMaker(nullptr);
        break;
    case TickRecordVolume:
    case TickRecordOpenInterest:
        (void)sizeField();
        break;
    default:
        break;
    }
}

// Delivers one tick per call; false means the row is used up, and tick is then left unchanged.
bool TickRowDecoder::next(DecodedTick& tick) {
    if (!readHeader()) return false;
    readBody(tick);
    return true;
}

} // namespace vaultine
