/*
 * Keeps a query's result in memory as an editable row set and writes edits back row by row. Open
 * loads the rows and works out which table and columns edits go to. Assigning a field or calling
 * AddNew starts an edit in a side buffer; commitEdit writes it at once through writeRow or, under
 * adLockBatchOptimistic, leaves it pending for UpdateBatch or CancelBatch. Rows and their statuses
 * are shared by a row set and its clones, while position, lock type and edit buffer are separate.
 * Writes match on ID and rowversion, so another writer's change raises a conflict instead of being
 * overwritten.
 */
#include "dbaccess/Recordset.h"

#include "dbaccess/Schema.h"
#include "platform/Text.h"

#include <algorithm>
#include <cctype>

namespace dbaccess {

namespace {

constexpr int32_t ObjectOpen = 3705;
constexpr const char* ObjectOpenText = "Operation is not allowed when the object is open.";
constexpr const char* BadArgumentText =
    "Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another.";

// For misuse of the row set itself. These errors are thrown but not added to the connection's
// collection, unlike the conflict in writeRow.
[[noreturn]] void raise(int32_t number, const char* text, const char* procedure) {
    DbError e;
    e.Number = number;
    e.Description = text;
    e.Source = "dbaccess";
    throw DbException(std::move(e), std::string("dbaccess.Recordset::") + procedure);
}

// Names that pass are put into SQL text unquoted, so just letters, digits and underscores are let
// through, with no digit in front: "Order_2" passes, "2nd" and "a b" do not.
bool isIdentifier(std::string_view name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// The first name after FROM in a statement of our own: the row set's source.
std::string sourceOf(std::string_view text) {
    // The upper-case copy serves the search; the name is cut from the original text and keeps its
    // case. "select ID from Orders o" gives "Orders", while "FROM (SELECT ..." gives an empty
    // name, which makes the row set read-only.
    const std::string upper = platform::UCase(text);
    for (size_t at = upper.find("FROM"); at != std::string::npos; at = upper.find("FROM", at + 4)) {
        const bool wordStart = at == 0 || !std::isalnum(static_cast<unsigned char>(upper[at - 1]));
        // FROM must stand as a word: a letter or digit before it, or anything but white space
        // after it, sends the search on.
        if (!wordStart || at + 4 >= upper.size() || !std::isspace(static_cast<unsigned char>(upper[at + 4]))) continue;
        size_t begin = at + 4;
        while (begin < text.size() && std::isspace(static_cast<unsigned char>(text[begin])))
            ++begin;
        size_t end = begin;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
            ++end;
        return std::string(text.substr(begin, end - begin));
    }
    return {};
}

} // namespace

// Deleted and Discarded rows are both hidden. Deleted is for a row that came from the database;
// Discarded is for a New row dropped before it was written, which needs no statement.
enum class RowStatus { Unchanged, Modified, New, Deleted, Discarded };

// original supplies the ID and version a write must match and shows which columns changed; current
// is what readers see.
struct Recordset::Row {
    int64_t bookmark = 0;
    std::vector<dbaccess::Value> original; // as last read from or written to the database
    std::vector<dbaccess::Value> current;
    RowStatus status = RowStatus::Unchanged;
    bool pending = false; // changed in the buffer, not yet written (batch)
    bool visible() const { return status != RowStatus::Deleted && status != RowStatus::Discarded; }
};

// The data that clones have in common. It lives until the last row set using it is closed or
// destroyed.
struct Recordset::Shared {
    std::shared_ptr<Connection> connection;
    std::vector<ColumnInfo> columns;
    // Rows are hidden, not removed, so positions and bookmarks held by clones stay valid. Each is
    // allocated by itself, so a Row reference survives growth of the vector.
    std::vector<std::unique_ptr<Row>> rows;
    std::string table;                   // the base table written to; empty when read-only
    std::vector<std::string> baseColumn; // per column: the table's column it is written to, or ""
    // SIZE_MAX means the result has no such column.
    size_t idColumn = SIZE_MAX;
    size_t versionColumn = SIZE_MAX;
    int64_t nextBookmark = 1;

