/*
 * Writes a parameter collection as one run of bytes and reads it back, checking each field before
 * using it. The writer appends fields in a fixed order and the reader takes them in that order, so
 * a change to one side needs the same change to the other. The two overloads that take a stored
 * value first settle what counts as no blob, then pass the raw bytes to the pointer overload,
 * where the parsing happens. That parsing moves through one Reader, whose position is the state
 * its steps share.
 */
#include "dataobjects/trading/ParameterBlob.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"

#include <string>

namespace ledgerly {

namespace {

constexpr uint8_t Magic[4] = {'T', 'K', 'P', 'B'};
constexpr uint8_t Version = 1;
constexpr const char* Source = "Ledgerly.ParameterBlob::paramsFromBlob";

// Must not return: callers put it where a return would otherwise be needed, as in the switch over
// the stored kinds.
[[noreturn]] void damaged(const std::string& what) {
    throw platform::Error(platform::errors::CreateFailed, Source, "The parameter blob is damaged: " + what);
}

// The length counts bytes, not characters, lowest byte first: a text of 513 bytes starts with 01
// 02 00 00.
void putText(dbaccess::Bytes& out, std::string_view text) {
    const auto n = static_cast<uint32_t>(text.size());
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(n >> shift));
    out.insert(out.end(), text.begin(), text.end());
}

// Walks one sequence at a time. The lead byte tells how many bytes follow and gives the top bits
// of the code point; an empty text passes.
bool validUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t extra = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if ((c & 0xe0) == 0xc0) {
            extra = 1;
            cp = c & 0x1fu;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2;
            cp = c & 0x0fu;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3;
            cp = c & 0x07u;
        } else {
            return false;
        }
        // What is left includes the lead byte, so a sequence needs extra + 1 bytes. E2 82 at the
        // end has extra 2 and 2 bytes left, and fails before s[i + k] is read.
        if (extra >= s.size() - i) return false; // the sequence runs past the end
        for (size_t k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xc0) != 0x80) return false;
            // Each following byte adds six bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29 =
            // 0xE9.
            cp = (cp << 6) | (d & 0x3fu);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are no UTF-8.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
            (cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff)
            return false;
        i += extra + 1;
    }
    return true;
}

// A cursor over bytes it does not own, which must outlive it. Each read checks left() before
// moving at_, so at_ stays at or below size_ and the subtraction in left() cannot wrap.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t left() const { return size_ - at_; }
    uint8_t byte(const char* what) {
        if (left() < 1) damaged(std::string("it ends before ") + what);
        return data_[at_++];
    }
    uint32_t number(const char* what) {
        if (left() < 4) damaged(std::string("it ends before ") + what);
        uint32_t n = 0;
        for (int k = 0; k < 4; ++k)
            n |= uint32_t(data_[at_++]) << (8 * k);
        return n;
    }
    std::string text(const char* what) {
        const uint32_t n = number(what);
        // Compares with what is left instead of adding n to at_, so a huge length cannot wrap the
        // sum.
        if (n > left()) damaged(std::string("the length of ") + what + " runs past its end");
        std::string s(reinterpret_cast<const char*>(data_ + at_), n);
        at_ += n;
        if (!validUtf8(s)) damaged(std::string(what) + " is not UTF-8 text");
        return s;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

} // namespace

// Null and empty collections both have a count of 0; the flag alone tells them apart. With the key
// "k" and no collection the result is 4 + 1 + 5 + 1 + 4 = 15 bytes.
dbaccess::Bytes paramsToBlob(const std::shared_ptr<knobbox::Parameters>& params, std::string_view key) {
    dbaccess::Bytes out(std::begin(Magic), std::end(Magic));
    out.push_back(Version);
    putText(out, key);
    out.push_back(params ? 1 : 0);
    const auto entries = params ? params->NewEnum() : std::vector<std::shared_ptr<knobbox::Parameter>>{};
    const auto count = static_cast<uint32_t>(entries.size());
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(count >> shift));
    for (const auto& p : entries) {
        putText(out, p->name());
        putText(out, p->value());
    }
    return out;
}

std::shared_ptr<knobbox::Parameters> paramsFromBlob(const uint8_t* data, size_t size, std::string_view key) {
    Reader in(data, size);
    for (uint8_t m : Magic)
        if (in.byte("its mark") != m) damaged("it does not begin with the blob's mark");
    if (const uint8_t version = in.byte("its version"); version != Version)
        damaged("version " + std::to_string(version) + " is not known");
    const std::string storedKey = in.text("the key");
    const uint8_t holds = in.byte("the collection flag");
    if (holds > 1) damaged("the collection flag is neither 0 nor 1");
    const uint32_t count = in.number("the count");
    // Each entry takes at least two lengths: a count beyond that cannot be right.
    if (count > in.left() / 8) damaged("the count is larger than the entries that follow");
    // Also keeps the loop below from running with null params.
    if (!holds && count != 0) damaged("entries follow a blob without a collection");
    std::shared_ptr<knobbox::Parameters> params = holds ? knobbox::createParameters() : nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        std::string name = in.text("a name");
        std::string value = in.text("a value");
        params->setParameterValue(name, value);
        // A repeated name leaves the collection one short: after two entries of the same name the
        // count is 1, not 2.
        if (params->count() != static_cast<int32_t>(i + 1)) damaged("a name occurs twice");
    }
    if (in.left() != 0) damaged("bytes follow its last entry");
    // Compared only after the whole blob has been read, so damage raises even when the key is
    // another one.
    if (storedKey != key) return nullptr;
    // A copy: read back, the collection has no changes of its own.
    return params ? params->clone() : nullptr;
}

std::shared_ptr<knobbox::Parameters> paramsFromBlob(const dbaccess::Value& stored, std::string_view key) {
    switch (stored.kind()) {
    case dbaccess::ValueKind::Null:
        return nullptr;
    case dbaccess::ValueKind::Text:
        if (stored.asText().empty()) return nullptr;
        damaged("a text is no blob");
    case dbaccess::ValueKind::Blob:
        return paramsFromBlob(stored.asBlob().data(), stored.asBlob().size(), key);
    default:
        damaged("a number or date is no blob");
    }
}

std::shared_ptr<knobbox::Parameters> paramsFromBlob(const platform::Variant& stored, std::string_view key) {
    if (stored.isEmpty() || stored.isNull()) return nullptr;
    if (stored.isString()) {
        if (stored.stringValue().empty()) return nullptr;
        damaged("a text is no blob");
    }
    if (!stored.isArray()) damaged("only an array of bytes is a blob");
    dbaccess::Bytes bytes;
    for (const platform::Variant& v : stored.arrayValue()) {
        const int32_t b = platform::CLng(v);
        // Tested before narrowing, which would turn 256 into 0 and -1 into 255.
        if (b < 0 || b > 255) damaged("an element of the array is not a byte");
        bytes.push_back(static_cast<uint8_t>(b));
    }
    return paramsFromBlob(bytes.data(), bytes.size(), key);
}

} // namespace ledgerly
