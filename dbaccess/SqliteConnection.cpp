// The SQLite backend: one file, WAL journal, a busy timeout, statements prepared once per connection
// and reused. Date-times are stored as integer milliseconds; a column's declared type tells the row
// set what it holds.
#include "dbaccess/Backends.h"

#include <sqlite3.h>

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>

namespace dbaccess {

namespace {

constexpr int BusyTimeoutMs = 2000;
constexpr int32_t Unlimited = 2147483647;

bool contains(const std::string& upper, const char* part) {
    return upper.find(part) != std::string::npos;
}

// The kind and width a declared type gives; null for an expression (the value then decides the kind).
ColumnInfo describe(const char* name, const char* declared) {
    ColumnInfo c;
    c.name = name ? name : "";
    if (!declared) {
        c.kind = ValueKind::Null;
        c.definedSize = Unlimited;
        return c;
    }
    std::string upper(declared);
    for (char& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (contains(upper, "DATETIME")) {
        c.kind = ValueKind::DateTime;
        c.definedSize = 8;
    } else if (contains(upper, "SMALLINT")) {
        c.kind = ValueKind::Integer;
        c.definedSize = 2;
    } else if (contains(upper, "INT") || contains(upper, "BOOLEAN")) {
        c.kind = ValueKind::Integer;
        c.definedSize = contains(upper, "BOOLEAN") ? 2 : 4;
    } else if (contains(upper, "CURRENCY")) {
        c.kind = ValueKind::Integer;
        c.definedSize = 8;
    } else if (contains(upper, "REAL")) {
        c.kind = ValueKind::Real;
        c.definedSize = 4;
    } else if (contains(upper, "DOUB") || contains(upper, "FLOA")) {
        c.kind = ValueKind::Real;
        c.definedSize = 8;
    } else if (contains(upper, "BLOB")) {
        c.kind = ValueKind::Blob;
        c.definedSize = Unlimited;
    } else {
        c.kind = ValueKind::Text;
        c.definedSize = Unlimited;
        if (auto open = upper.find('('); open != std::string::npos)
            c.definedSize = static_cast<int32_t>(std::strtol(upper.c_str() + open + 1, nullptr, 10));
    }
    return c;
}

// SQLite's LIKE folds ASCII letters only; this gives PostgreSQL's ascii_fold() the same meaning here, so
// that one statement text serves both backends.
void asciiFold(sqlite3_context* context, int, sqlite3_value** args) {
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
    std::string folded(text, size_t(sqlite3_value_bytes(args[0])));
    for (char& ch : folded)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    sqlite3_result_text(context, folded.data(), int(folded.size()), SQLITE_TRANSIENT);
}

class SqliteConnection final : public Connection {
public:
    explicit SqliteConnection(const ConnectionTarget& target) {
        dataStoreName_ = target.dataStoreName;
        if (target.defaultFile) makeFolder(target.sqlitePath);
        const int rc = sqlite3_open_v2(target.sqlitePath.c_str(), &db_,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            DbError e = engineError("open", rc);
            sqlite3_close(db_);
            db_ = nullptr;
            throw DbException(std::move(e), "dbaccess.Connection::Open");
        }
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, BusyTimeoutMs);
        sqlite3_create_function(db_, "ascii_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &asciiFold, nullptr,
                                nullptr);
        open_ = true;
        try {
            pragma("PRAGMA journal_mode=WAL");
            pragma("PRAGMA synchronous=NORMAL");
            pragma("PRAGMA foreign_keys=ON");
        } catch (...) {
            closeBackend();
            open_ = false;
            throw;
        }
    }
    ~SqliteConnection() override { closeBackend(); }

    Backend backend() const override { return Backend::SQLite; }

protected:
    ResultSet run(std::string_view text, const std::vector<Value>& params) override {
        sqlite3_stmt* stmt = prepared(text);
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        for (size_t i = 0; i < params.size(); ++i) {
            const std::string name = "$" + std::to_string(i + 1);
            const int index = sqlite3_bind_parameter_index(stmt, name.c_str());
            if (index == 0) continue; // a statement need not use every value
            bind(stmt, index, params[i]);
        }
        ResultSet result;
        const int columns = sqlite3_column_count(stmt);
        for (int c = 0; c < columns; ++c)
            result.columns.push_back(describe(sqlite3_column_name(stmt, c), sqlite3_column_decltype(stmt, c)));
        for (;;) {
            const int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) {
                const int code = sqlite3_extended_errcode(db_);
                sqlite3_reset(stmt);
                fail(engineError("execute", code), "execute");
            }
            std::vector<Value> row;
            row.reserve(size_t(columns));
            for (int c = 0; c < columns; ++c)
                row.push_back(read(stmt, c, result.columns[size_t(c)]));
            result.rows.push_back(std::move(row));
        }
        result.rowsAffected = sqlite3_changes64(db_);
        sqlite3_reset(stmt);
        // Columns of expressions take the kind of their first value.
        for (size_t c = 0; c < result.columns.size(); ++c)
            if (result.columns[c].kind == ValueKind::Null)
                result.columns[c].kind = result.rows.empty() ? ValueKind::Text : result.rows[0][c].kind();
        return result;
    }