    int64_t visibleCount() const {
        return std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r->visible(); });
    }
};

// ---- Field

const std::string& Field::Name() const {
    owner_.checkOpen("Fields");
    return owner_.shared_->columns[column_].name;
}

int32_t Field::DefinedSize() const {
    owner_.checkOpen("Fields");
    return owner_.shared_->columns[column_].definedSize;
}

// During an edit this reads the buffer, so the caller sees its own assignments before they are
// written. Clones go on seeing current.
dbaccess::Value Field::Value() const {
    const Recordset::Row& row = owner_.currentRow("Fields");
    return owner_.editing_ ? owner_.edit_[column_] : row.current[column_];
}

// Changes the buffer alone; Update or a move to another row passes it on. The first assignment
// copies the row into the buffer, and later ones add to that copy.
void Field::Value(dbaccess::Value value) {
    owner_.requireUpdatable("Fields");
    owner_.beginEdit("Fields");
    owner_.edit_[column_] = std::move(value);
}

// ---- Recordset

Recordset::Recordset() = default;
Recordset::~Recordset() = default;

std::shared_ptr<Recordset> createRecordset() {
    return std::make_shared<Recordset>();
}

void Recordset::LockType(LockTypeEnum lockType) {
    if (shared_) raise(ObjectOpen, ObjectOpenText, "LockType");
    lockType_ = lockType;
}

void Recordset::checkOpen(const char* procedure) const {
    if (!shared_) raise(errnum::ObjectClosed, ObjectClosedText, procedure);
}

// Everything is built in a local Shared and installed at the end, so a failing query leaves the
// row set closed. The cursor type is accepted but not used.
void Recordset::Open(Sql source, const std::shared_ptr<Connection>& connection, CursorTypeEnum, LockTypeEnum lockType,
                     const std::vector<dbaccess::Value>& params) {
    if (shared_) raise(ObjectOpen, ObjectOpenText, "Open");
    if (!connection) raise(errnum::ObjectClosed, ObjectClosedText, "Open");
    ResultSet result = connection->execute(source, params);
    auto shared = std::make_shared<Shared>();
    shared->connection = connection;
    shared->columns = std::move(result.columns);
    for (auto& values : result.rows) {
        auto row = std::make_unique<Row>();
        row->bookmark = shared->nextBookmark++;
        // Copy first, then move: the other way round would leave original empty.
        row->original = values;
        row->current = std::move(values);
        shared->rows.push_back(std::move(row));
    }
    for (size_t c = 0; c < shared->columns.size(); ++c) {
        if (platform::iequals(shared->columns[c].name, "ID")) shared->idColumn = c;
        if (platform::iequals(shared->columns[c].name, "rowversion")) shared->versionColumn = c;
    }
    // Where edits go: a known view's own table columns, or a table's columns (ID and the version are the
    // database's to write).
    shared->baseColumn.assign(shared->columns.size(), std::string());
    const std::string from = sourceOf(source.text());
    // Without ID, rowversion and a plain source name a row cannot be found again for writing.
    // table then stays empty and requireUpdatable refuses edits.
    if (shared->idColumn != SIZE_MAX && shared->versionColumn != SIZE_MAX && isIdentifier(from)) {
        // For a known view, edits go to its underlying table under that table's column names. A
        // view column without a mapping keeps an empty baseColumn and is left out of statements.
        if (const UpdatableView* view = findUpdatableView(from)) {
            shared->table = std::string(view->table);
            for (size_t c = 0; c < shared->columns.size(); ++c)
                for (const auto& [viewName, tableName] : view->columns)
                    if (platform::iequals(viewName, shared->columns[c].name))
                        shared->baseColumn[c] = std::string(tableName);
        } else {
            shared->table = from;
            for (size_t c = 0; c < shared->columns.size(); ++c)
                if (c != shared->idColumn && c != shared->versionColumn && isIdentifier(shared->columns[c].name))
                    shared->baseColumn[c] = shared->columns[c].name;
        }
    }
    // adLockUnspecified keeps the type set earlier through LockType.
    if (lockType != adLockUnspecified) lockType_ = lockType;
    shared_ = std::move(shared);
    editing_ = false;
    position_ = nextVisible(0, 1);
}

