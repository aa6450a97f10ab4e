// A row set: the rows of a query held on the client, walked with a cursor, edited in place and written
// back. Opened on a connection with a constant statement whose source (the first name after FROM) is a
// table, or a view that Schema.h knows to write through; every writable source has the columns ID and
// rowversion. Update writes a new row and reads back its ID, or writes the changed base-table columns
// of an edited row only if no other writer changed it since it was read (the row version), and
// reports such a change as a conflict, writing nothing. With the batch lock type edits wait in the
// buffer until UpdateBatch writes them all in one transaction, or CancelBatch drops them.
//
// Clone gives a second cursor over the same rows and pending changes; Bookmark places a cursor. EOF
// and BOF are Eof() and Bof() (EOF is a macro of the C library). After Close every call but State()
// raises 3704. One thread.
#pragma once
#include "dbaccess/Connection.h"
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dbaccess {

enum CursorTypeEnum : int32_t { adOpenForwardOnly = 0, adOpenKeyset = 1, adOpenDynamic = 2, adOpenStatic = 3 };
enum LockTypeEnum : int32_t {
    adLockUnspecified = -1,
    adLockReadOnly = 1,
    adLockPessimistic = 2,
    adLockOptimistic = 3,
    adLockBatchOptimistic = 4,
};
enum AffectEnum : int32_t { adAffectCurrent = 1, adAffectAll = 3 };
enum ObjectStateEnum : int32_t { adStateClosed = 0, adStateOpen = 1 };

class Recordset;

// One column of the current row of a row set.
class Field {
public:
    const std::string& Name() const;
    int32_t DefinedSize() const;
    dbaccess::Value Value() const;
    void Value(dbaccess::Value value);

private:
    friend class Recordset;
    Field(Recordset& owner, size_t column) : owner_(owner), column_(column) {}
    Recordset& owner_;
    size_t column_;
};

class Recordset : public platform::Object, public std::enable_shared_from_this<Recordset> {
public:
    struct Shared; // rows and pending changes, shared by clones

    Recordset();
    ~Recordset() override;

    // Set before Open; adLockUnspecified reads as read-only.
    LockTypeEnum LockType() const { return lockType_; }
    void LockType(LockTypeEnum lockType);

    void Open(Sql source, const std::shared_ptr<Connection>& connection, CursorTypeEnum cursorType = adOpenStatic,
              LockTypeEnum lockType = adLockUnspecified, const std::vector<dbaccess::Value>& params = {});
    void Close();
    ObjectStateEnum State() const { return shared_ ? adStateOpen : adStateClosed; }

    bool Eof() const;
    bool Bof() const;
    void MoveNext();
    void MovePrevious();
    void MoveFirst();
    void MoveLast();
    int32_t RecordCount() const; // rows not deleted, new ones included

    // Names match in any case; an unknown name raises 3265.
    Field Fields(std::string_view name);
    void Collect(std::string_view name, dbaccess::Value value) { Fields(name).Value(std::move(value)); }

    void AddNew();
    void Update();
    void CancelUpdate();
    void Delete(AffectEnum affect = adAffectCurrent);
    void UpdateBatch(AffectEnum affect = adAffectAll);
    void CancelBatch(AffectEnum affect = adAffectAll);

    std::shared_ptr<Recordset> Clone(LockTypeEnum lockType = adLockUnspecified);
    int64_t Bookmark() const;
    void Bookmark(int64_t bookmark);

private:
    friend class Field;
    struct Row;
    void checkOpen(const char* procedure) const;
    Row& currentRow(const char* procedure) const;
    size_t column(std::string_view name) const;
    void moveTo(int64_t position);
    int64_t nextVisible(int64_t from, int step) const;
    void beginEdit(const char* procedure);
    void writeRow(Row& row, std::vector<dbaccess::Value>& values, bool& inserted, int64_t& newVersion);
    void commitEdit();
    void requireUpdatable(const char* procedure) const;

    std::shared_ptr<Shared> shared_;
    LockTypeEnum lockType_ = adLockUnspecified;
    int64_t position_ = 0;              // -1 before the first row, rows.size() past the last
    bool editing_ = false;              // the current row has an edit of this cursor in progress
    std::vector<dbaccess::Value> edit_; // the row's values during the edit
    int64_t beforeAddNew_ = -1;         // where the cursor was when AddNew began
};

std::shared_ptr<Recordset> createRecordset();

} // namespace dbaccess
