// The PostgreSQL backend on the client library. Values go as parameters, never in the text: bytes in
// binary form (bytea), everything else as text whose type the server takes from where the parameter
// stands. Statements are prepared once per connection and reused. Results come as text and are read
// by their column's type.
#include "dbaccess/Backends.h"

#include "platform/Calendar.h"

#include <libpq-fe.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace dbaccess {

namespace {

// The size reported for columns with no declared length.
constexpr int32_t Unlimited = 2147483647;
constexpr int64_t MsPerDay = 86'400'000;

// Type numbers of the server's built-in types.
enum : Oid {
    BoolOid = 16,
    ByteaOid = 17,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    Float4Oid = 700,
    Float8Oid = 701,
    BpcharOid = 1042,
    VarcharOid = 1043,
    TimestampOid = 1114,
    NumericOid = 1700,
};

// Writes the form that parseDateTime reads back, always with three decimals. Rounding the day down
// keeps the rest of the day from going negative: -1 ms is day -1 with 86,399,999 ms left, which
// prints as 23:59:59.999.
std::string dateTimeText(DateTime value) {
    const int64_t day = platform::calendar::floorDiv(value.ms, MsPerDay);
    const int64_t ms = value.ms - day * MsPerDay;
    const auto civil = platform::calendar::civilDate(day);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02lld:%02lld:%02lld.%03lld", static_cast<long long>(civil.year),
                  civil.month, civil.day, static_cast<long long>(ms / 3'600'000),
                  static_cast<long long>(ms / 60'000 % 60), static_cast<long long>(ms / 1000 % 60),
                  static_cast<long long>(ms % 1000));
    return text;
}

// "YYYY-MM-DD HH:MM:SS[.fff]" as the server writes a timestamp without zone.
DateTime parseDateTime(const char* text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int consumed = 0;
    // %n stores how many characters were read, which is where a fraction, if there is one, begins.
    std::sscanf(text, "%d-%d-%d %d:%d:%d%n", &year, &month, &day, &hour, &minute, &second, &consumed);
    int64_t ms = 0;
    const char* rest = text + consumed;
    if (*rest == '.') {
        // The first digit counts hundreds of milliseconds, so ".25" gives 200 + 50 = 250. After
        // three digits the scale reaches 0 and further digits add nothing: ".123456" gives 123.
        int64_t scale = 100;
        for (++rest; *rest >= '0' && *rest <= '9'; ++rest, scale /= 10)
            ms += (*rest - '0') * scale;
    }
    const int64_t dayNumber = platform::calendar::dayNumber(year, month, day);
    return {dayNumber * MsPerDay + ((int64_t(hour) * 60 + minute) * 60 + second) * 1000 + ms};
}

// Takes both letter cases; any other character counts as 0.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

// Picks the kind that read will use to parse the column's text, so the two must agree. A type not
// listed here, such as date, comes through as the server's own text.
ColumnInfo describe(const PGresult* res, int c) {
    ColumnInfo info;
    info.name = PQfname(res, c);
    // varchar(50) reports 54 and gives a size of 50; a column without a limit reports -1 and gets
    // Unlimited.
    const int mod = PQfmod(res, c);
    switch (PQftype(res, c)) {
    case BoolOid:
    case Int2Oid:
        info.kind = ValueKind::Integer;
        info.definedSize = 2;
        break;
    case Int4Oid:
        info.kind = ValueKind::Integer;
        info.definedSize = 4;
        break;
    case Int8Oid:
        info.kind = ValueKind::Integer;
        info.definedSize = 8;
        break;
    case Float4Oid:
        info.kind = ValueKind::Real;
        info.definedSize = 4;
        break;
    case Float8Oid:
    case NumericOid:
        info.kind = ValueKind::Real;
        info.definedSize = 8;
        break;
    case TimestampOid:
        info.kind = ValueKind::DateTime;
        info.definedSize = 8;
        break;
    case ByteaOid:
        info.kind = ValueKind::Blob;
        info.definedSize = Unlimited;
        break;
    case VarcharOid:
    case BpcharOid:
        info.kind = ValueKind::Text;
        info.definedSize = mod >= 4 ? mod - 4 : Unlimited; // the declared length, four bytes of header added
        break;
    default:
        info.kind = ValueKind::Text;
        info.definedSize = Unlimited;
        break;
    }
    return info;
}

Value read(const PGresult* res, int row, int c, ValueKind kind, Oid type) {
    // Must come first: the library returns an empty string for a null field, which would otherwise
    // be read as 0 or as empty text.
    if (PQgetisnull(res, row, c)) return {};
    const char* text = PQgetvalue(res, row, c);
    switch (kind) {
    case ValueKind::Integer:
        // The server writes a boolean as "t" or "f", which strtoll would read as 0 in both cases.
        if (type == BoolOid) return int64_t(text[0] == 't' ? 1 : 0);
        return int64_t(std::strtoll(text, nullptr, 10));
    case ValueKind::Real:
        return std::strtod(text, nullptr);
    case ValueKind::DateTime:
        return parseDateTime(text);
    case ValueKind::Blob: {
        // Hex form: "\x" then two digits a byte.
        const size_t length = size_t(PQgetlength(res, row, c));
        Bytes bytes;
        // The text \x0aff becomes the two bytes 10 and 255.
        if (length >= 2 && text[0] == '\\' && text[1] == 'x') {
            bytes.reserve((length - 2) / 2);
            for (size_t i = 2; i + 1 < length; i += 2)
                bytes.push_back(static_cast<uint8_t>(hexDigit(text[i]) * 16 + hexDigit(text[i + 1])));
        }
        return bytes;
    }
    default:
        return std::string(text, size_t(PQgetlength(res, row, c)));
    }
}

// Whether the SQL state says the failure may pass: the connection lost, the server going down or
// starting, a lock not granted, a serialisation failure or a deadlock.
bool transientState(std::string_view state) {
    // Class 08 matches on its first two characters, so the 08006 that check sets for a lost
    // connection counts too; the other states must match in full.
    return state.substr(0, 2) == "08" || state == "57P01" || state == "57P02" || state == "57P03" || state == "55P03" ||
           state == "40001" || state == "40P01";
}

// One session with the server. The constructor connects or throws, run executes statements, and
// closeBackend ends the session together with the statements prepared in it.
class PostgresConnection final : public Connection {
public:
    explicit PostgresConnection(const ConnectionTarget& target) {
        dataStoreName_ = target.dataStoreName;
        secret_ = target.password;
        // The string is expanded by the client library; client_encoding first, so that the string may
        // still set it, and a connect timeout, so that an unreachable server does not hold a worker.
        const char* keys[] = {"client_encoding", "connect_timeout", "dbname", nullptr};
        const char* values[] = {"UTF8", "10", target.conninfo.c_str(), nullptr};
        // The library returns a connection object even when the attempt fails, so the status is
        // tested as well as the pointer. The final 1 is what makes it expand the string given as
        // dbname.
        conn_ = PQconnectdbParams(keys, values, 1);
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
            DbError e;
            // The message belongs to conn_ and has to be copied before PQfinish frees it.
            e.Description = scrubbed(conn_ ? PQerrorMessage(conn_) : "out of memory", secret_);
            while (!e.Description.empty() && (e.Description.back() == '\n' || e.Description.back() == ' '))
                e.Description.pop_back();
            e.Source = "dbaccess PostgreSQL open";
            e.SQLState = "08001";
            // Reachable but refusing this login or database: no use trying again.
            const PGPing ping = PQpingParams(keys, values, 1);
            // No response, or a server that answers but is not accepting connections yet, may
            // pass. If the ping succeeds, the server is up and turned this login or database down,
            // so the failure is Permanent.
            e.errorClass =
                ping == PQPING_NO_RESPONSE || ping == PQPING_REJECT ? ErrorClass::Transient : ErrorClass::Permanent;
            // The destructor does not run for an object whose constructor throws, so the
            // connection is released here.
            if (conn_) PQfinish(conn_);
            conn_ = nullptr;
            throw DbException(std::move(e), "dbaccess.Connection::Open");
        }
        // Without a processor of its own the library prints notices to stderr.
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr); // informational messages are ignored
        open_ = true;
    }
    // Does nothing more if the backend was closed before, since conn_ is then null.
    ~PostgresConnection() override { closeBackend(); }

    Backend backend() const override { return Backend::PostgreSQL; }