// Drops an unfinished edit without writing it. Clones keep the shared data and stay open.
void Recordset::Close() {
    checkOpen("Close");
    shared_.reset();
    editing_ = false;
    edit_.clear();
}

// Finds the nearest visible row from a position, that position included. Running off the end gives
// the row count, which means EOF, and off the start -1, which means BOF. With row 2 of 0 to 3
// deleted, a start at 2 gives 3 going forward and 1 going back.
int64_t Recordset::nextVisible(int64_t from, int step) const {
    const auto size = static_cast<int64_t>(shared_->rows.size());
    for (int64_t i = from; i >= 0 && i < size; i += step)
        if (shared_->rows[size_t(i)]->visible()) return i;
    return step > 0 ? size : -1;
}

bool Recordset::Eof() const {
    checkOpen("EOF");
    // With no visible rows both Eof and Bof are true, wherever the position is.
    return shared_->visibleCount() == 0 || position_ >= static_cast<int64_t>(shared_->rows.size());
}

bool Recordset::Bof() const {
    checkOpen("BOF");
    return shared_->visibleCount() == 0 || position_ < 0;
}

// The position may rest on a hidden row, after a Delete here or through a clone, and that counts
// as having no current row.
Recordset::Row& Recordset::currentRow(const char* procedure) const {
    checkOpen(procedure);
    if (position_ < 0 || position_ >= static_cast<int64_t>(shared_->rows.size()) ||
        !shared_->rows[size_t(position_)]->visible())
        raise(errnum::NoCurrentRow, NoCurrentRowText, procedure);
    return *shared_->rows[size_t(position_)];
}

void Recordset::moveTo(int64_t position) {
    // If the write fails, the exception leaves the position and the edit as they were.
    if (editing_) commitEdit(); // leaving a row keeps its edit, as Update would
    position_ = position;
}

void Recordset::MoveNext() {
    // Moving from the last row to EOF is allowed; a further call raises. After a Delete the step
    // starts from the hidden row, so the next visible one is not skipped.
    if (Eof()) raise(errnum::NoCurrentRow, NoCurrentRowText, "MoveNext");
    moveTo(nextVisible(position_ + 1, 1));
}

// From EOF the position is the row count, so stepping back one lands on the last row.
void Recordset::MovePrevious() {
    if (Bof()) raise(errnum::NoCurrentRow, NoCurrentRowText, "MovePrevious");
    moveTo(nextVisible(position_ - 1, -1));
}

void Recordset::MoveFirst() {
    checkOpen("MoveFirst");
    moveTo(nextVisible(0, 1));
}

void Recordset::MoveLast() {
    checkOpen("MoveLast");
    moveTo(nextVisible(static_cast<int64_t>(shared_->rows.size()) - 1, -1));
}

int32_t Recordset::RecordCount() const {
    checkOpen("RecordCount");
    // Counts a row begun with AddNew even before it is written.
    return static_cast<int32_t>(shared_->visibleCount());
}

// Ignores case, and the first match wins if a name occurs twice.
size_t Recordset::column(std::string_view name) const {
    checkOpen("Fields");
    for (size_t c = 0; c < shared_->columns.size(); ++c)
        if (platform::iequals(shared_->columns[c].name, name)) return c;
    raise(errnum::ItemNotFound, ItemNotFoundText, "Fields");
}

