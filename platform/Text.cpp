/*
 * Implements VB-style string functions on byte strings, checking signed lengths and positions
 * before they become size_t. Text comparison rests on one folding rule, A to Z to small letters,
 * applied a byte at a time in compareText and eight at a time in iequals and ihash; the two forms
 * have to agree, or keys equal under one would differ under the other. InStr and Replace search
 * through findFrom, and Val leaves the reading of digits to the shared decimal helpers.
 */
#include "platform/Text.h"

#include "platform/DecimalTextInternal.h"
#include "platform/Error.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

constexpr char fold(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char upper(char c) noexcept {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Offsets here count from 0. The text form tries one position after another with iequals; a from
// beyond the end gives npos in both forms.
size_t findFrom(std::string_view s, std::string_view find, size_t from, VbCompareMethod compare) {
    if (compare == vbBinaryCompare) return s.find(find, from);
    if (find.size() > s.size()) return std::string_view::npos;
    for (size_t i = from; i + find.size() <= s.size(); ++i)
        if (iequals(s.substr(i, find.size()), find)) return i;
    return std::string_view::npos;
}

// Called before the cast to size_t, where -1 would turn into a huge count.
void checkLength(int32_t length) {
    if (length < 0) raiseRuntimeError(vberr::InvalidProcedureCall);
}

// Up to eight bytes, little end first; a fixed-size copy compiles to a single load.
uint64_t loadWord(const char* p, size_t n) noexcept {
    uint64_t w = 0;
    if (n == 8) {
        std::memcpy(&w, p, 8);
        return w;
    }
    // Bytes past n stay zero. Tails of different lengths can therefore give the same word, and
    // callers tell them apart by the size.
    for (size_t j = 0; j < n; ++j)
        w |= uint64_t{static_cast<unsigned char>(p[j])} << (8 * j);
    return w;
}

// Folds the ASCII capitals among eight bytes to small letters; other bytes are left as they are.
uint64_t foldWord(uint64_t x) noexcept {
    constexpr uint64_t Ones = 0x0101010101010101ull;
    constexpr uint64_t High = 0x8080808080808080ull;
    // The top bit of each byte is cleared so that the sums below stay within their byte: the
    // largest is 0x7F + 0x3F = 0xBE, with no carry into the next.
    const uint64_t low7 = x & ~High;
    const uint64_t aboveZ = low7 + Ones * (0x7F - 'Z');
    const uint64_t atLeastA = low7 + Ones * (0x80 - 'A');
    // The top bit is set in aboveZ from '[' up and in atLeastA from 'A' up, so the two differ just
    // for A to Z; ~x drops bytes from 0x80 up. Shifted right by 2, the 0x80 mark becomes 0x20,
    // which turns 'A' (0x41) into 'a' (0x61).
    const uint64_t capital = (atLeastA ^ aboveZ) & ~x & High;
    return x | (capital >> 2);
}

bool isValBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

} // namespace

int compareText(std::string_view a, std::string_view b) noexcept {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Unsigned, so that UTF-8 bytes from 0x80 up sort after ASCII whether or not char is
        // signed.
        const auto ca = static_cast<unsigned char>(fold(a[i]));
        const auto cb = static_cast<unsigned char>(fold(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool iequals(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    size_t i = 0;
    for (; i + 8 <= a.size(); i += 8)
        if (foldWord(loadWord(a.data() + i, 8)) != foldWord(loadWord(b.data() + i, 8))) return false;
    const size_t rest = a.size() - i;
    return rest == 0 || foldWord(loadWord(a.data() + i, rest)) == foldWord(loadWord(b.data() + i, rest));
}

// Texts that iequals calls equal must hash alike, which holds because both fold with foldWord. The
// length goes into the seed, so "a" and "a" followed by a zero byte start differently although
// their tail words are the same.
size_t ihash(std::string_view s) noexcept {
    // Eight folded bytes at a time: keys are looked up far more often than they are added.
    uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
    const auto mix = [&h](uint64_t w) {
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    };
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8)
        mix(foldWord(loadWord(s.data() + i, 8)));
    if (i < s.size()) mix(foldWord(loadWord(s.data() + i, s.size() - i)));
    h ^= h >> 29;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 32;
    return static_cast<size_t>(h);
}

std::string UCase(std::string_view s) {
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(), upper);
    return r;
}

std::string LCase(std::string_view s) {
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(), fold);
    return r;
}

std::string LTrim(std::string_view s) {
    const size_t first = s.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string{} : std::string(s.substr(first));
}

std::string RTrim(std::string_view s) {
    const size_t last = s.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string{} : std::string(s.substr(0, last + 1));
}

std::string Trim(std::string_view s) {
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
}

std::string Left(std::string_view s, int32_t length) {
    checkLength(length);
    return std::string(s.substr(0, static_cast<size_t>(length)));
}

std::string Right(std::string_view s, int32_t length) {
    checkLength(length);
    // Without the min, a length above the size would make the subtraction below wrap.
    const size_t n = std::min(s.size(), static_cast<size_t>(length));
    return std::string(s.substr(s.size() - n));
}

std::string Mid(std::string_view s, int32_t start) {
    if (start < 1) raiseRuntimeError(vberr::InvalidProcedureCall);
    const auto from = static_cast<size_t>(start) - 1;
    // substr throws for a position past the end, so such a start is answered with an empty text
    // here.
    return from >= s.size() ? std::string{} : std::string(s.substr(from));
}

std::string Mid(std::string_view s, int32_t start, int32_t length) {
    checkLength(length);
    if (start < 1) raiseRuntimeError(vberr::InvalidProcedureCall);
    const auto from = static_cast<size_t>(start) - 1;
    return from >= s.size() ? std::string{} : std::string(s.substr(from, static_cast<size_t>(length)));
}

int32_t InStr(std::string_view s, std::string_view find, VbCompareMethod compare) {
    return InStr(1, s, find, compare);
}

int32_t InStr(int32_t start, std::string_view s, std::string_view find, VbCompareMethod compare) {
    if (start < 1) raiseRuntimeError(vberr::InvalidProcedureCall);
    const auto from = static_cast<size_t>(start) - 1;
    // A start one past the end is still allowed, which matters for an empty find: InStr(4, "abc",
    // "") gives 4 and InStr(5, "abc", "") gives 0. An empty s gives 0 even for an empty find.
    if (s.empty() || from > s.size()) return 0;
    if (find.empty()) return start;
    const size_t at = findFrom(s, find, from, compare);
    return at == std::string_view::npos ? 0 : static_cast<int32_t>(at) + 1;
}

int32_t InStrRev(std::string_view s, std::string_view find, VbCompareMethod compare) {
    if (s.empty()) return 0;
    if (find.empty()) return static_cast<int32_t>(s.size());
    if (compare == vbBinaryCompare) {
        const size_t at = s.rfind(find);
        return at == std::string_view::npos ? 0 : static_cast<int32_t>(at) + 1;
    }
    // The test comes before the decrement, so the unsigned i can reach 0 and stop. For "abcab" and
    // "AB", i starts at 4, offset 3 is tried first and the result is 4. With a find longer than s
    // the body does not run.
    for (size_t i = s.size() >= find.size() ? s.size() - find.size() + 1 : 0; i-- > 0;)
        if (iequals(s.substr(i, find.size()), find)) return static_cast<int32_t>(i) + 1;
    return 0;
}

std::string Replace(std::string_view s, std::string_view find, std::string_view replacement, VbCompareMethod compare) {
    if (find.empty()) return std::string(s);
    std::string r;
    size_t from = 0;
    // The search goes on after the match in s, so inserted text is not searched again: "aaa" with
    // "aa" replaced by "a" gives "aa".
    for (size_t at; (at = findFrom(s, find, from, compare)) != std::string_view::npos; from = at + find.size()) {
        r.append(s.substr(from, at - from));
        r.append(replacement);
    }
    r.append(s.substr(from));
    return r;
}

std::vector<std::string> Split(std::string_view s, std::string_view delimiter) {
    std::vector<std::string> parts;
    if (s.empty()) return parts;
    if (delimiter.empty()) {
        parts.emplace_back(s);
        return parts;
    }
    size_t from = 0;
    for (size_t at; (at = s.find(delimiter, from)) != std::string_view::npos; from = at + delimiter.size())
        parts.emplace_back(s.substr(from, at - from));
    // The rest after the last delimiter is a part even when empty: "a,,b," gives "a", "", "b", "".
    parts.emplace_back(s.substr(from));
    return parts;
}

std::string Join(const std::vector<std::string>& parts, std::string_view delimiter) {
    std::string r;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i != 0) r.append(delimiter);
        r.append(parts[i]);
    }
    return r;
}

