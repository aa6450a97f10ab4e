/*
 * Turns a connection string into a target that says which backend to use, where the data is and
 * what name to show to people. An empty string means the default SQLite file, a prefix selects a
 * named file, and URIs or keyword strings go to the PostgreSQL client library's parser. The
 * password is kept apart from the shown name so that scrubbed() can later mask it in messages.
 */
#include "dbaccess/ConnectionString.h"

#include "platform/Text.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <memory>

namespace dbaccess {

namespace {

// Takes fixed texts only, and callers must keep it so: the string being read may hold a password.
[[noreturn]] void refuse(const char* description) {
    DbError e;
    e.Number = errnum::InvalidArgument;
    e.Description = description;
    e.Source = "dbaccess";
    e.SQLState = "08001";
    throw DbException(std::move(e), "dbaccess.Connection::Open");
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

ConnectionTarget parsePostgres(std::string_view text) {
    ConnectionTarget target;
    target.backend = Backend::PostgreSQL;
    target.conninfo = std::string(text);
    char* message = nullptr;
    // The parser needs text that ends in NUL, which the copy in conninfo provides. The options own
    // their values, so whatever is needed later is copied out before they are freed on return.
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(
        PQconninfoParse(target.conninfo.c_str(), &message), &PQconninfoFree);
    // The parser's message may quote part of the string, and with it part of a password: it is dropped.
    if (message) PQfreemem(message);
    if (!options) refuse("The PostgreSQL connection string cannot be read (a keyword string or a URI is expected)");
    std::string user, host, hostaddr, port, dbname;
    // The list ends at an entry without a keyword; an entry without a value was not set.
    for (PQconninfoOption* o = options.get(); o->keyword; ++o) {
        if (!o->val) continue;
        std::string_view key = o->keyword;
        if (key == "user")
            user = o->val;
        else if (key == "host")
            host = o->val;
        else if (key == "hostaddr")
            hostaddr = o->val;
        else if (key == "port")
            port = o->val;
        else if (key == "dbname")
            dbname = o->val;
        else if (key == "password")
            target.password = o->val;
    }
    std::string name = "postgresql://";
    if (!user.empty()) name += user + "@";
    name += host.empty() ? hostaddr : host;
    if (!port.empty()) name += ":" + port;
    if (!dbname.empty()) name += "/" + dbname;
    target.dataStoreName = std::move(name);
    return target;
}

} // namespace

std::string defaultDatabasePath() {
    std::string base;
    // A relative path in the variable is ignored, as if it were unset. Without HOME as well, the
    // base becomes "./.local/share".
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : ".") + "/.local/share";
    }
    return base + "/tradingkit/infobase.sqlite";
}

ConnectionTarget parseConnectionString(std::string_view text) {
    if (text.empty()) {
        ConnectionTarget target;
        target.sqlitePath = defaultDatabasePath();
        target.dataStoreName = "sqlite:" + target.sqlitePath;
        target.defaultFile = true;
        return target;
    }
    // Tested before the search for "=", so that a file such as "sqlite:a=b.db" is not taken for a
    // keyword string.
    if (startsWith(text, "sqlite:")) {
        ConnectionTarget target;
        target.sqlitePath = std::string(text.substr(7));
        if (target.sqlitePath.empty()) refuse("The SQLite connection string names no file");
        target.dataStoreName = std::string(text);
        return target;
    }
    if (startsWith(text, "postgresql://") || startsWith(text, "postgres://") ||
        text.find('=') != std::string_view::npos)
        return parsePostgres(text);
    refuse("The connection string is neither \"sqlite:<path>\" nor a PostgreSQL URI or keyword string");
}

std::string scrubbed(std::string text, std::string_view secret) {
    // An empty text is found at every position, so without this exit the loop would keep inserting
    // asterisks without end.
    if (secret.empty()) return text;
    // The search resumes after the eight asterisks just written. Otherwise a secret such as "**"
    // would be found in its own replacement again and again.
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 8))
        text.replace(at, secret.size(), "********");
    return text;
}

} // namespace dbaccess
