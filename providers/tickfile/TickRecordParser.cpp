#include "providers/tickfile/TickRecordParser.h"

#include "platform/Date.h"
#include "platform/Variant.h"
#include "providers/tickfile/LineInputFile.h"
#include "providers/tickfile/TickText.h"
#include "providers/tickfile/TickfileFormats.h"
#include "spinterfaces/IStreamingDataConsumer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tapereel {

namespace {

constexpr const char* parseSource = "Tapereel.TickfileReader::parseLine";
// Entries less than this far apart belong to one market event, for the rules that repair older files.
constexpr double sameMoment = 1.01 / 86400.0;
// Ostinel V2 writes this size for a bid or ask that has none.
constexpr int32_t noSize = 2147483647;

enum Types : int32_t {
    TypeBid = 1,
    TypeBidSize = 2,
    TypeAsk = 3,
    TypeAskSize = 4,
    TypeTrade = 5,
    TypeHigh = 7,
    TypeLow = 8,
    TypePreviousClose = 9,
    TypeVolume = 10,
    TypeLastSize = 11,
    TypeDepth = 12,
    TypeDepthReset = 13,
    TypeOpenInterest = 14,
};

// The most of a field that an error description quotes.
constexpr size_t shownLength = 80;

bool fitsLong(double value) {
    return value >= -2147483648.0 && value <= 2147483647.0;
}

bool twoDigits(std::string_view s, size_t at, int32_t& value) {
    const char a = s[at], b = s[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return false;
    value = (a - '0') * 10 + (b - '0');
    return true;
}

// --- the usual Korvane line, read in one pass ----------------------------------------------------------
//
// Nearly every line of a Korvane file is a bid, ask, trade or volume written by this library's own writer:
// "39185.3541666667,20070413083000,B,1400.00,1". Such a line is read here without splitting it into fields
// first; the values are the ones the field-by-field read gives, bit for bit (the same whole number of
// digits over the same power of ten). Anything else about the line, however small (a space, an exponent,
// a long field, another letter), leaves it to the field-by-field read, which also reports what is wrong.

constexpr double fastPowersOfTen[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

[[gnu::always_inline]] inline unsigned digitAt(const char* p) {
    return static_cast<unsigned>(static_cast<unsigned char>(*p) - '0');
}

// Eight digits at p (little-endian lanes), or false when any of them is no digit.
[[gnu::always_inline]] inline bool eightDigitsAt(const char* p, uint64_t& value) {
    uint64_t v = 0;
    std::memcpy(&v, p, 8);
    if (((v & 0xF0F0F0F0F0F0F0F0) | (((v + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) >> 4)) != 0x3333333333333333)
        return false;
    v -= 0x3030303030303030;
    v = v * 10 + (v >> 8);
    v = (((v & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
         (((v >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
        32;
    value = v;
    return true;
}

// A plain decimal from p up to the first ',' or the end: an optional '-', digits with at most one '.',
// 1 to 15 digits in all. Sets p to the stop. False for anything else.
[[gnu::always_inline]] inline bool plainNumber(const char*& p, const char* end, double& value) {
    const char* q = p;
    const bool negative = q < end && *q == '-';
    if (negative) ++q;
    uint64_t mantissa = 0;
    const char* const wholeStart = q;
    for (unsigned d = 0; q < end && (d = digitAt(q)) <= 9; ++q)
        mantissa = mantissa * 10 + d;
    ptrdiff_t digits = q - wholeStart;
    ptrdiff_t fraction = 0;
    if (q < end && *q == '.') {
        const char* const fractionStart = ++q;
        for (unsigned d = 0; q < end && (d = digitAt(q)) <= 9; ++q)
            mantissa = mantissa * 10 + d;
        fraction = q - fractionStart;
        digits += fraction;
    }
    // The mantissa may have wrapped past 15 digits: then it is not used.
    if (digits == 0 || digits > 15 || (q < end && *q != ',')) return false;
    const double v = static_cast<double>(static_cast<int64_t>(mantissa)) / fastPowersOfTen[fraction];
    value = negative ? -v : v;
    p = q;
    return true;
}

// The timestamp at the start of the line, up to its ','. The writer's own shape, five whole digits and
// ten decimals, is read at once; any other plain decimal the general way. Automation dates of these
// shapes are within the calendar's range only when their whole part is; the range is checked as the
// field-by-field read checks it.
[[gnu::always_inline]] inline bool stampAtStart(const char*& p, const char* end, double& value) {
    uint64_t eight = 0;
    if (end - p >= 17 && p[5] == '.' && p[16] == ',' && eightDigitsAt(p + 6, eight)) {
        const unsigned a = digitAt(p), b = digitAt(p + 1), c = digitAt(p + 2), d = digitAt(p + 3), e = digitAt(p + 4);
        const unsigned f = digitAt(p + 14), g = digitAt(p + 15);
        if (a <= 9 && b <= 9 && c <= 9 && d <= 9 && e <= 9 && f <= 9 && g <= 9) {
            const uint64_t whole = a * 10000u + b * 1000u + c * 100u + d * 10u + e;
            const uint64_t mantissa = whole * 10000000000ULL + eight * 100 + f * 10 + g;
            value = static_cast<double>(static_cast<int64_t>(mantissa)) / 1e10;
            p += 16;
            return true;
        }
    }
    // -657434 to below 2958466: years 100 to 9999, as readTimestamp checks.
    return plainNumber(p, end, value) && value >= -657434.0 && value < 2958466.0;
}

// A whole number from p up to the first ',' or the end: an optional '-' and 1 to 9 digits.
[[gnu::always_inline]] inline bool plainWhole(const char*& p, const char* end, int32_t& value) {
    const char* q = p;
    const bool negative = q < end && *q == '-';
    if (negative) ++q;
    const char* const first = q;
    int32_t n = 0;
    for (; q < end; ++q) {
        const unsigned d = digitAt(q);
        if (d > 9) break;
        if (q - first == 9) return false; // ten digits or more: the general read's
        n = n * 10 + static_cast<int32_t>(d);
    }
    if (q == first || (q < end && *q != ',')) return false;
    value = negative ? -n : n;
    p = q;
    return true;
}

} // namespace

std::string shownText(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    const size_t n = std::min(text.size(), shownLength);
    out.reserve(n + 8);
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    if (text.size() > n) out += "...";
    return out;
}

void TickRecordParser::Entry::reset() {
    consumed = false;
    timestamp = 0;
    type = -1;
    price = 0;
    size = 0;
    position = 0;
    marketMaker.clear();
    operation = 0;
    side = 0;
    line = 0;
}

void TickRecordParser::start(LineInputFile& file, int32_t family, int32_t version, std::string filename) {
    file_ = &file;
    family_ = family;
    version_ = version;
    filename_ = std::move(filename);
}

// --- reading lines ------------------------------------------------------------------------------------

void TickRecordParser::raiseAtLine(int32_t number, const std::string& what) const {
    raiseAtLine(number, what, lineNumber_);
}

void TickRecordParser::raiseAtLine(int32_t number, const std::string& what, int64_t line) const {
    throw platform::Error(number, parseSource,
                          std::string(platform::runtimeErrorText(number)) + ": " + what + " (tick file " + filename_ +
                              ", line " + std::to_string(line) + ")");
}

// The size of a trade with a piece of it that older recorders wrote apart.
int32_t TickRecordParser::addSizes(const Entry& trade, const Entry& part) const {
    const int64_t sum = static_cast<int64_t>(trade.size) + part.size;
    if (sum > std::numeric_limits<int32_t>::max() || sum < std::numeric_limits<int32_t>::min())
        raiseAtLine(platform::vberr::Overflow,
                    "the trade of size " + std::to_string(trade.size) + " at line " + std::to_string(trade.line) +
                        " and its part of size " + std::to_string(part.size) + " add up to " + std::to_string(sum) +
                        ", beyond the range of a Long",
                    part.line);
    return static_cast<int32_t>(sum);
}

void TickRecordParser::missingField(int n) const {
    raiseAtLine(platform::vberr::SubscriptOutOfRange, "the line has " + std::to_string(fieldCount_) +
                                                          " fields where field " + std::to_string(n) + " is read");
}

double TickRecordParser::priceField(int n) const {
    double value = 0;
    const std::string_view text = field(n);
    if (!readDouble(text, value))
        raiseAtLine(platform::vberr::TypeMismatch,
                    "field " + std::to_string(n) + " \"" + shownText(text) + "\" is not a number");
    return value;
}

int32_t TickRecordParser::longField(int n) const {
    int32_t value = 0;
    const std::string_view text = field(n);
    if (!readLong(text, value)) {
        // A number that does not fit is too big, not malformed.
        double number = 0;
        if (readDouble(text, number))
            raiseAtLine(platform::vberr::Overflow,
                        "field " + std::to_string(n) + " \"" + shownText(text) + "\" is beyond the range of a Long");
        raiseAtLine(platform::vberr::TypeMismatch,
                    "field " + std::to_string(n) + " \"" + shownText(text) + "\" is not a whole number");
    }
    return value;
}

platform::Date TickRecordParser::timestampField(int n) const {
    platform::Date value = 0;
    const std::string_view text = field(n);
    if (!readTimestamp(text, value))
        raiseAtLine(platform::vberr::TypeMismatch,
                    "field " + std::to_string(n) + " \"" + shownText(text) + "\" is not a timestamp");
    return value;
}

int TickRecordParser::parseLine() {
    if (failure_) return -1;
    const bool eSignal = family_ == FamilyESignal;
    if (current_ != -1 && (write_ == current_ || (eSignal && following(write_) == current_))) return -1;
    if (!file_) return -1;

    std::string_view line;
    try {
        for (;;) {
            if (!file_->readLine(line)) return -1;
            lineNumber_ = file_->lineNumber();
            bytesRead_ += static_cast<int64_t>(line.size()) + 2;
            if (lineNumber_ == 1) bytesRead_ += static_cast<int64_t>(file_->byteOrderMarkLength());
            if (line.empty()) continue;
            if (eSignal ? line.front() == ';' : line.starts_with("//")) continue;
            break;
        }
    } catch (const platform::Error& e) {
        failure_ = platform::Error(e.number(), parseSource, e.description()); // it names the file and line
        return -1;
    }

    const int index = write_;
    if (family_ == FamilyKorvane && fillUsual(ring_[static_cast<size_t>(index)], line)) {
        ++linesParsed_;
        write_ = following(write_);
        return index;
    }

    // Split at ",": the first fields are kept, the count says how many there are.
    fieldCount_ = 0;
    const char* p = line.data();
    const char* const end = p + line.size();
    for (;;) {
        const auto* comma = static_cast<const char*>(std::memchr(p, ',', static_cast<size_t>(end - p)));
        const char* stop = comma ? comma : end;
        if (fieldCount_ < maxFields)
            fields_[static_cast<size_t>(fieldCount_)] = std::string_view(p, static_cast<size_t>(stop - p));
        ++fieldCount_;
        if (!comma) break;
        p = comma + 1;
    }

    try {
        ++linesParsed_;
        if (eSignal) {
            fillESignal(line);
        } else {
            Entry& entry = ring_[static_cast<size_t>(index)];
            entry.reset();
            entry.line = lineNumber_;
            write_ = following(write_);
            fill(entry, line);
        }
    } catch (const platform::Error& e) {
        // Nothing of the line stays in the ring; what waits before it is still delivered.
        write_ = index;
        --linesParsed_;
        failure_ = e;
        return -1;
    }
    return index;
}

bool TickRecordParser::fillUsual(Entry& e, std::string_view line) const {
    const char* p = line.data();
    const char* const end = p + line.size();
    double timestamp = 0;
    if (!stampAtStart(p, end, timestamp) || p == end) return false;
    ++p;
    // The second field (the time as digits) is not read; the writer's has fourteen digits, and digits
    // hold no ','.
    uint64_t skipped = 0;
    if (end - p > 14 && p[14] == ',' && eightDigitsAt(p, skipped) && eightDigitsAt(p + 6, skipped)) {
        p += 15;
    } else {
        const auto* comma = static_cast<const char*>(std::memchr(p, ',', static_cast<size_t>(end - p)));
        if (!comma) return false;
        p = comma + 1;
    }
    if (end - p < 3 || p[1] != ',') return false;
    const char letter = p[0];
    p += 2;
    int32_t type = 0;
    double price = 0;
    int32_t size = 0;
    switch (letter) {
    case 'B':
    case 'A':
    case 'T':
        if (!plainNumber(p, end, price) || p == end) return false;
        ++p;
        if (!plainWhole(p, end, size)) return false;
        type = letter == 'B' ? TypeBid : (letter == 'A' ? TypeAsk : TypeTrade);
        break;
    case 'V':
        if (!plainWhole(p, end, size)) return false;
        type = TypeVolume;
        break;
    default:
        return false;
    }
    e.consumed = false;
    e.timestamp = timestamp;
    e.type = type;
    e.price = price;
    e.size = size;
    e.position = 0;
    if (!e.marketMaker.empty()) e.marketMaker.clear();
    e.operation = 0;
    e.side = 0;
    e.line = lineNumber_;
    return true;
}

void TickRecordParser::fill(Entry& e, std::string_view) {
    if (family_ == FamilyKorvane) {
        e.timestamp = timestampField(1);
        const std::string_view letter = field(3);
        if (letter.size() != 1) return;
        switch (letter[0]) {
        case 'B':
        case 'A':
        case 'T':
            e.type = letter[0] == 'B' ? TypeBid : (letter[0] == 'A' ? TypeAsk : TypeTrade);
            e.price = priceField(4);
            e.size = longField(5);
            break;
        case 'H':
        case 'L':
        case 'C':
            e.type = letter[0] == 'H' ? TypeHigh : (letter[0] == 'L' ? TypeLow : TypePreviousClose);
            e.price = priceField(4);
            break;
        case 'V':
            e.type = TypeVolume;
            e.size = longField(4);
            break;
        case 'I':
            e.type = TypeOpenInterest;
            e.size = longField(4);
            break;
        case 'D':
            e.type = TypeDepth;
            e.position = longField(4);
            e.marketMaker.assign(field(5));
            e.operation = longField(6);
            e.side = longField(7);
            e.price = priceField(8);
            e.size = longField(9);
            break;
        case 'R':
            e.type = TypeDepthReset;
            break;
        default:
            break;
        }
        return;
    }

    // The Ostinel formats: V2 has the code in field 3, V1 (which repeats the contract on every line) in
    // field 5, each followed by the price and the size.
    const bool v1 = version_ == VersionOstinelV1;
    const int codeField = v1 ? 5 : 3;
    e.timestamp = timestampField(1);
    const int32_t code = longField(codeField);
    const int priceAt = codeField + 1;
    const int sizeAt = codeField + 2;
    switch (code) {
    case TypeBid:
    case TypeAsk:
        e.type = code;
        e.price = priceField(priceAt);
        if (!v1) {
            const int32_t size = longField(sizeAt);
            e.size = size == noSize ? 0 : size;
        }
        break;
    case TypeTrade:
        e.type = code;
        e.price = priceField(priceAt);
        e.size = longField(sizeAt);
        break;
    case TypeHigh:
    case TypeLow:
    case TypePreviousClose:
        e.type = code;
        e.price = priceField(priceAt);
        break;
    case TypeBidSize:
    case TypeAskSize:
    case TypeVolume:
    case TypeLastSize:
        e.type = code;
        e.size = longField(sizeAt);
        break;
    default:
        // Codes 6 and outside 1 to 11 carry nothing these formats define: no event, rather than a depth
        // or open-interest event made of zeros.
        break;
    }
}

void TickRecordParser::fillESignal(std::string_view) {
    const std::string_view letter = field(1);
    const bool trade = letter == "T";
    const bool quote = letter == "Q";
    platform::Date timestamp = 0;
    double values[4] = {};
    int32_t sizes[2] = {};
    if (trade || quote) {
        const std::string_view date = field(2);
        const std::string_view time = field(3);
        int32_t yy = 0, mo = 0, dd = 0, hh = 0, mi = 0, ss = 0;
        if (date.size() != 6 || !twoDigits(date, 0, yy) || !twoDigits(date, 2, mo) || !twoDigits(date, 4, dd))
            raiseAtLine(platform::vberr::TypeMismatch, "field 2 \"" + shownText(date) + "\" is not a date yymmdd");
        if (time.size() != 6 || !twoDigits(time, 0, hh) || !twoDigits(time, 2, mi) || !twoDigits(time, 4, ss))
            raiseAtLine(platform::vberr::TypeMismatch, "field 3 \"" + shownText(time) + "\" is not a time hhmmss");
        timestamp = platform::DateSerial(2000 + yy, mo, dd) + platform::TimeSerial(hh, mi, ss);
        if (trade) {
            values[0] = priceField(4);
            sizes[0] = longField(5);
        } else {
            values[0] = priceField(4); // bid
            values[1] = priceField(5); // ask
            sizes[0] = longField(6);   // bid size
            sizes[1] = longField(7);   // ask size
        }
    }

    auto take = [this]() -> Entry& {
        Entry& e = ring_[static_cast<size_t>(write_)];
        e.reset();
        e.line = lineNumber_;
        write_ = following(write_);
        return e;
    };
    Entry& first = take();
    if (trade) {
        first.timestamp = timestamp;
        first.type = TypeTrade;
        first.price = values[0];
        first.size = sizes[0];
        return;
    }
    if (!quote) return;

    const bool bidChanged = values[0] != quoteBid_ || sizes[0] != quoteBidSize_;
    const bool askChanged = values[1] != quoteAsk_ || sizes[1] != quoteAskSize_;
    first.timestamp = timestamp;
    if (bidChanged) {
        first.type = TypeBid;
        first.price = values[0];
        first.size = sizes[0];
        if (askChanged) {
            Entry& second = take();
            second.timestamp = timestamp;
            second.type = TypeAsk;
            second.price = values[1];
            second.size = sizes[1];
        }
    } else if (askChanged) {
        first.type = TypeAsk;
        first.price = values[1];
        first.size = sizes[1];
    }
    quoteBid_ = values[0];
    quoteBidSize_ = sizes[0];
    quoteAsk_ = values[1];
    quoteAskSize_ = sizes[1];
}

// --- the ring -----------------------------------------------------------------------------------------

int TickRecordParser::takeNext() {
    if (current_ == -1) {
        if (ended_) return -1;
        const int index = parseLine();
        if (index < 0) {
            if (failure_) {
                const platform::Error failure = *failure_;
                throw failure;
            }
            ended_ = true;
            return -1;
        }
        current_ = index;
    }
    return current_;
}

int TickRecordParser::lookAhead(int from) {
    const int next = following(from);
    if (next == write_ && parseLine() < 0) return -1;
    return next;
}

void TickRecordParser::advanceCurrent() {
    int i = current_;
    while (ring_[static_cast<size_t>(i)].consumed) {
        i = following(i);
        if (i == write_) {
            current_ = -1;
            return;
        }
    }
    current_ = i;
}

bool TickRecordParser::within(const Entry& earlier, const Entry& later) const {
    return later.timestamp - earlier.timestamp < sameMoment;
}

// --- delivery -----------------------------------------------------------------------------------------

bool TickRecordParser::fireNext(korvanesp::IStreamingDataConsumer& consumer) {
    if (pendingVolume_) {
        pendingVolume_ = false;
        const double volume = std::nearbyint(runningVolume_);
        if (!fitsLong(volume))
            raiseAtLine(platform::vberr::Overflow,
                        "the volume after the trade, " + platform::CStr(volume) + ", is beyond the range of a Long",
                        pendingVolumeLine_);
        consumer.Volume(currentTime_, static_cast<int32_t>(volume));
        return true;
    }
    for (;;) {
        const int index = takeNext();
        if (index < 0) return false;
        if (deliver(index, consumer)) return true;
    }
}

bool TickRecordParser::deliver(int index, korvanesp::IStreamingDataConsumer& consumer) {
    Entry& e = ring_[static_cast<size_t>(index)];
    const platform::Date ts = e.timestamp;
    currentTime_ = ts;
    const bool ostinel = family_ == FamilyOstinel;
    bool event = false;

    switch (e.type) {
    case TypeBid:
        if (e.size != 0) {
            consumer.Bid(ts, e.price, e.size);
            lastBidSize_ = e.size;
            event = true;
        } else if (!(ostinel && heldForSize(index, TypeBidSize))) {
            consumer.Bid(ts, e.price, lastBidSize_);
            event = true;
        }
        lastBidPrice_ = e.price;
        break;
    case TypeBidSize:
        if (lastBidPrice_ != 0) {
            consumer.Bid(ts, lastBidPrice_, e.size);
            lastBidSize_ = e.size;
            event = true;
        }
        break;
    case TypeAsk:
        if (e.size != 0) {
            consumer.Ask(ts, e.price, e.size);
            lastAskSize_ = e.size;
            event = true;
        } else if (!(ostinel && heldForSize(index, TypeAskSize))) {
            consumer.Ask(ts, e.price, lastAskSize_);
            event = true;
        }
        lastAskPrice_ = e.price;
        break;
    case TypeAskSize:
        if (lastAskPrice_ != 0) {
            consumer.Ask(ts, lastAskPrice_, e.size);
            lastAskSize_ = e.size;
            event = true;
        }
        break;
    case TypeTrade:
        if (e.size != 0 && !(ostinel && isDuplicate(index, lastTradePrice_, lastTradeSize_))) {
            if (ostinel) mergeTrade(index);
            consumer.Trade(ts, e.price, e.size);
            if (ostinel) dropRepeat(index, lastTradePrice_);
            lastTradePrice_ = e.price;
            lastTradeSize_ = e.size;
            volumeAfterTrade(index);
            event = true;
        }
        break;
    case TypeHigh:
        consumer.High(ts, e.price);
        event = true;
        break;
    case TypeLow:
        consumer.Low(ts, e.price);
        event = true;
        break;
    case TypePreviousClose:
        consumer.PreviousClose(ts, e.price);
        event = true;
        break;
    case TypeVolume:
        consumer.Volume(ts, e.size);
        runningVolume_ = e.size;
        event = true;
        break;
    case TypeDepth:
        if (!e.marketMaker.empty())
            consumer.UpdateMktDepthL2(ts, e.position, e.marketMaker, e.operation, e.side, e.price, e.size);
        else
            consumer.UpdateMktDepth(ts, e.position, e.operation, e.side, e.price, e.size);
        event = true;
        break;
    case TypeDepthReset:
        consumer.ResetMarketDepth(ts, false);
        event = true;
        break;
    case TypeOpenInterest:
        consumer.OpenInterest(ts, e.size);
        event = true;
        break;
    default:
        break;
    }

    e.consumed = true;
    if (current_ == index) advanceCurrent();
    return event;
}

// Rule W: a bid (ask) without a size waits when its size follows within the moment.
bool TickRecordParser::heldForSize(int index, int32_t sizeType) {
    for (int i = lookAhead(index); i >= 0; i = lookAhead(i))
        if (ring_[static_cast<size_t>(i)].type == sizeType)
            return within(ring_[static_cast<size_t>(index)], ring_[static_cast<size_t>(i)]);
    return false;
}

// Rule D: a trade that the following size line shows to be the same trade reported again.
bool TickRecordParser::isDuplicate(int index, double referencePrice, int32_t referenceSize) {
    const int next = lookAhead(index);
    if (next < 0) return false;
    const Entry& e = ring_[static_cast<size_t>(index)];
    const Entry& n = ring_[static_cast<size_t>(next)];
    if (e.price != referencePrice || e.size != referenceSize) return false;
    if (n.type == TypeBidSize)
        return static_cast<int64_t>(n.size) == static_cast<int64_t>(lastBidSize_) - e.size && e.price == lastBidPrice_;
    if (n.type == TypeAskSize)
        return static_cast<int64_t>(n.size) == static_cast<int64_t>(lastAskSize_) - e.size && e.price == lastAskPrice_;
    return false;
}

// Rule M: the pieces of one trade become one.
void TickRecordParser::mergeTrade(int index) {
    Entry& t1 = ring_[static_cast<size_t>(index)];
    int i = lookAhead(index);
    while (i >= 0 && ring_[static_cast<size_t>(i)].type != TypeTrade &&
           ring_[static_cast<size_t>(i)].type != TypeLastSize)
        i = lookAhead(i);
    if (i < 0) return;
    Entry& found = ring_[static_cast<size_t>(i)];
    if (found.type == TypeLastSize) {
        t1.size = addSizes(t1, found);
        found.consumed = true;
        return;
    }
    if (isDuplicate(i, t1.price, t1.size) || !within(t1, found) || found.price != t1.price) return;
    bool volumeMatches = false;
    for (int j = lookAhead(i); j >= 0; j = lookAhead(j)) {
        const Entry& v = ring_[static_cast<size_t>(j)];
        if (v.type != TypeHigh && v.type != TypeLow && v.type != TypeVolume) break;
        if (v.type == TypeVolume && static_cast<double>(v.size) == runningVolume_ + found.size) {
            volumeMatches = true;
            break;
        }
    }
    t1.size = volumeMatches ? found.size : addSizes(t1, found);
    found.consumed = true;
}

// Rule R: after a price change, the same trade reported again within the moment is dropped.
void TickRecordParser::dropRepeat(int index, double previousPrice) {
    const Entry& t1 = ring_[static_cast<size_t>(index)];
    if (t1.price == previousPrice) return;
    for (int i = lookAhead(index); i >= 0; i = lookAhead(i)) {
        Entry& t2 = ring_[static_cast<size_t>(i)];
        if (t2.type == TypeVolume) return;
        if (t2.type == TypeTrade) {
            if (within(t1, t2) && t2.price == t1.price && t2.size == t1.size) t2.consumed = true;
            return;
        }
    }
}

// Rule V: the running volume grows by the trade; unless a recorded volume comes before the next trade,
// the next call delivers the running volume.
void TickRecordParser::volumeAfterTrade(int index) {
    runningVolume_ += ring_[static_cast<size_t>(index)].size;
    for (int i = lookAhead(index); i >= 0; i = lookAhead(i)) {
        const int32_t type = ring_[static_cast<size_t>(i)].type;
        if (type == TypeVolume) return;
        if (type == TypeTrade) break;
    }
    pendingVolume_ = true;
    pendingVolumeLine_ = ring_[static_cast<size_t>(index)].line;
}

} // namespace tapereel