protected:
    // Turns the parameters into the parallel arrays the library expects, prepares or reuses the
    // statement, executes it and copies the whole result out before it is freed. Failures leave
    // through check or failValue as exceptions.
    ResultSet run(std::string_view text, const std::vector<Value>& params) override {
        // Sized once and not resized afterwards: values holds pointers into these strings, and
        // they must stay put until the statement has run.
        std::vector<std::string> texts(params.size());
        std::vector<const char*> values(params.size(), nullptr);
        std::vector<int> lengths(params.size(), 0);
        std::vector<int> formats(params.size(), 0);
        // Type 0 lets the server infer the type; blobs alone name theirs.
        std::vector<Oid> types(params.size(), 0);
        for (size_t i = 0; i < params.size(); ++i) {
            const Value& v = params[i];
            switch (v.kind()) {
            // The pointer stays null, which the library sends as SQL NULL.
            case ValueKind::Null:
                break;
            case ValueKind::Integer:
                texts[i] = std::to_string(v.asInteger());
                break;
            case ValueKind::Real: {
                const double d = v.asReal();
                // Refused before anything is sent, so the session and its transaction are not
                // touched.
                if (!std::isfinite(d)) failValue("A value that is not a finite number cannot be stored");
                char buffer[32];
                // 17 significant digits bring back exactly the same double; 0.1 goes out as
                // 0.10000000000000001. The longest such text has 24 characters, so 32 are enough.
                std::snprintf(buffer, sizeof buffer, "%.17g", d);
                texts[i] = buffer;
                break;
            }
            case ValueKind::Text:
                texts[i] = v.asText();
                break;
            case ValueKind::DateTime:
                texts[i] = dateTimeText(v.asDateTime());
                break;
            case ValueKind::Blob:
                types[i] = ByteaOid;
                formats[i] = 1;
                // data() of an empty vector may be null, and a null pointer would store NULL
                // instead of a blob of length 0.
                values[i] = v.asBlob().empty() ? "" : reinterpret_cast<const char*>(v.asBlob().data());
                lengths[i] = int(v.asBlob().size());
                // Skips the text step below, which would replace the blob's pointer with that of
                // an empty string.
                continue;
            }
            if (!v.isNull()) {
                values[i] = texts[i].c_str();
                lengths[i] = int(texts[i].size());
            }
        }
        const std::string& name = prepared(text, types);
        // The holder frees the result also when check throws. The final 0 asks for results as
        // text, the form read expects.
        std::unique_ptr<PGresult, decltype(&PQclear)> res(
            PQexecPrepared(conn_, name.c_str(), int(params.size()), values.data(), lengths.data(), formats.data(), 0),
            &PQclear);
        check(res.get(), "execute");
        ResultSet result;
        const int columns = PQnfields(res.get());
        for (int c = 0; c < columns; ++c)
            result.columns.push_back(describe(res.get(), c));
        const int rows = PQntuples(res.get());
        result.rows.reserve(size_t(rows));
        for (int r = 0; r < rows; ++r) {
            std::vector<Value> row;
            row.reserve(size_t(columns));
            for (int c = 0; c < columns; ++c)
                row.push_back(read(res.get(), r, c, result.columns[size_t(c)].kind, PQftype(res.get(), c)));
            result.rows.push_back(std::move(row));
        }
        const char* affected = PQcmdTuples(res.get());
        // An UPDATE of three rows reports "3". A statement such as CREATE TABLE reports no count,
        // and the number of returned rows, 0 there, is used.
        result.rowsAffected = affected && *affected ? std::strtoll(affected, nullptr, 10) : rows;
        return result;
    }

    // Prepared statements live in the session, so their names are forgotten with it. Setting conn_
    // to null makes a second call harmless.
    void closeBackend() override {
        if (conn_) PQfinish(conn_);
        conn_ = nullptr;
        statements_.clear();
    }

