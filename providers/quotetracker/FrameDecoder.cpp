/*
 * Turns the quote program's reply bytes into usable values in three stages. FrameDecoder collects
 * arrivals and cuts them into frames, RecordReader walks one frame's body with the descriptor
 * table to tell how wide each value is, and the free functions convert a decoded value to a
 * number, text or date. Frames and text values are views into the decoder's buffer rather than
 * copies, so a caller has to finish with them or copy them before feeding in more bytes. Malformed
 * framing raises ReplyFailed, while a well-framed value that will not convert raises Type mismatch
 * or Overflow.
 */
#include "providers/quotetracker/FrameDecoder.h"

#include "platform/Error.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace tickferry {

namespace {

[[noreturn]] void replyFails(const std::string& description) {
    throw platform::Error(qterr::ReplyFailed, "", description);
}

[[noreturn]] void typeMismatch() {
    throw platform::Error(13, "", "Type mismatch");
}

// Assembles little-endian bytes by shifting, so neither the host's byte order nor the alignment of
// p matters: 2C 01 00 00 gives 300 and FF FF FF FF gives -1. The caller must have checked that 4
// bytes are there.
int32_t readInt32(const char* p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    return static_cast<int32_t>(v);
}

double readDouble(const char* p) {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | static_cast<unsigned char>(p[i]);
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

double parseNumber(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (text.empty()) return 0;
    // from_chars accepts a leading minus but no plus, so the plus is dropped first.
    if (text.front() == '+') text.remove_prefix(1);
    double d = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
    // The whole text must be consumed, so "12x" fails. The finite check is needed because
    // from_chars also reads "inf" and "nan".
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(d)) typeMismatch();
    return d;
}

// Does no bounds check: the caller guarantees that from + n lies within text.
bool digits(std::string_view text, size_t from, size_t n, int32_t& out) {
    out = 0;
    for (size_t i = from; i < from + n; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

} // namespace

void FrameDecoder::append(const char* data, size_t size) {
    // Consumed bytes are dropped only here, never in next, which keeps a returned body view intact
    // until more data arrives. Waiting until half the buffer is consumed keeps the moves cheap:
    // with 100 bytes held and 60 read, 40 are moved.
    if (read_ > 0 && read_ == buffer_.size()) {
        buffer_.clear();
        read_ = 0;
    } else if (read_ > 0 && read_ >= buffer_.size() / 2) {
        buffer_.erase(0, read_); // moves the tail down; the capacity stays
        read_ = 0;
    }
    buffer_.append(data, size);
}

bool FrameDecoder::next(Frame& frame) {
    if (!headerPending_) {
        if (pendingBytes() < 4) return false;
        const char* h = buffer_.data() + read_;
        type_[0] = h[0];
        type_[1] = h[1];
        // The length is read unsigned: a frame of 32768 bytes or more is as long as it says.
        length_ = static_cast<uint32_t>(static_cast<unsigned char>(h[2])) |
                  (static_cast<uint32_t>(static_cast<unsigned char>(h[3])) << 8);
        read_ += 4;
        headerPending_ = true;
        // The length counts the header, so 4 is a valid frame with an empty body, and anything
        // less would wrap the subtraction below. The header stays pending after the raise; reset
        // clears it.
        if (length_ < 4)
            replyFails("Reply frame of type " + std::string(type_, 2) + " has the length " + std::to_string(length_) +
                       ", below its own header");
    }
    const size_t bodyLength = length_ - 4;
    if (pendingBytes() < bodyLength) return false;
    headerPending_ = false;
    // The type views type_, which the next header overwrites, while the body views buffer_.
    frame.type = std::string_view(type_, 2);
    frame.body = std::string_view(buffer_.data() + read_, bodyLength);
    read_ += bodyLength;
    return true;
}

void FrameDecoder::reset() {
    buffer_.clear();
    read_ = 0;
    headerPending_ = false;
    length_ = 0;
}

std::string_view RecordReader::take(size_t n, int16_t id) {
    // Compares by subtraction, which cannot wrap because pos_ never passes the body's size.
    if (body_.size() - pos_ < n)
        replyFails("The value of field " + std::to_string(id) + " runs past the end of its frame");
    const std::string_view out = body_.substr(pos_, n);
    pos_ += n;
    return out;
}

bool RecordReader::next(int16_t& id, FieldValue& value) {
    if (pos_ >= body_.size()) return false;
    if (body_.size() - pos_ < 2) replyFails("A field id runs past the end of its frame");
    id = static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned char>(body_[pos_])) |
                              static_cast<uint16_t>(static_cast<unsigned char>(body_[pos_ + 1]) << 8));
    pos_ += 2;
    // The id doubles as the index into the table. Wire ids from 0x8000 up turn negative in int16_t
    // and are refused here before indexing.
    if (id < 0 || static_cast<size_t>(id) >= table_.size())
        replyFails("Field id " + std::to_string(id) + " is not described");
    const FieldDescriptor& d = table_[static_cast<size_t>(id)];
    value = FieldValue{};
    switch (d.valueType) {
    case FieldValueInt: {
        // An 8-byte integer is consumed whole, so that the next id is read from the right place,
        // but only its low 4 bytes become the value.
        const std::string_view bytes = take(d.size == 8 ? 8 : 4, id);
        value.kind = ValueKind::Integer;
        value.integer = readInt32(bytes.data());
        break;
    }
    case FieldValueFloat:
        value.kind = ValueKind::Double;
        value.number = readDouble(take(8, id).data());
        break;
    case FieldValueText:
        value.kind = ValueKind::Text;
        if (d.size > 0) {
            // A fixed-width text keeps its full width, padding included; the other form ends at a
            // NUL, which is skipped but not part of the value.
            value.text = take(static_cast<size_t>(d.size), id);
        } else {
            const size_t nul = body_.find('\0', pos_);
            if (nul == std::string_view::npos)
                replyFails("The text of field " + std::to_string(id) + " runs past the end of its frame");
            value.text = body_.substr(pos_, nul - pos_);
            pos_ = nul + 1;
        }
        break;
    case FieldValueChar:
        if (d.size == 1) {
            value.kind = ValueKind::Integer;
            value.integer = static_cast<unsigned char>(take(1, id)[0]);
        } else {
            value.kind = ValueKind::Bytes;
            value.text = take(d.size > 0 ? static_cast<size_t>(d.size) : 0, id);
        }
        break;
    default:
        break; // not described: nothing is read
    }
    return true;
}

