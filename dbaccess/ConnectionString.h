// Reading a connection string: which backend, where, and a name for people that leaves the password
// out. PostgreSQL strings are parsed by the client library's own parser (URI and keyword forms, quoting
// and escapes as the server's tools read them), so the name is built from the parsed fields, never by
// cutting the text.
#pragma once
#include "dbaccess/Connection.h"

#include <string>
#include <string_view>

namespace dbaccess {

struct ConnectionTarget {
    Backend backend = Backend::SQLite;
    std::string sqlitePath;    // SQLite: the file
    std::string conninfo;      // PostgreSQL: the string as given, handed only to the client library
    std::string dataStoreName; // "sqlite:<path>" or "postgresql://user@host:port/dbname"
    std::string password;      // only to scrub it from messages
    bool defaultFile = false;  // the empty string's default file, whose folder is made on opening
};

// Raises DbException (InvalidArgument, permanent) for a string it cannot read; the text of the error
// never repeats the string.
ConnectionTarget parseConnectionString(std::string_view connectionString);

// $XDG_DATA_HOME/tradingkit/infobase.sqlite, or ~/.local/share/tradingkit/infobase.sqlite.
std::string defaultDatabasePath();

// text with every occurrence of secret replaced by "********" (nothing for an empty secret).
std::string scrubbed(std::string text, std::string_view secret);

} // namespace dbaccess
