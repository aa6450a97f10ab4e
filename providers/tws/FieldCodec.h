// The framing of the workstation's socket protocol: every field is text ended by one NUL byte, and a
// message is a run of fields (id, version, payload) with no length and no terminator. The codec builds
// outgoing messages field by field and hands each whole message to its sink in one piece; it keeps the
// bytes that arrive in one reused buffer and reads fields back from it.
//
// A field whose NUL has not yet arrived is not an error: the read returns an empty value and marks the
// codec incomplete, every later read does the same, and the caller (which reads a whole message before
// it acts on any of it) rewinds to its last commit and waits for more bytes. A field that does convert
// but not to its type raises the conversion's error (13 "Type mismatch", 6 "Overflow").
//
// A message that comes in pieces is read again from its last commit at each arrival, so the codec keeps
// what it has learnt of the bytes after the commit: where the first MemoFields fields end, and how far
// the field that had not ended has been searched. Reading again then costs one step per field and
// searches only the bytes that are new, and an arrival that brings no NUL cannot finish any field
// (mayProgress), so that the caller need not read again at all. Decoding is linear in the bytes received.
//
// The input buffer starts at 1024 bytes, is compacted in place rather than reallocated and never grows
// past InputLimit: a field that never ends is refused with an error rather than eating memory. Owned by
// one engine; user-interface thread only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace brokerlink {

class FieldCodec {
public:
    using Sink = std::function<void(std::string_view message)>;
    static constexpr size_t InitialSize = 1024;
    static constexpr size_t InputLimit = size_t{16} * 1024 * 1024;
    static constexpr size_t MemoFields = 64;

    explicit FieldCodec(Sink sink);

    // Drops whatever is held or half built: called at each connect, so that nothing of an earlier
    // connection is parsed or sent.
    void reset() noexcept;

    // Writing: each appends one field to the message being built.
    void writeStringField(std::string_view text);
    void writeStringField(const char* text) { writeStringField(std::string_view(text)); }
    void writeStringField(int32_t value);
    void writeBooleanField(bool value);
    // Up to 15 significant digits, "." the decimal point whatever the machine's locale.
    void writeDoubleField(double value);
    // Hands the message built so far to the sink as one send and starts a new one.
    void sendMessage();
    size_t outputCount() const noexcept { return out_.size(); }

    // Takes the bytes of one arrival: compacts or grows the buffer as needed, then appends them. Raises
    // when holding them would take the buffer past InputLimit (nothing is appended then).
    void append(const char* data, size_t size);
    bool hasUnread() const noexcept { return read_ < write_; }
    // False when the last read ran out of bytes inside a field and nothing that arrived since ends it:
    // reading again from the commit would stop at the same place and change nothing.
    bool mayProgress() noexcept { return openFrom_ == NoOffset || openFieldEnds(); }

    // Reading (see the header comment for incomplete fields). The view stays valid until the next append.
    std::string_view readString() noexcept;
    int32_t readLong();
    int16_t readInteger();
    float readSingle();
    double readDouble();
    bool readBoolean() noexcept; // True only for "1"
    bool incomplete() const noexcept { return incomplete_; }

    void commitParsePosition() noexcept {
        commit_ = read_;
        forget();
    }
    // Back to the last commit; clears the incomplete mark. What is known of the fields after the commit
    // is kept for the next reading.
    void rewindToCommit() noexcept {
        read_ = commit_;
        nextField_ = 0;
        incomplete_ = false;
    }

    // The buffer's state, for the diagnostic dump and for tests.
    size_t inputSize() const noexcept { return in_.size(); }
    size_t writeIndex() const noexcept { return write_; }
    size_t readIndex() const noexcept { return read_; }
    size_t commitPoint() const noexcept { return commit_; }
    std::string_view held() const noexcept { return {in_.data(), write_}; }
    // Bytes examined so far in looking for the ends of fields: the measure of the decoding's work.
    uint64_t scannedBytes() const noexcept { return scanned_; }

    // One character per byte, NUL shown as "_": the form in which bytes are logged and dumped.
    static std::string visibleText(std::string_view bytes);

    // The conversions of the readers, for texts that are not in a buffer.
    static int32_t toLong(std::string_view text);
    static double toDouble(std::string_view text);

private:
    Sink sink_;
    std::string out_;
    std::vector<char> in_;
    size_t write_ = 0;
    size_t read_ = 0;
    size_t commit_ = 0;
    bool incomplete_ = false;
    uint64_t scanned_ = 0;

    // What is known of the bytes after the commit, as offsets from it: the ends (NULs) of the first
    // knownFields_ fields; the field being read is nextField_. An unended field begins at openFrom_ and
    // holds no NUL before openSearched_ (openFrom_ is NoOffset when there is none).
    static constexpr uint32_t NoOffset = UINT32_MAX;
    static_assert(InputLimit < NoOffset, "offsets within the input buffer fit 32 bits");
    bool openFieldEnds() noexcept;
    void forget() noexcept {
        knownFields_ = nextField_ = 0;
        openFrom_ = NoOffset;
    }
    std::array<uint32_t, MemoFields> fieldEnds_{};
    size_t knownFields_ = 0;
    size_t nextField_ = 0;
    uint32_t openFrom_ = NoOffset;
    uint32_t openSearched_ = 0;
};

} // namespace brokerlink