double Val(std::string_view s) {
    std::string text;
    text.reserve(s.size());
    for (char c : s)
        if (!isValBlank(c)) text += c;

    if (text.size() >= 2 && text[0] == '&' && (fold(text[1]) == 'h' || fold(text[1]) == 'o')) {
        const int radix = fold(text[1]) == 'h' ? 16 : 8;
        size_t end = 2;
        // Stops at the first character that is no digit of the radix, so "&O178" reads octal 17,
        // which is 15.
        while (end < text.size() && detail::radixDigit(text[end], radix) >= 0)
            ++end;
        int32_t value = 0;
        if (!detail::radixValue(std::string_view(text).substr(2, end - 2), radix, value))
            raiseRuntimeError(vberr::Overflow);
        return value;
    }

    // The longest start of the form [sign] digits [. digits] [E|D [sign] digits].
    detail::DecimalParts parts;
    // length marks where the number ends, and what follows is ignored: "12abc" gives 12.
    const size_t length = detail::scanDecimal(text, true, parts);
    if (length == 0) return 0;
    double value = 0;
    if (detail::decimalValue(std::string_view(text).substr(0, length), parts, value) == detail::DecimalRead::Overflow)
        raiseRuntimeError(vberr::Overflow);
    return value == 0 ? 0 : value; // no negative zero
}

std::string Space(int32_t n) {
    checkLength(n);
    return std::string(static_cast<size_t>(n), ' ');
}

std::string String(int32_t n, char c) {
    checkLength(n);
    return std::string(static_cast<size_t>(n), c);
}

} // namespace platform
