// The information base's schema: forward-only versioned migrations for each backend, applied when a
// connection opens, each step in one transaction (on PostgreSQL under an advisory lock, so that two
// programs opening a new database at once do not both migrate it), recorded in schema_version. A
// database whose version is newer than this build knows is refused and left as it is. A database that is
// already current is only read, so a read-only one opens; one that needs a step but is read-only is
// refused clearly.
//
// Version 2: every update of a row of a writable table moves its row version, also when another program
// makes it, so that the row set's optimistic lock sees every change.
//
// Also the schema's facts that the row set and the procedures need: which views can be written
// through, to which table and columns; and the procedures with their parameters.
#pragma once
#include "dbaccess/Connection.h"

#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace dbaccess {

inline constexpr int32_t LatestSchemaVersion = 2;

class Migrations {
public:
    static void apply(Connection& connection);
};

// The statements of the step that brings a database from version - 1 to version on a backend (the
// schema_version table and its row are the migration's own); empty for a version this build does not know.
std::span<const Sql> migrationStep(Backend backend, int32_t version);

// A view whose rows are written into one base table: the view's columns that are the table's own, by
// view name and table name. Every updatable table and view has the columns ID and rowversion.
struct UpdatableView {
    std::string_view view;
    std::string_view table;
    std::vector<std::pair<std::string_view, std::string_view>> columns;
};
const UpdatableView* findUpdatableView(std::string_view name); // ASCII case-insensitive

struct Procedure {
    std::string_view name;
    std::vector<std::string_view> parameters; // in order, with their "@"
    bool returnsRows;
};
const Procedure* findProcedure(std::string_view name); // ASCII case-insensitive
// The statement of a procedure on a backend.
Sql procedureStatement(const Procedure& procedure);

} // namespace dbaccess
