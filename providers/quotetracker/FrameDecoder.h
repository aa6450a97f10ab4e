// The reply side of the quote program's wire: frames of a two-character type and a 16-bit length that
// counts the 4 header bytes, gathered from arrivals of any size; the (field id, value) pairs of a record
// body laid out as the field descriptors say; the conversions of a decoded value; and the program's
// 14-digit date-time text. Nothing here reads beyond a frame: a length below 4 or a value running past its
// frame's end fails the reply. The decoder keeps its bytes in a buffer of its own that it reuses, so a
// steady stream of frames allocates nothing once the buffer has grown to the largest arrival.
#pragma once
#include "platform/Date.h"
#include "providers/quotetracker/QuoteTrackerTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tickferry {

struct Frame {
    std::string_view type; // two characters
    std::string_view body; // length - 4 bytes
};

class FrameDecoder {
public:
    // Keeps the bytes of one arrival after those not yet handled.
    void append(const char* data, size_t size);
    // The next complete frame; false when none is complete yet (a header already read is kept). The views
    // stay valid until the next append, next or reset. Raises 0x80040200 for a length below 4.
    bool next(Frame& frame);
    // Forgets every byte and the kept header (a new connection).
    void reset();

    // Bytes held and not yet handed out as part of a frame.
    size_t pendingBytes() const { return buffer_.size() - read_; }
    // Whether the header of an incomplete frame has been read and is kept.
    bool headerPending() const { return headerPending_; }

private:
    std::string buffer_;
    size_t read_ = 0; // bytes of buffer_ consumed
    bool headerPending_ = false;
    char type_[2] = {0, 0};
    uint32_t length_ = 0;
};

enum class ValueKind { Empty, Integer, Double, Text, Bytes };

// A decoded field value; text and bytes view the frame.
struct FieldValue {
    ValueKind kind = ValueKind::Empty;
    int32_t integer = 0;
    double number = 0;
    std::string_view text;
};

// Walks the (field id, value) pairs of a record body.
class RecordReader {
public:
    RecordReader(std::string_view body, const std::vector<FieldDescriptor>& table) : body_(body), table_(table) {}
    // The next pair; false at the body's end. Raises 0x80040200 for a field id that the table does not
    // describe or a value that runs past the body's end.
    bool next(int16_t& id, FieldValue& value);
    size_t bytesRead() const { return pos_; }

private:
    std::string_view take(size_t n, int16_t id);
    std::string_view body_;
    const std::vector<FieldDescriptor>& table_;
    size_t pos_ = 0;
};

// The value as the type its field id is taken as: a text is read as a decimal number, an empty value is 0.
// Raises 13 "Type mismatch" for a text that is no number or a byte array, 6 "Overflow" outside 32 bits.
double toDouble(const FieldValue& value);
int32_t toInt32(const FieldValue& value);
// Text as is, a number in its decimal form (into scratch), empty for an empty value.
std::string_view toText(const FieldValue& value, std::string& scratch);

// DDMMYYYYHHMMSS, a wall-clock time; raises 13 "Type mismatch" for anything that is no such date-time.
platform::Date parseQuoteTime(std::string_view text);

} // namespace tickferry
