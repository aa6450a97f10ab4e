// What the entities, factories, summary rows and local-symbol lists share: their error numbers and texts,
// the text limits counted in characters, opening a row set on the shared connection with a statement
// chosen for its backend, and the trap of a factory's single-row loaders. Library internals, installed only
// because the summary-list template uses them.
#pragma once
#include "dbaccess/Recordset.h"
#include "dbaccess/Sql.h"
#include "dbaccess/Value.h"
#include "platform/Error.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ledgerly::detail {

inline constexpr const char* ProjectName = "Ledgerly2";
inline constexpr int32_t ObjectErrorBase = static_cast<int32_t>(0x80040000u);
inline constexpr int32_t SetTwiceError = ObjectErrorBase + 1;
inline constexpr int32_t LoadFailedError = ObjectErrorBase + 10501; // 0x80042905
inline constexpr int32_t NotSupportedError = 445;
inline constexpr const char* NotSupportedText = "Object doesn't support this action";
inline constexpr const char* ApplicationDefinedText = "Application-defined or object-defined error";

// 445 from the project: an invalid entity cannot be applied, a list cannot be loaded twice.
[[noreturn]] void raiseNotSupported();
// The same with what stands in the way after the text: "Object doesn't support this action. <why>".
[[noreturn]] void raiseNotSupported(std::string_view why);
// 0x80040001 from the project: a summary row's column written a second time.
[[noreturn]] void raiseSetTwice();
// 91, the object-not-set error, with the class and member as source.
[[noreturn]] void raiseNoObject(std::string_view className, std::string_view member);
// 5, the collection's invalid-argument error.
[[noreturn]] void raiseInvalidArgument(std::string_view className, std::string_view member);

// A row column written once: only while it still holds its initial value.
template <class T> void setOnce(T& field, const T& initial, T value) {
    if (!(field == initial)) raiseSetTwice();
    field = std::move(value);
}

// Lengths and cuts in characters (UTF-8 code points), as the defined sizes count them.
int32_t charCount(std::string_view text);
std::string leftChars(std::string_view text, int32_t count);

// A statement in the form each backend needs (names ordered by their bytes on both).
struct Statement {
    dbaccess::Sql sqlite;
    dbaccess::Sql postgres;
};
inline constexpr Statement same(dbaccess::Sql both) {
    return {both, both};
}

// A row set opened on the shared connection (opened here on first use).
std::shared_ptr<dbaccess::Recordset> openRecordset(const Statement& statement,
                                                   const std::vector<dbaccess::Value>& params,
                                                   dbaccess::CursorTypeEnum cursorType = dbaccess::adOpenStatic,
                                                   dbaccess::LockTypeEnum lockType = dbaccess::adLockOptimistic);

// Runs a single-row loader's steps; any failure becomes 0x80042905 with the source sourcePrefix + the
// progress marker reached + ")" and the description "Error occurred: <number> - <description>". body
// receives the marker (100 at the start) and advances it.
[[noreturn]] void raiseLoadFailed(const char* sourcePrefix, int32_t marker, int32_t number, const std::string& text);

template <class Body> auto trapLoad(const char* sourcePrefix, Body&& body) {
    int32_t marker = 100;
    try {
        return body(marker);
    } catch (const platform::Error& e) {
        raiseLoadFailed(sourcePrefix, marker, e.number(), e.description());
    } catch (const std::exception& e) {
        raiseLoadFailed(sourcePrefix, marker, 0, e.what());
    }
}

} // namespace ledgerly::detail