Field Recordset::Fields(std::string_view name) {
    return Field(*this, column(name));
}

// Both conditions are needed: a lock type that permits writing, and a table that Open could
// determine.
void Recordset::requireUpdatable(const char* procedure) const {
    checkOpen(procedure);
    const bool writableLock =
        lockType_ == adLockOptimistic || lockType_ == adLockPessimistic || lockType_ == adLockBatchOptimistic;
    if (!writableLock || shared_->table.empty()) raise(errnum::NotUpdatable, NotUpdatableText, procedure);
}

void Recordset::beginEdit(const char* procedure) {
    Row& row = currentRow(procedure);
    // A second assignment in the same edit must not copy the row again, or the earlier ones would
    // be lost.
    if (editing_) return;
    edit_ = row.current;
    editing_ = true;
}

void Recordset::AddNew() {
    requireUpdatable("AddNew");
    // Settles the previous row's edit first; if that fails, no new row is added.
    if (editing_) commitEdit();
    auto row = std::make_unique<Row>();
    row->bookmark = shared_->nextBookmark++;
    row->status = RowStatus::New;
    row->original.assign(shared_->columns.size(), dbaccess::Value());
    row->current = row->original;
    // Where CancelUpdate goes back to if the new row is given up.
    beforeAddNew_ = position_;
    shared_->rows.push_back(std::move(row));
    position_ = static_cast<int64_t>(shared_->rows.size()) - 1;
    edit_ = shared_->rows.back()->current;
    editing_ = true;
}

// One row's statement: values are bound, names come from the schema or the database's own metadata.
void Recordset::writeRow(Row& row, std::vector<dbaccess::Value>& values, bool& inserted, int64_t& newVersion) {
    Shared& s = *shared_;
    std::vector<dbaccess::Value> params;
    std::string text;
    inserted = false;
    if (row.status == RowStatus::New) {
        std::string names;
        std::string placeholders;
        for (size_t c = 0; c < s.columns.size(); ++c) {
            // Null values are left out of an insert, so the column's default in the database
            // applies.
            if (s.baseColumn[c].empty() || values[c].isNull()) continue;
            params.push_back(values[c]);
            names += (names.empty() ? "" : ", ") + s.baseColumn[c];
            // The number is the parameter count just after adding the value, so two columns give
            // "$1, $2" in step with their names.
            placeholders += (placeholders.empty() ? "$" : ", $") + std::to_string(params.size());
        }
        text = "INSERT INTO " + s.table +
               (names.empty() ? std::string(" DEFAULT VALUES") : " (" + names + ") VALUES (" + placeholders + ")") +
               " RETURNING ID, rowversion";
        ResultSet result = s.connection->runText(text, params, "execute");
        // Read by position: RETURNING lists ID first and rowversion second.
        values[s.idColumn] = result.rows.at(0).at(0);
        newVersion = result.rows.at(0).at(1).asInteger();
        inserted = true;
        return;
    }
    // Taken from original rather than from the edited values, so an edit cannot point the write at
    // another row or version.
    const dbaccess::Value id = row.original[s.idColumn];
    const dbaccess::Value version = row.original[s.versionColumn];
    if (row.status == RowStatus::Deleted) {
        text = "DELETE FROM " + s.table + " WHERE ID = $1 AND rowversion = $2 RETURNING rowversion";
        params = {id, version};
    } else {
        std::string assignments;
        for (size_t c = 0; c < s.columns.size(); ++c) {
            // Columns still equal to what was read are not sent.
            if (s.baseColumn[c].empty() || values[c] == row.original[c]) continue;
            params.push_back(values[c]);
            assignments += s.baseColumn[c] + " = $" + std::to_string(params.size()) + ", ";
        }
        params.push_back(id);
        params.push_back(version);
        // One changed column Name gives SET Name = $1, rowversion = rowversion + 1 WHERE ID = $2
        // AND rowversion = $3. The version step also keeps the statement valid when no column
        // changed.
        text = "UPDATE " + s.table + " SET " + assignments + "rowversion = rowversion + 1 WHERE ID = $" +
               std::to_string(params.size() - 1) + " AND rowversion = $" + std::to_string(params.size()) +
               " RETURNING rowversion";
    }
    ResultSet result = s.connection->runText(text, params, "execute");
    // No row came back, so none has this ID with this version any more. The statement itself
    // succeeded, which is why the conflict is recorded here. Its class stays Permanent, since
    // repeating the write with the same old version would not help.
    if (result.rows.empty()) {
        DbError e;
        e.Number = errnum::RowConflict;
        e.Description = RowConflictText;
        e.Source = "dbaccess";
        e.SQLState = "40001";
        s.connection->errors().add(e);
        throw DbException(std::move(e), "dbaccess.Recordset::Update");
    }
    newVersion = result.rows[0][0].asInteger();
}

