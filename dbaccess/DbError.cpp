/*
 * Caps the connection's error list at a fixed length and turns SQLite result codes into SQL
 * states, trying exact constraint codes before the broader primary codes.
 */
#include "dbaccess/DbError.h"

#include <sqlite3.h>

namespace dbaccess {

void Errors::add(DbError error) {
    constexpr size_t Kept = 100;
    // With 100 errors held, the next one pushes out the oldest, so index 0 then names what was the
    // second error.
    if (items_.size() >= Kept) items_.erase(items_.begin());
    items_.push_back(std::move(error));
}

const char* sqliteSqlState(int extendedCode) {
    switch (extendedCode) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        return "23505";
    case SQLITE_CONSTRAINT_NOTNULL:
        return "23502";
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        return "23503";
    case SQLITE_CONSTRAINT_CHECK:
        return "23514";
    default:
        break;
    }
    // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT, 517, gives 5,
    // SQLITE_BUSY, and so 55P03.
    switch (extendedCode & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return "55P03";
    case SQLITE_CONSTRAINT:
        return "23000";
    case SQLITE_ERROR:
        return "42000";
    case SQLITE_READONLY:
        return "25006";
    case SQLITE_CANTOPEN:
        return "08001";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return "XX001";
    case SQLITE_FULL:
        return "53100";
    case SQLITE_IOERR:
        return "58030";
    case SQLITE_TOOBIG:
        return "54000";
    case SQLITE_MISMATCH:
    case SQLITE_RANGE:
        return "22023";
    case SQLITE_AUTH:
        return "28000";
    case SQLITE_ABORT:
        return "40000";
    default:
        return "HY000";
    }
}

} // namespace dbaccess
