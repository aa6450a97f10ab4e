// A fresh database for one test, on either backend: a SQLite file in a temporary folder of its own, or a
// database of its own on the PostgreSQL server that the test command starts (its address in
// TK_TEST_POSTGRES, a keyword connection string without dbname). Both are removed when the object goes.
// Database tests run on both backends through DatabaseTest; without the variable the PostgreSQL cases
// report a skip.
//     class ExchangeTest : public testsupport::DatabaseTest {};
//     TEST_P(ExchangeTest, ...) { auto conn = dbaccess::openConnection(db().connectionString()); ... }
//     TK_INSTANTIATE_DATABASE_TEST(ExchangeTest);
#pragma once
#include "dbaccess/Connection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace testsupport {

using dbaccess::Backend;

class TestDatabase {
public:
    explicit TestDatabase(Backend backend);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    // Whether the backend is there (PostgreSQL needs TK_TEST_POSTGRES).
    static bool available(Backend backend);

    Backend backend() const { return backend_; }
    const std::string& connectionString() const { return connectionString_; }
    // The temporary folder (SQLite: the file's folder; PostgreSQL: a scratch folder).
    const std::string& folder() const { return folder_; }
    // SQLite: the file; PostgreSQL: the database's name.
    const std::string& name() const { return name_; }

    // Runs a statement on the database outside the layer (a second writer, a saboteur).
    void exec(const std::string& statement) const;

private:
    Backend backend_;
    std::string folder_;
    std::string name_;
    std::string connectionString_;
};

std::string backendName(Backend backend);

class DatabaseTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override;
    TestDatabase& db() { return *db_; }

private:
    std::unique_ptr<TestDatabase> db_;
};

} // namespace testsupport

#define TK_INSTANTIATE_DATABASE_TEST(Suite)                                                                            \
    INSTANTIATE_TEST_SUITE_P(Backends, Suite,                                                                          \
                             ::testing::Values(::testsupport::Backend::SQLite, ::testsupport::Backend::PostgreSQL),    \
                             [](const auto& backendInfo) { return ::testsupport::backendName(backendInfo.param); })
