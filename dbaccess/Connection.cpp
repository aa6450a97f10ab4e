/*
 * Holds what both database backends share: the checks made before a statement runs, the recording
 * of failures and the opening of a connection. Plain statements pass through runText() and
 * procedure calls through their own argument checks, and both end in the backend's run(). Failures
 * passed to fail() have the password removed, are added to the connection's error list and are
 * then thrown. A connection from openConnection() has already had its schema migrations applied.
 */
#include "dbaccess/Connection.h"

#include "dbaccess/Backends.h"
#include "dbaccess/Schema.h"
#include "platform/Text.h"

#include <algorithm>

namespace dbaccess {

namespace {

constexpr Sql Begin = "BEGIN";
constexpr Sql Commit = "COMMIT";
constexpr Sql Rollback = "ROLLBACK";

[[noreturn]] void refuseCommand(const std::string& description) {
    DbError e;
    e.Number = errnum::InvalidArgument;
    e.Description = description;
    e.Source = "dbaccess";
    e.SQLState = "07001";
    throw DbException(std::move(e), "dbaccess.Connection::execute");
}

// PostgreSQL would end such a text at its NUL without a word; SQLite would keep it whole. Neither is
// given one.
bool holdsNul(const std::vector<Value>& params) {
    // Only text values are searched; bytes may hold zeros.
    return std::any_of(params.begin(), params.end(), [](const Value& v) {
        return v.kind() == ValueKind::Text && v.asText().find('\0') != std::string::npos;
    });
}

// Returns the error instead of throwing it, so that the caller can pass it to fail(), which
// records it.
DbError nulRefused() {
    DbError e;
    e.Number = errnum::InvalidArgument;
    e.Description = "A text that holds a NUL character cannot be stored";
    e.Source = "dbaccess";
    e.SQLState = "22021";
    return e;
}

// A parameter's value as the procedure's statement binds it, checked against its declared type.
Value boundValue(const Parameter& p) {
    const Value& v = p.value;
    // Null is accepted for every declared type, so it leaves before the conversions below.
    if (v.isNull()) return v;
    switch (p.Type) {
    case adInteger: {
        const int64_t i = v.asInteger();
        // Values are held in 64 bits but the declared type has 32, so 2147483648 is refused rather
        // than cut down.
        if (i < INT32_MIN || i > INT32_MAX) refuseCommand("The value of " + p.Name + " is out of range");
        return i;
    }
    case adDouble:
        return v.asReal();
    case adDate:
        // A value that is not yet a date is read as a number and converted, so the statement is
        // bound to a date either way.
        return v.kind() == ValueKind::DateTime ? v : Value(toDateTime(v.asReal()));
    case adVarChar:
        if (p.Size > 0 && int64_t(v.asText().size()) > p.Size)
            refuseCommand("The value of " + p.Name + " is longer than its size");
        return v;
    case adBinary:
        // For bytes the size must match exactly; it is not an upper limit.
        if (int64_t(v.asBlob().size()) != p.Size)
            refuseCommand("The size of " + p.Name + " is not the number of its bytes");
        return v;
    }
    // Reached when Type holds a number that none of the cases handles.
    refuseCommand("The type of " + p.Name + " is not one the layer binds");
}

} // namespace

// The derived part is already destroyed at this point, so closeBackend() cannot be called from
// here.
Connection::~Connection() = default;

void Connection::Close() {
    if (!open_) return;
    // Cleared before the backend closes, so a second Close() does nothing even if closeBackend()
    // throws.
    open_ = false;
    closeBackend();
}

void Connection::checkOpen(const char* procedure) const {
    if (!open_) {
        DbError e;
        e.Number = errnum::ObjectClosed;
        e.Description = ObjectClosedText;
        e.Source = "dbaccess";
        throw DbException(std::move(e), std::string("dbaccess.Connection::") + procedure);
    }
}

void Connection::fail(DbError error, const char* procedure) {
    // The password goes first, so neither the recorded error nor the thrown one contains it.
    // Recording must also come before the throw, which moves the error away.
    error.Description = scrubbed(std::move(error.Description), secret_);
    errors_.add(error);
    throw DbException(std::move(error), std::string("dbaccess.Connection::") + procedure);
}

// The open check comes first, then the NUL check, and only then does the backend see the
// statement. The procedure name ends up in the error's source.
ResultSet Connection::runText(std::string_view text, const std::vector<Value>& params, const char* procedure) {
    checkOpen(procedure);
    if (holdsNul(params)) fail(nulRefused(), procedure);
    return run(text, params);
}

ResultSet Connection::execute(Sql sql, std::initializer_list<Value> params) {
    return runText(sql.text(), std::vector<Value>(params), "execute");
}

ResultSet Connection::execute(Sql sql, const std::vector<Value>& params) {
    return runText(sql.text(), params, "execute");
}

ResultSet Connection::execute(const Command& command) {
    checkOpen("execute");
    const Procedure* procedure = findProcedure(command.CommandText);
    if (command.CommandType != adCmdStoredProc || !procedure)
        refuseCommand("The information base has no procedure of that name");
    if (command.Parameters.size() != procedure->parameters.size())
        refuseCommand(std::string(procedure->name) + " takes " + std::to_string(procedure->parameters.size()) +
                      " parameters");
    std::vector<Value> values;
    values.reserve(command.Parameters.size());
    for (size_t i = 0; i < command.Parameters.size(); ++i) {
        const Parameter& p = command.Parameters[i];
        // Parameters must agree in position and in name, ignoring case. Two swapped parameters are
        // therefore refused instead of being bound to each other's place. The message counts from
        // 1.
        if (!platform::iequals(p.Name, procedure->parameters[i]) || p.Direction != adParamInput)
            refuseCommand(std::string(procedure->name) + " takes " + std::string(procedure->parameters[i]) +
                          " as its input parameter " + std::to_string(i + 1));
        values.push_back(boundValue(p));
    }
    if (holdsNul(values)) fail(nulRefused(), "execute");
    return run(procedureStatement(*procedure).text(), values);
}

void Connection::beginTransaction() {
    execute(Begin);
}
void Connection::commitTransaction() {
    execute(Commit);
}
void Connection::rollbackTransaction() {
    execute(Rollback);
}

std::shared_ptr<Connection> openConnection(std::string_view connectionString) {
    const ConnectionTarget target = parseConnectionString(connectionString);
    std::shared_ptr<Connection> connection =
        target.backend == Backend::SQLite ? openSqlite(target) : openPostgres(target);
    // The caller gets the connection only after this succeeds; if it throws, the local pointer
    // gives up the connection.
    Migrations::apply(*connection);
    return connection;
}

} // namespace dbaccess