    void closeBackend() override {
        for (auto& [text, stmt] : statements_)
            sqlite3_finalize(stmt);
        statements_.clear();
        if (db_) sqlite3_close(db_);
        db_ = nullptr;
    }

private:
    static void makeFolder(const std::string& path) {
        // Each missing folder of the path is made; the last one, the data folder, is the user's alone.
        const auto slash = path.rfind('/');
        if (slash == std::string::npos || slash == 0) return;
        const std::string folder = path.substr(0, slash);
        for (size_t at = folder.find('/', 1); at != std::string::npos; at = folder.find('/', at + 1))
            ::mkdir(folder.substr(0, at).c_str(), 0755);
        if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return;
    }

    DbError engineError(const char* what, int code) const {
        DbError e;
        e.Description = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
        if (e.Description.empty() || e.Description == "not an error") e.Description = sqlite3_errstr(code);
        e.Source = std::string("dbaccess SQLite ") + what;
        e.SQLState = sqliteSqlState(code);
        e.NativeError = code;
        const int primary = code & 0xff;
        e.errorClass =
            primary == SQLITE_BUSY || primary == SQLITE_LOCKED ? ErrorClass::Transient : ErrorClass::Permanent;
        return e;
    }

    void pragma(const char* text) {
        char* message = nullptr;
        const int rc = sqlite3_exec(db_, text, nullptr, nullptr, &message);
        sqlite3_free(message);
        if (rc != SQLITE_OK) {
            DbError e = engineError("open", sqlite3_extended_errcode(db_));
            throw DbException(std::move(e), "dbaccess.Connection::Open");
        }
    }

    sqlite3_stmt* prepared(std::string_view text) {
        std::string key(text);
        if (auto found = statements_.find(key); found != statements_.end()) return found->second;
        sqlite3_stmt* stmt = nullptr;
        const int rc =
            sqlite3_prepare_v3(db_, text.data(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        if (rc != SQLITE_OK) fail(engineError("prepare", sqlite3_extended_errcode(db_)), "execute");
        statements_.emplace(std::move(key), stmt);
        return stmt;
    }

    static void bind(sqlite3_stmt* stmt, int index, const Value& v) {
        switch (v.kind()) {
        case ValueKind::Null:
            sqlite3_bind_null(stmt, index);
            break;
        case ValueKind::Integer:
            sqlite3_bind_int64(stmt, index, v.asInteger());
            break;
        case ValueKind::Real:
            sqlite3_bind_double(stmt, index, v.asReal());
            break;
        case ValueKind::Text:
            sqlite3_bind_text64(stmt, index, v.asText().data(), v.asText().size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        case ValueKind::Blob:
            // An empty array is stored as an empty blob, not as Null.
            sqlite3_bind_blob64(stmt, index, v.asBlob().empty() ? "" : static_cast<const void*>(v.asBlob().data()),
                                v.asBlob().size(), SQLITE_TRANSIENT);
            break;
        case ValueKind::DateTime:
            sqlite3_bind_int64(stmt, index, v.asDateTime().ms);
            break;
        }
    }

    static Value read(sqlite3_stmt* stmt, int c, const ColumnInfo& column) {
        switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_NULL:
            return {};
        case SQLITE_INTEGER: {
            const int64_t i = sqlite3_column_int64(stmt, c);
            if (column.kind == ValueKind::DateTime) return DateTime{i};
            if (column.kind == ValueKind::Real) return double(i);
            return i;
        }
        case SQLITE_FLOAT:
            return sqlite3_column_double(stmt, c);
        case SQLITE_BLOB: {
            const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, c));
            return Bytes(data, data + sqlite3_column_bytes(stmt, c));
        }
        default: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            return std::string(text, size_t(sqlite3_column_bytes(stmt, c)));
        }
        }
    }

    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*, std::less<>> statements_;
};

} // namespace

std::shared_ptr<Connection> openSqlite(const ConnectionTarget& target) {
    return std::make_shared<SqliteConnection>(target);
}

} // namespace dbaccess
