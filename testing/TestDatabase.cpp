/*
 * Gives each test a database of its own and removes it afterwards. For SQLite that is a file path
 * in a new temporary folder; for PostgreSQL the constructor creates a database over a short
 * administrative connection, and the destructor drops it the same way. The server's address is
 * read from the environment at each use, and an empty one makes the fixture skip the PostgreSQL
 * cases.
 */
#include "testing/TestDatabase.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {

namespace {

std::string serverAddress() {
    const char* address = std::getenv("TK_TEST_POSTGRES");
    return address ? address : "";
}

std::string makeFolder() {
    // mkdtemp replaces the six X characters in place, so pattern holds the real folder name
    // afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "tkdb-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    return pattern;
}

void adminExec(const std::string& statement) {
    // Connects to the postgres database because a database cannot be dropped over a connection to
    // itself.
    PGconn* conn = PQconnectdb((serverAddress() + " dbname=postgres").c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
        std::string message = PQerrorMessage(conn);
        PQfinish(conn);
        throw std::runtime_error("the test server cannot be reached: " + message);
    }
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    PGresult* res = PQexec(conn, statement.c_str());
    const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
    // Copied before PQfinish, which frees the connection's message.
    std::string message = PQerrorMessage(conn);
    PQclear(res);
    PQfinish(conn);
    if (!ok) throw std::runtime_error(statement + ": " + message);
}

} // namespace

std::string backendName(Backend backend) {
    return backend == Backend::SQLite ? "SQLite" : "PostgreSQL";
}

bool TestDatabase::available(Backend backend) {
    return backend == Backend::SQLite || !serverAddress().empty();
}

TestDatabase::TestDatabase(Backend backend) : backend_(backend), folder_(makeFolder()) {
    if (backend == Backend::SQLite) {
        name_ = folder_ + "/infobase.sqlite";
        connectionString_ = "sqlite:" + name_;
        return;
    }
    static std::atomic<int> counter{0};
    // The process id keeps test executables running at once apart, and the counter the databases
    // within one: process 4711 makes tk_4711_0, then tk_4711_1.
    name_ = "tk_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    adminExec("DROP DATABASE IF EXISTS " + name_);
    adminExec("CREATE DATABASE " + name_);
    connectionString_ = serverAddress() + " dbname=" + name_;
}

TestDatabase::~TestDatabase() {
    if (backend_ == Backend::PostgreSQL) {
        try {
            // FORCE ends sessions still connected to the database, which would otherwise make the
            // drop fail.
            adminExec("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        } catch (const std::exception&) { // the server went: nothing left to drop
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void TestDatabase::exec(const std::string& statement) const {
    if (backend_ == Backend::SQLite) {
        sqlite3* db = nullptr;
        sqlite3_open(name_.c_str(), &db);
        // Waits up to five seconds for another connection's lock before giving up as busy.
        sqlite3_busy_timeout(db, 5000);
        char* message = nullptr;
        const int rc = sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &message);
        std::string text = message ? message : "";
        sqlite3_free(message);
        sqlite3_close(db);
        if (rc != SQLITE_OK) throw std::runtime_error(statement + ": " + text);
        return;
    }
    PGconn* conn = PQconnectdb(connectionString_.c_str());
    PGresult* res = PQexec(conn, statement.c_str());
    // Statements that return rows succeed here too, unlike in adminExec.
    const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK || PQresultStatus(res) == PGRES_TUPLES_OK;
    std::string message = PQerrorMessage(conn);
    PQclear(res);
    PQfinish(conn);
    if (!ok) throw std::runtime_error(statement + ": " + message);
}

void DatabaseTest::SetUp() {
    // GTEST_SKIP returns from SetUp, so no database is made and the test body does not run.
    if (!TestDatabase::available(GetParam()))
        GTEST_SKIP() << "PostgreSQL: no test server (TK_TEST_POSTGRES is not set; ./setup.sh test starts one)";
    db_ = std::make_unique<TestDatabase>(GetParam());
}

} // namespace testsupport