double toDouble(const FieldValue& value) {
    switch (value.kind) {
    case ValueKind::Empty:
        return 0;
    case ValueKind::Integer:
        return value.integer;
    case ValueKind::Double:
        return value.number;
    case ValueKind::Text:
        return parseNumber(value.text);
    case ValueKind::Bytes:
        break;
    }
    typeMismatch();
}

int32_t toInt32(const FieldValue& value) {
    if (value.kind == ValueKind::Integer) return value.integer;
    const double d = toDouble(value);
    if (!std::isfinite(d)) typeMismatch();
    const double r = std::nearbyint(d); // ties to even, as the automation conversion rounds
    // The check follows the rounding, so 2147483647.4 still fits while 2147483647.5 rounds up to
    // 2147483648 and overflows.
    if (r < -2147483648.0 || r > 2147483647.0) throw platform::Error(6, "", "Overflow");
    return static_cast<int32_t>(r);
}

// Numbers are written to scratch and the result views it, so scratch must outlive the result and
// stay unchanged meanwhile. Text and empty values leave scratch untouched.
std::string_view toText(const FieldValue& value, std::string& scratch) {
    switch (value.kind) {
    case ValueKind::Empty:
        return {};
    case ValueKind::Text:
        return value.text;
    case ValueKind::Integer:
        scratch = std::to_string(value.integer);
        return scratch;
    case ValueKind::Double: {
        char buf[32];
        // Without a format argument to_chars writes the shortest text that reads back as the same
        // double, such as 0.1, which fits easily in 32 characters.
        const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value.number);
        scratch.assign(buf, ec == std::errc() ? end : buf);
        return scratch;
    }
    case ValueKind::Bytes:
        break;
    }
    typeMismatch();
}

platform::Date parseQuoteTime(std::string_view text) {
    int32_t day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    // The size test comes first because digits relies on it. For example, 29022024093000 splits
    // into 29, 02, 2024, 09, 30 and 00.
    if (text.size() != 14 || !digits(text, 0, 2, day) || !digits(text, 2, 2, month) || !digits(text, 4, 4, year) ||
        !digits(text, 8, 2, hour) || !digits(text, 10, 2, minute) || !digits(text, 12, 2, second))
        typeMismatch();
    static constexpr int32_t monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be checked before it indexes monthDays.
    if (month < 1 || month > 12 || year < 100 || day < 1 || hour > 23 || minute > 59 || second > 59) typeMismatch();
    // Century years are leap only when divisible by 400: 29 February passes for 2000 and fails for
    // 1900.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int32_t lastDay = monthDays[month - 1] + (month == 2 && leap ? 1 : 0);
    if (day > lastDay) typeMismatch();
    return platform::DateSerial(year, month, day) + platform::TimeSerial(hour, minute, second);
}

} // namespace tickferry
