#include "providers/tws/FieldCodec.h"

#include "platform/DecimalText.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Variant.h"
#include "velmora/NumberText.h"

#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace brokerlink {

FieldCodec::FieldCodec(Sink sink) : sink_(std::move(sink)), in_(InitialSize) {
    out_.reserve(InitialSize);
}

void FieldCodec::reset() noexcept {
    out_.clear();
    write_ = read_ = commit_ = 0;
    incomplete_ = false;
    forget();
}

void FieldCodec::writeStringField(std::string_view text) {
    if (out_.capacity() < out_.size() + text.size() + 1)
        out_.reserve(out_.size() + std::max(InitialSize, text.size() + 1));
    out_.append(text);
    out_.push_back('\0');
}

void FieldCodec::writeStringField(int32_t value) {
    char digits[16];
    char* end = platform::writeWhole(digits, value);
    writeStringField(std::string_view(digits, static_cast<size_t>(end - digits)));
}

void FieldCodec::writeBooleanField(bool value) {
    writeStringField(value ? std::string_view("1") : std::string_view("0"));
}

void FieldCodec::writeDoubleField(double value) {
    writeStringField(velmora::doubleToString(value));
}

void FieldCodec::sendMessage() {
    // The message is gone from the buffer whatever the sink does, so a failed send never leaks its
    // fields into the next message.
    std::string_view message(out_);
    struct Clear {
        std::string& s;
        ~Clear() { s.clear(); }
    } clear{out_};
    sink_(message);
}

void FieldCodec::append(const char* data, size_t size) {
    if (read_ == write_) {
        write_ = read_ = commit_ = 0;
        forget();
    }
    if (write_ + size > in_.size()) {
        const size_t room = (in_.size() - write_) + read_;
        if (size > room) {
            const size_t grown = in_.size() + (size > InitialSize ? size : InitialSize);
            if (grown > InputLimit)
                throw platform::Error(platform::errors::InvalidArgument, "",
                                      "Input buffer limit exceeded: more than " + std::to_string(InputLimit) +
                                          " bytes held without the end of a message");
            in_.resize(grown);
        } else {
            // What is known stays true: it is kept as offsets from the commit, which moves with the bytes.
            if (commit_ != read_) forget();
            std::memmove(in_.data(), in_.data() + read_, write_ - read_);
            write_ -= read_;
            read_ = 0;
            commit_ = 0;
        }
    }
    if (size) std::memcpy(in_.data() + write_, data, size);
    write_ += size;
}

std::string_view FieldCodec::readString() noexcept {
    if (incomplete_) return {};
    const size_t start = read_;
    size_t end;
    // Reads go field by field from the commit, so the field read is the one after the last read.
    assert(nextField_ > knownFields_ || start == commit_ + (nextField_ ? size_t{fieldEnds_[nextField_ - 1]} + 1 : 0));
    if (nextField_ < knownFields_) {
        end = commit_ + fieldEnds_[nextField_];
    } else {
        // Bytes already searched for this field's end are not searched again.
        const size_t from = openFrom_ == start - commit_ ? commit_ + openSearched_ : start;
        const void* nul = std::memchr(in_.data() + from, 0, write_ - from);
        if (!nul) {
            scanned_ += write_ - from;
            openFrom_ = static_cast<uint32_t>(start - commit_);
            openSearched_ = static_cast<uint32_t>(write_ - commit_);
            incomplete_ = true;
            return {};
        }
        end = static_cast<size_t>(static_cast<const char*>(nul) - in_.data());
        scanned_ += end + 1 - from;
        if (nextField_ == knownFields_ && knownFields_ < MemoFields)
            fieldEnds_[knownFields_++] = static_cast<uint32_t>(end - commit_);
        if (openFrom_ == start - commit_) openFrom_ = NoOffset;
    }
    ++nextField_;
    read_ = end + 1;
    return {in_.data() + start, end - start};
}

// Whether the bytes that came since the open field was last searched hold its end.
bool FieldCodec::openFieldEnds() noexcept {
    const size_t from = commit_ + openSearched_;
    const char* const bytes = in_.data();
    size_t upTo = from;
    // An arrival of a few bytes is searched in line: most pieces that end no field are small.
    if (write_ - from <= 8) {
        while (upTo < write_ && bytes[upTo] != '\0')
            ++upTo;
    } else {
        const void* nul = std::memchr(bytes + from, 0, write_ - from);
        upTo = nul ? static_cast<size_t>(static_cast<const char*>(nul) - bytes) : write_;
    }
    scanned_ += upTo - from;
    openSearched_ = static_cast<uint32_t>(upTo - commit_);
    return upTo < write_;
}

int32_t FieldCodec::toLong(std::string_view text) {
    if (text.empty()) return 0;
    // The common form first: an optional minus and up to ten digits.
    size_t i = text[0] == '-' ? 1 : 0;
    if (i < text.size() && text.size() - i <= 10) {
        int64_t value = 0;
        size_t j = i;
        for (; j < text.size() && text[j] >= '0' && text[j] <= '9'; ++j)
            value = value * 10 + (text[j] - '0');
        if (j == text.size()) {
            if (i) value = -value;
            if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max())
                return static_cast<int32_t>(value);
            platform::raiseRuntimeError(platform::vberr::Overflow);
        }
    }
    return platform::CLng(platform::Variant(std::string(text)));
}

double FieldCodec::toDouble(std::string_view text) {
    if (text.empty()) return 0;
    return velmora::doubleFromString(text);
}

int32_t FieldCodec::readLong() {
    return toLong(readString());
}

int16_t FieldCodec::readInteger() {
    const int32_t value = toLong(readString());
    if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max())
        platform::raiseRuntimeError(platform::vberr::Overflow);
    return static_cast<int16_t>(value);
}

float FieldCodec::readSingle() {
    const double value = toDouble(readString());
    if (std::fabs(value) > static_cast<double>(FLT_MAX)) platform::raiseRuntimeError(platform::vberr::Overflow);
    return static_cast<float>(value);
}

double FieldCodec::readDouble() {
    return toDouble(readString());
}

bool FieldCodec::readBoolean() noexcept {
    return readString() == "1";
}

std::string FieldCodec::visibleText(std::string_view bytes) {
    std::string text(bytes);
    for (char& c : text)
        if (c == '\0') c = '_';
    return text;
}

} // namespace brokerlink
