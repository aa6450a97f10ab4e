// A connection to the information base: an embedded SQLite file (the default) or a PostgreSQL server.
// openConnection() picks the backend from the connection string, opens it and brings its schema up to
// date (see Schema.h) before it returns. Calls are synchronous and raise platform::Error on failure,
// after recording the failure in Errors().
//
// Connection strings: "sqlite:<path>"; a PostgreSQL URI ("postgresql://...", "postgres://...") or
// keyword string ("host=... dbname=..."); empty for the default file
// $XDG_DATA_HOME/tradingkit/infobase.sqlite (~/.local/share when the variable is unset; the folder is
// made with mode 0700). A password in the string is used to log in and goes nowhere else: not into
// errors, logs or dataStoreName().
//
// One connection belongs to one thread at a time; it is not locked.
#pragma once
#include "dbaccess/DbError.h"
#include "dbaccess/Sql.h"
#include "dbaccess/Value.h"
#include "platform/Object.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dbaccess {

enum class Backend { SQLite, PostgreSQL };

struct ColumnInfo {
    std::string name;
    ValueKind kind = ValueKind::Text;
    // Width in characters of a text column as declared (through views too); the byte width of a number;
    // 2147483647 for text and bytes without a limit.
    int32_t definedSize = 0;
};

struct ResultSet {
    std::vector<ColumnInfo> columns;
    std::vector<std::vector<Value>> rows;
    int64_t rowsAffected = 0;
};

// A stored-procedure call: a procedure of the information base and its parameters in order. The
// procedures are named statements of the layer (Schema.h), run with their parameters bound.
enum DataTypeEnum : int32_t { adInteger = 3, adDouble = 5, adDate = 7, adBinary = 128, adVarChar = 200 };
enum ParameterDirectionEnum : int32_t { adParamInput = 1 };
enum CommandTypeEnum : int32_t { adCmdStoredProc = 4 };

struct Parameter {
    std::string Name;
    DataTypeEnum Type = adInteger;
    ParameterDirectionEnum Direction = adParamInput;
    int32_t Size = 0; // bytes of an adBinary value, characters allowed for adVarChar
    Value value;
};

struct Command {
    CommandTypeEnum CommandType = adCmdStoredProc;
    std::string CommandText; // the procedure's name
    std::vector<Parameter> Parameters;

    static Parameter CreateParameter(std::string name, DataTypeEnum type, ParameterDirectionEnum direction,
                                     int32_t size, Value value) {
        return Parameter{std::move(name), type, direction, size, std::move(value)};
    }
};

class Recordset;

class Connection : public platform::Object {
public:
    ~Connection() override;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    virtual Backend backend() const = 0;
    bool isOpen() const { return open_; }
    // Closing twice is no error; every call but Errors() and dataStoreName() then raises 3704.
    void Close();

    // Runs one statement with its values bound to $1, $2 ... A text value that holds a NUL character is
    // refused (3001), on both backends, before anything runs.
    ResultSet execute(Sql sql, std::initializer_list<Value> params = {});
    ResultSet execute(Sql sql, const std::vector<Value>& params);
    // Runs a procedure of the information base.
    ResultSet execute(const Command& command);

    // A transaction around several calls; rollback leaves nothing of them.
    void beginTransaction();
    void commitTransaction();
    void rollbackTransaction();

    Errors& errors() { return errors_; }

    // Where the data is, for people: the file path, or the PostgreSQL user, host, port and database;
    // never a password.
    const std::string& dataStoreName() const { return dataStoreName_; }

protected:
    Connection() = default;
    // The backend runs statement text (constants, or the row set's own statements made from the
    // schema's names); failures go through fail().
    virtual ResultSet run(std::string_view text, const std::vector<Value>& params) = 0;
    virtual void closeBackend() = 0;
    [[noreturn]] void fail(DbError error, const char* procedure);
    void checkOpen(const char* procedure) const;

    bool open_ = false;
    std::string dataStoreName_;
    std::string secret_; // the password, only to scrub it from engine messages

private:
    friend class Recordset;
    friend class Migrations;
    ResultSet runText(std::string_view text, const std::vector<Value>& params, const char* procedure);
    Errors errors_;
};

// Opens a connection and migrates its schema; raises a DbException when it cannot (transient when the
// file was busy or the server could not be reached). Its texts never hold the string's password.
std::shared_ptr<Connection> openConnection(std::string_view connectionString);

} // namespace dbaccess