private:
    // Raises a value the layer itself rejects, so the number is InvalidArgument rather than
    // ProviderError and the class stays Permanent.
    [[noreturn]] void failValue(const char* description) {
        DbError e;
        e.Number = errnum::InvalidArgument;
        e.Description = description;
        e.Source = "dbaccess PostgreSQL";
        e.SQLState = "22023";
        fail(std::move(e), "execute");
    }

    // Returns if the command succeeded, with or without rows; otherwise gathers the details and
    // raises. A null result, as when memory runs out, counts as a fatal error.
    void check(const PGresult* res, const char* what) {
        const ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
        DbError e;
        const char* primary = res ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        // The result's primary message is preferred; without one, the connection's last message is
        // used.
        e.Description = primary ? primary : PQerrorMessage(conn_);
        while (!e.Description.empty() && (e.Description.back() == '\n' || e.Description.back() == ' '))
            e.Description.pop_back();
        const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
        const bool lost = PQstatus(conn_) != CONNECTION_OK;
        // A failure noticed on the client side has no state from the server. It gets 08006 if the
        // connection is gone and HY000 otherwise.
        e.SQLState = state ? state : (lost ? "08006" : "HY000");
        e.Source = std::string("dbaccess PostgreSQL ") + what;
        // A deadlock, 40P01, is Transient and a duplicate key, 23505, Permanent, but with the
        // connection lost the failure is Transient whatever its state.
        e.errorClass = lost || transientState(e.SQLState) ? ErrorClass::Transient : ErrorClass::Permanent;
        // A statement prepared before the failure may be gone with the session.
        if (lost) statements_.clear();
        fail(std::move(e), "execute");
    }

    // Returns the server-side name for this text, preparing it on first use. The reference points
    // into statements_ and holds until that map is cleared; adding entries does not move it.
    const std::string& prepared(std::string_view text, const std::vector<Oid>& types) {
        std::string key(text);
        // Parameter types are fixed when a statement is prepared, so they are part of the key. The
        // same text with one parameter ends in "b" for a blob and in "." for anything else, giving
        // two statements.
        for (Oid t : types)
            key += t == ByteaOid ? 'b' : '.';
        if (auto found = statements_.find(key); found != statements_.end()) return found->second;
        // Entries are removed only all at once, so the count plus one is a name not in use: s1,
        // then s2.
        std::string name = "s" + std::to_string(statements_.size() + 1);
        // The placeholders are $1, $2 ... on both backends: the text goes to the server as it is.
        std::unique_ptr<PGresult, decltype(&PQclear)> res(
            PQprepare(conn_, name.c_str(), std::string(text).c_str(), int(types.size()), types.data()), &PQclear);
        // Comes before the emplace, so that a text the server refused is not remembered as
        // prepared.
        check(res.get(), "prepare");
        return statements_.emplace(std::move(key), std::move(name)).first->second;
    }

    PGconn* conn_ = nullptr;
    // From statement text and parameter marks to the name used on the server.
    std::map<std::string, std::string> statements_;
};

} // namespace

// Either returns a connected object or lets the constructor's DbException through.
std::shared_ptr<Connection> openPostgres(const ConnectionTarget& target) {
    return std::make_shared<PostgresConnection>(target);
}

} // namespace dbaccess