void Recordset::commitEdit() {
    Row& row = currentRow("Update");
    // Batch mode sends nothing. A New row keeps its status so that UpdateBatch inserts it, and
    // original is left alone for the later comparison.
    if (lockType_ == adLockBatchOptimistic) {
        if (row.status == RowStatus::Unchanged) row.status = RowStatus::Modified;
        row.current = std::move(edit_);
        row.pending = true;
        editing_ = false;
        return;
    }
    // Works on a copy, so that edit_ is intact if the write throws.
    std::vector<dbaccess::Value> values = edit_;
    bool inserted = false;
    int64_t version = 0;
    writeRow(row, values, inserted, version); // a conflict leaves the edit in progress
    values[shared_->versionColumn] = version;
    row.current = std::move(values);
    // The next write compares with these values and must match the version just returned.
    row.original = row.current;
    row.status = RowStatus::Unchanged;
    editing_ = false;
    edit_.clear();
}

void Recordset::Update() {
    requireUpdatable("Update");
    if (editing_) commitEdit();
}

void Recordset::CancelUpdate() {
    checkOpen("CancelUpdate");
    if (!editing_) return;
    editing_ = false;
    edit_.clear();
    // No range check is needed: an edit starts on a valid row, and moving away ends it.
    Row& row = *shared_->rows[size_t(position_)];
    // A New row already committed to the batch stays and loses just its latest edit; one that was
    // never committed disappears.
    if (row.status == RowStatus::New && !row.pending) {
        row.status = RowStatus::Discarded;
        // If AddNew was called at EOF with three rows, beforeAddNew_ is 3, which is now the
        // discarded row's own index. It is not visible, so the position becomes 4, EOF again.
        const bool back = beforeAddNew_ >= 0 && beforeAddNew_ < static_cast<int64_t>(shared_->rows.size()) &&
                          shared_->rows[size_t(beforeAddNew_)]->visible();
        position_ = back ? beforeAddNew_ : static_cast<int64_t>(shared_->rows.size());
    }
}

// Drops any unfinished edit and hides the row. The position stays on it until the next move.
void Recordset::Delete(AffectEnum affect) {
    requireUpdatable("Delete");
    if (affect != adAffectCurrent) raise(errnum::InvalidArgument, BadArgumentText, "Delete");
    Row& row = currentRow("Delete");
    editing_ = false;
    edit_.clear();
    // The database does not have this row yet, so there is nothing to delete there.
    if (row.status == RowStatus::New) {
        row.status = RowStatus::Discarded;
        return;
    }
    if (lockType_ == adLockBatchOptimistic) {
        row.status = RowStatus::Deleted;
        row.pending = true;
        return;
    }
    const RowStatus before = row.status;
    // Set before the call because writeRow picks DELETE by this status; a failure puts the old
    // status back and the row is visible again.
    row.status = RowStatus::Deleted;
    std::vector<dbaccess::Value> values = row.current;
    bool inserted = false;
    int64_t version = 0;
    try {
        writeRow(row, values, inserted, version);
    } catch (...) {
        row.status = before;
        throw;
    }
}

