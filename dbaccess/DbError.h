// The errors of a database connection: what each failure left in the connection's error collection, the
// numbers and texts the layer raises with, and whether a failure is worth retrying.
//
// Every failure of the engine is raised as platform::Error(ProviderError, ...) with the engine's message
// and recorded, with its SQL state and native code, in the connection's collection until cleared.
//
// SQLite has no SQL states of its own; the layer gives its result codes these (the native error is the
// extended result code):
//   BUSY, LOCKED 55P03 | CONSTRAINT 23000 (UNIQUE, PRIMARYKEY 23505; NOTNULL 23502; FOREIGNKEY 23503;
//   CHECK 23514) | ERROR 42000 | READONLY 25006 | CANTOPEN 08001 | CORRUPT, NOTADB XX001 | FULL 53100 |
//   IOERR 58030 | TOOBIG 54000 | MISMATCH, RANGE 22023 | AUTH 28000 | ABORT 40000 | any other HY000
// PostgreSQL gives its own five-character states; its native error is 0.
#pragma once
#include "platform/Error.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dbaccess {

namespace errnum {
// Any failure reported by the database engine.
inline constexpr int32_t ProviderError = static_cast<int32_t>(0x80004005u);
// A row set's Update or Delete found the row changed or removed by another writer since it was read.
inline constexpr int32_t RowConflict = static_cast<int32_t>(0x80040E38u);
// A call on a connection or row set that is closed.
inline constexpr int32_t ObjectClosed = 3704;
// A call that needs a current row while there is none.
inline constexpr int32_t NoCurrentRow = 3021;
// A field name that the row set does not have.
inline constexpr int32_t ItemNotFound = 3265;
// An edit of a read-only row set.
inline constexpr int32_t NotUpdatable = 3251;
// An argument the layer cannot use (bad connection string, unknown procedure, wrong parameters).
inline constexpr int32_t InvalidArgument = 3001;
} // namespace errnum

inline constexpr const char* ObjectClosedText = "Operation is not allowed when the object is closed.";
inline constexpr const char* NoCurrentRowText = "Either BOF or EOF is True, or the current record has been deleted. "
                                                "Requested operation requires a current record.";
inline constexpr const char* ItemNotFoundText =
    "Item cannot be found in the collection corresponding to the requested name or ordinal.";
inline constexpr const char* NotUpdatableText = "Current Recordset does not support updating.";
inline constexpr const char* RowConflictText =
    "Row cannot be located for updating. Some values may have been changed since it was last read.";

// Whether a failure may pass by itself: the database busy or locked, the connection lost or the server
// not (yet) reachable. Anything else is Permanent.
enum class ErrorClass { Transient, Permanent };

struct DbError {
    int32_t Number = errnum::ProviderError;
    std::string Description;
    std::string Source;
    std::string SQLState;
    int32_t NativeError = 0;
    ErrorClass errorClass = ErrorClass::Permanent;
};

// What every failure of the layer raises: a platform::Error with the failure's details beside it.
class DbException : public platform::Error {
public:
    DbException(DbError detail, std::string source)
        : platform::Error(detail.Number, std::move(source), detail.Description), detail_(std::move(detail)) {}
    const DbError& detail() const noexcept { return detail_; }
    ErrorClass errorClass() const noexcept { return detail_.errorClass; }

private:
    DbError detail_;
};

// The connection's error collection: errors in the order they happened; Clear empties it. It keeps the
// last 100 errors, so that a connection whose errors nobody reads does not grow without end.
class Errors {
public:
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    const DbError& Item(int32_t index) const { return items_.at(size_t(index)); } // from 0
    const std::vector<DbError>& items() const { return items_; }
    void Clear() { items_.clear(); }
    void add(DbError error);

private:
    std::vector<DbError> items_;
};

// The SQL state of a SQLite extended result code, from the map above.
const char* sqliteSqlState(int extendedCode);

} // namespace dbaccess
