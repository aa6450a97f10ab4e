// Text helpers with the VB runtime's semantics. Strings are UTF-8 bytes; case folding is ASCII only;
// positions count from 1.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// ASCII case-insensitive comparison (-1, 0, 1), equality and hash.
int compareText(std::string_view a, std::string_view b) noexcept;
bool iequals(std::string_view a, std::string_view b) noexcept;
size_t ihash(std::string_view s) noexcept;

// Not noexcept on purpose: unordered containers then keep each node's hash instead of hashing the
// keys they walk past during a look-up.
struct CaseInsensitiveHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return ihash(s); }
};
struct CaseInsensitiveEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return iequals(a, b); }
};
struct CaseInsensitiveLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return compareText(a, b) < 0; }
};

enum VbCompareMethod : int32_t { vbBinaryCompare = 0, vbTextCompare = 1 };

std::string UCase(std::string_view s);
std::string LCase(std::string_view s);
std::string Trim(std::string_view s); // spaces only, as VB
std::string LTrim(std::string_view s);
std::string RTrim(std::string_view s);
// Left/Right raise 5 for a negative length; Mid raises 5 for start < 1 or a negative length. Mid without
// a length takes the rest of the text.
std::string Left(std::string_view s, int32_t length);
std::string Right(std::string_view s, int32_t length);
std::string Mid(std::string_view s, int32_t start);
std::string Mid(std::string_view s, int32_t start, int32_t length);
// Position of find in s from `start` (1-based), 0 when absent; InStr(start, s, "") gives start.
int32_t InStr(std::string_view s, std::string_view find, VbCompareMethod compare = vbBinaryCompare);
int32_t InStr(int32_t start, std::string_view s, std::string_view find, VbCompareMethod compare = vbBinaryCompare);
int32_t InStrRev(std::string_view s, std::string_view find, VbCompareMethod compare = vbBinaryCompare);
std::string Replace(std::string_view s, std::string_view find, std::string_view replacement,
                    VbCompareMethod compare = vbBinaryCompare);
// Split of "" gives an empty list, as VB's Split gives an empty array.
std::vector<std::string> Split(std::string_view s, std::string_view delimiter = " ");
std::string Join(const std::vector<std::string>& parts, std::string_view delimiter = " ");
// The number at the start of s, skipping blanks, tabs and line feeds anywhere in it ("1 2" gives 12);
// "&H" and "&O" prefixes (up to four digits an Integer, up to eight a Long, as signed); 0 for none.
// Raises 6 for a number beyond the range of a Double.
double Val(std::string_view s);
std::string Space(int32_t n);
std::string String(int32_t n, char c);

} // namespace platform