// Writes all pending rows in one transaction, whatever the argument. In the other lock modes it
// merely finishes the current edit.
void Recordset::UpdateBatch(AffectEnum) {
    requireUpdatable("UpdateBatch");
    if (editing_) commitEdit();
    if (lockType_ != adLockBatchOptimistic) return;
    struct Written {
        Row* row;
        std::vector<dbaccess::Value> values;
        int64_t version;
    };
    // New IDs and versions wait here until the commit, so a rollback leaves nothing to undo in the
    // rows.
    std::vector<Written> written;
    Connection& connection = *shared_->connection;
    connection.beginTransaction();
    try {
        for (auto& row : shared_->rows) {
            // A New row that was deleted before the batch ran may still be marked pending.
            if (!row->pending || row->status == RowStatus::Discarded) continue;
            Written w{row.get(), row->current, 0};
            bool inserted = false;
            writeRow(*row, w.values, inserted, w.version);
            written.push_back(std::move(w));
        }
        connection.commitTransaction();
    } catch (...) {
        // All or nothing: the rows stay pending as they were.
        if (connection.isOpen()) {
            // A failing rollback must not replace the exception being handled.
            try {
                connection.rollbackTransaction();
            } catch (const platform::Error&) { // the first failure is the one to report
            }
        }
        throw;
    }
    for (Written& w : written) {
        w.row->pending = false;
        // A deleted row stays hidden and has no new values to take over.
        if (w.row->status == RowStatus::Deleted) continue;
        w.values[shared_->versionColumn] = w.version;
        w.row->current = std::move(w.values);
        w.row->original = w.row->current;
        w.row->status = RowStatus::Unchanged;
    }
}

// Undoes what has not been written: New rows are discarded, while changed and deleted rows return
// to original. An unfinished edit goes first, so that it cannot be committed later.
void Recordset::CancelBatch(AffectEnum) {
    checkOpen("CancelBatch");
    if (editing_) CancelUpdate();
    for (auto& row : shared_->rows) {
        if (!row->pending) continue;
        row->pending = false;
        if (row->status == RowStatus::New) {
            row->status = RowStatus::Discarded;
            continue;
        }
        if (row->status == RowStatus::Discarded) continue;
        row->current = row->original;
        row->status = RowStatus::Unchanged;
    }
    // The current row may have been a New one; then the next visible row, or EOF, takes its place.
    if (position_ >= 0 && position_ < static_cast<int64_t>(shared_->rows.size()) &&
        !shared_->rows[size_t(position_)]->visible())
        position_ = nextVisible(position_, 1);
}

// The clone starts on the first visible row with no edit of its own. Committed changes and
// deletions on either side show in both.
std::shared_ptr<Recordset> Recordset::Clone(LockTypeEnum lockType) {
    checkOpen("Clone");
    auto clone = createRecordset();
    clone->shared_ = shared_;
    clone->lockType_ = lockType == adLockUnspecified ? lockType_ : lockType;
    clone->position_ = clone->nextVisible(0, 1);
    return clone;
}

int64_t Recordset::Bookmark() const {
    return currentRow("Bookmark").bookmark;
}

// Bookmarks are shared with clones, so one taken there works here. A hidden or unknown row raises
// and leaves position and edit alone; a found one commits the current edit before moving.
void Recordset::Bookmark(int64_t bookmark) {
    checkOpen("Bookmark");
    for (size_t i = 0; i < shared_->rows.size(); ++i)
        if (shared_->rows[i]->bookmark == bookmark && shared_->rows[i]->visible()) {
            moveTo(static_cast<int64_t>(i));
            return;
        }
    raise(errnum::InvalidArgument, BadArgumentText, "Bookmark");
}

} // namespace dbaccess
