// The row set on both backends: new rows read back their ID, cancelled ones leave nothing, a second
// writer's change (ours, or another program's that leaves the row version alone) is a conflict that
// writes nothing, batches are written whole or not at all, view rows write their table's columns, and a
// closed row set refuses calls.
#include "dbaccess/Recordset.h"
#include "testing/ErrorAssertions.h"
#include "testing/TestDatabase.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using dbaccess::Value;

// Every row set a test opens through open() shares the one connection held here, so it sees rows
// that earlier calls in the same test have stored.
class RecordsetTest : public testsupport::DatabaseTest {
protected:
    void SetUp() override {
        testsupport::DatabaseTest::SetUp();
        // A skip raised in the base SetUp returns from that function alone. Without this check the
        // connection would still be opened for a test that is not going to run.
        if (IsSkipped()) return;
        conn = dbaccess::openConnection(db().connectionString());
    }
    // The parameters fill the $1 placeholders of the statement. The cursor is static in each case;
    // tests vary just the lock, and optimistic is the default because most of them write one row
    // at a time.
    std::shared_ptr<dbaccess::Recordset> open(dbaccess::Sql sql,
                                              dbaccess::LockTypeEnum lock = dbaccess::adLockOptimistic,
                                              const std::vector<Value>& params = {}) {
        auto rs = dbaccess::createRecordset();
        rs->Open(sql, conn, dbaccess::adOpenStatic, lock, params);
        return rs;
    }
    // Reads through the connection instead of a row set, so it shows what is stored and not what
    // is pending in some row set. Ordering by ID gives the names in the order they were added.
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto& row : conn->execute("SELECT Name FROM exchange ORDER BY ID").rows)
            out.push_back(row[0].asText());
        return out;
    }
    // Asking for ID -1 gives an empty row set that still knows the columns of the table, which is
    // enough for AddNew. The ID is read after Update, once the row has been stored.
    int64_t addExchange(const char* name) {
        auto rs = open("SELECT * FROM exchange WHERE ID = -1");
        rs->AddNew();
        rs->Fields("Name").Value(name);
        rs->Update();
        return rs->Fields("ID").Value().asInteger();
    }

    std::shared_ptr<dbaccess::Connection> conn;
};

TEST_P(RecordsetTest, AddNewAndUpdateGiveTheNewIdAndCancelledNewRowsLeaveEof) {
    auto rs = open("SELECT * FROM exchange WHERE ID = -1");
    EXPECT_TRUE(rs->Eof());
    EXPECT_TRUE(rs->Bof());
    rs->AddNew();
    EXPECT_FALSE(rs->Eof());
    rs->Fields("name").Value("NYSE"); // names match in any case
    rs->Fields("notes").Value(nullptr);
    rs->Update();
    const int64_t first = rs->Fields("ID").Value().asInteger();
    EXPECT_GT(first, 0);
    // The call on the right inserts LSE as a side effect, and the last check of this test counts
    // on that row. The IDs must be consecutive: when NYSE got 1, LSE gets 2, and 2 - 1 is 1 again.
    EXPECT_EQ(first, addExchange("LSE") - 1);

    auto empty = open("SELECT * FROM exchange WHERE ID = -1");
    empty->AddNew();
    empty->Fields("Name").Value("never");
    // Cancelling a row that was never stored drops it altogether, so the row set is back at its
    // empty state instead of standing on a blank row.
    empty->CancelUpdate();
    EXPECT_TRUE(empty->Eof());
    EXPECT_EQ(empty->RecordCount(), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"NYSE", "LSE"}));
}

TEST_P(RecordsetTest, OfTwoRowSetsOnOneRowTheSecondUpdateIsAConflictThatWritesNothing) {
    const int64_t id = addExchange("OLD");
    auto a = open("SELECT * FROM exchange WHERE ID = $1", dbaccess::adLockOptimistic, {Value(id)});
    // Both row sets must be open before either writes, so that b holds the row as it was before
    // the change made by a.
    auto b = open("SELECT * FROM exchange WHERE ID = $1", dbaccess::adLockOptimistic, {Value(id)});
    a->Fields("Name").Value("FIRST");
    a->Update();
    b->Fields("Name").Value("SECOND");
    b->Fields("notes").Value("lost?");
    try {
        b->Update();
        FAIL() << "no conflict";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), dbaccess::errnum::RowConflict);
        EXPECT_EQ(e.description(),
                  "Row cannot be located for updating. Some values may have been changed since it was last read.");
    }
    EXPECT_EQ(names(), std::vector<std::string>{"FIRST"});
    // The refused update carried two columns. Checking notes as well as Name shows that neither of
    // them got through.
    EXPECT_TRUE(conn->execute("SELECT notes FROM exchange").rows[0][0].isNull());
    // The failed Update leaves the edits pending. Cancelling returns to the values b once read,
    // hence OLD and not the FIRST now stored: nothing is read again.
    b->CancelUpdate();
    EXPECT_EQ(b->Fields("Name").Value().asText(), "OLD");
    // The first writer goes on: its row set knows the new version.
    a->Fields("notes").Value("kept");
    a->Update();
    EXPECT_EQ(conn->execute("SELECT notes FROM exchange").rows[0][0].asText(), "kept");
}

TEST_P(RecordsetTest, AnotherProgramsChangeOfARowIsAConflictOnEveryWritableTable) {
    // The other program writes on a connection of its own and leaves rowversion alone.
    struct Case {
        // Opened three times for each case: with -1 to get an empty row set for adding, then twice
        // with the new ID.
        dbaccess::Sql source;
        // Differs from the source for the two views, because the outside change goes straight to
        // the table beneath them.
        const char* table;
        const char* column; // the one the other program changes
        const char* ours;   // the one this program changes
    };
    const Case cases[] = {
        {"SELECT * FROM exchange WHERE ID = $1", "exchange", "Name", "notes"},
        {"SELECT * FROM instrument WHERE ID = $1", "instrument", "NAME", "notes"},
        {"SELECT * FROM vInstrumentDetails WHERE ID = $1", "instrument", "NAME", "notes"},
        {"SELECT * FROM ContractLocalSymbol WHERE ID = $1", "ContractLocalSymbol", "LocalSymbol", "ProviderKey"},
        {"SELECT * FROM account WHERE ID = $1", "account", "Name", "notes"},
        {"SELECT * FROM moneyManager WHERE ID = $1", "moneyManager", "name", "description"},
        {"SELECT * FROM strategy WHERE ID = $1", "strategy", "Name", "description"},
        {"SELECT * FROM strategyinstance WHERE ID = $1", "strategyinstance", "Name", "notes"},
        {"SELECT * FROM vStrategyInstances WHERE ID = $1", "strategyinstance", "Name", "notes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.text());
        auto added = open(c.source, dbaccess::adLockOptimistic, {Value(-1)});
        added->AddNew();
        added->Fields(c.column).Value("first");
        added->Update();
        const Value id = added->Fields("ID").Value();
        auto rs = open(c.source, dbaccess::adLockOptimistic, {id});
        // There is no WHERE, so each row of the table changes. The instrument and strategyinstance
        // tables serve two cases each and hold an earlier row by the second one, but the checks
        // look at the new ID alone.
        db().exec(std::string("UPDATE ") + c.table + " SET " + c.column + " = 'changed outside'");
        // The edited column is deliberately not the one changed outside. A check that compared
        // just the edited column with its stored value would find null on both sides and miss the
        // conflict.
        rs->Fields(c.ours).Value("mine");
        EXPECT_EQ(testsupport::errorNumber([&] { rs->Update(); }), dbaccess::errnum::RowConflict);
        // Drops the refused edit, so that the Delete below is tried on the row as it was read.
        // Those values are still the old ones, which is why it conflicts too.
        rs->CancelUpdate();
        EXPECT_EQ(testsupport::errorNumber([&] { rs->Delete(); }), dbaccess::errnum::RowConflict);
        auto stored = open(c.source, dbaccess::adLockReadOnly, {id});
        ASSERT_EQ(stored->RecordCount(), 1) << "the row is still there";
        EXPECT_EQ(stored->Fields(c.column).Value().asText(), "changed outside");
        EXPECT_TRUE(stored->Fields(c.ours).Value().isNull());
    }
}

TEST_P(RecordsetTest, TwoBookmarkedClonesEditTwoRowsUpdateBatchWritesBothCancelBatchNeither) {
    addExchange("A");
    addExchange("B");
    // The cancelled pass has to come first: it leaves A and B stored, which the writing pass
    // expects to find before its UpdateBatch. The other way round, the second pass would start
    // from A2 and B2.
    for (bool write : {false, true}) {
        auto rs = open("SELECT * FROM exchange ORDER BY ID", dbaccess::adLockBatchOptimistic);
        rs->MoveLast();
        const int64_t second = rs->Bookmark();
        // A clone starts on the first row even though rs stands on the last one, so this one edits
        // A. The other clone is moved to B by the bookmark.
        auto first = rs->Clone();
        auto other = rs->Clone();
        other->Bookmark(second);
        first->Fields("Name").Value(write ? "A2" : "Ax");
        // Under the batch lock Update just completes the edit of the row within the row set. The
        // database is not touched until UpdateBatch.
        first->Update();
        other->Fields("Name").Value(write ? "B2" : "Bx");
        other->Update();
        EXPECT_EQ(rs->Clone()->Fields("Name").Value().asText(), write ? "A2" : "Ax") << "clones share pending edits";
        EXPECT_EQ(names(), (std::vector<std::string>{write ? "A" : "A", write ? "B" : "B"})) << "nothing written yet";
        if (write) {
            rs->UpdateBatch();
            EXPECT_EQ(names(), (std::vector<std::string>{"A2", "B2"}));
        } else {
            rs->CancelBatch();
            EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));
            // The batch was cancelled through rs, yet the clone shows the old name again, since
            // the pending edits belong to all of them together.
            EXPECT_EQ(first->Fields("Name").Value().asText(), "A");
        }
    }
}

TEST_P(RecordsetTest, ABatchWithAConflictWritesNoneOfItsRows) {
    addExchange("A");
    addExchange("B");
    auto rs = open("SELECT * FROM exchange ORDER BY ID", dbaccess::adLockBatchOptimistic);
    rs->Fields("Name").Value("A2");
    rs->MoveNext();
    rs->Fields("Name").Value("B2");
    rs->Update();
    // Plays a second writer of our own kind, which raises the row version along with its change.
    // It hits B, the later row, so a batch written in row order would already have sent A2 when
    // the conflict appears. Finding A still stored shows that the batch does not keep a part of
    // its work.
    conn->execute("UPDATE exchange SET Name = 'B!', rowversion = rowversion + 1 WHERE Name = 'B'");
    EXPECT_THROW(rs->UpdateBatch(), platform::Error);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B!"}));
}

TEST_P(RecordsetTest, AViewRowWritesItsTablesColumnsAndDeleteRemovesTheRow) {
    // The exchange must exist before the instrument, whose exchangeid is looked up from this
    // single row.
    conn->execute("INSERT INTO exchange (Name) VALUES ('CME')");
    auto rs = open("SELECT * FROM vInstrumentDetails WHERE ID = -1");
    rs->AddNew();
    rs->Fields("NAME").Value("E-mini S&P 500");
    rs->Fields("SYMBOL").Value("ES");
    // Written as a number but read back below through the view as the text FUT, just as exchangeid
    // comes back as CME and SYMBOL as InstrumentClassName.
    rs->Fields("categoryid").Value(2);
    rs->Fields("exchangeid").Value(conn->execute("SELECT ID FROM exchange").rows[0][0]);
    rs->Fields("TickValue").Value(int64_t(125000));
    rs->Fields("ExpiryDate").Value(dbaccess::toDateTime(46100.0));
    rs->Update();
    const Value id = rs->Fields("ID").Value();
    // Opens the view anew, so the names that belong to the category and the exchange come from the
    // database and not from the row set that added the row.
    auto view = open("SELECT * FROM vInstrumentDetails WHERE ID = $1", dbaccess::adLockOptimistic, {id});
    ASSERT_EQ(view->RecordCount(), 1);
    EXPECT_EQ(view->Fields("Category").Value().asText(), "FUT");
    EXPECT_EQ(view->Fields("Exchange").Value().asText(), "CME");
    EXPECT_EQ(view->Fields("InstrumentClassName").Value().asText(), "ES");
    EXPECT_EQ(view->Fields("TickValue").Value().asInteger(), 125000);
    EXPECT_EQ(view->Fields("ExpiryDate").Value().asDateTime(), dbaccess::toDateTime(46100.0));
    // Deleting through the view has to remove the row of the instrument table itself, which the
    // count below reads directly.
    view->Delete();
    EXPECT_EQ(conn->execute("SELECT COUNT(*) FROM instrument").rows[0][0].asInteger(), 0);
}

TEST_P(RecordsetTest, ReadOnlyAndClosedRowSetsAndMissingRowsGiveClearErrors) {
    addExchange("A");
    auto rs = open("SELECT * FROM exchange", dbaccess::adLockReadOnly);
    // Gives 0 when the call raises nothing, so a call that wrongly succeeds fails the comparison
    // with the expected number. Exceptions of other types pass through and fail the test.
    auto number = [](auto&& call) {
        try {
            call();
        } catch (const platform::Error& e) {
            return e.number();
        }
        return 0;
    };
    EXPECT_EQ(number([&] { rs->Fields("Name").Value("B"); }), dbaccess::errnum::NotUpdatable);
    EXPECT_EQ(number([&] { rs->Fields("nosuch"); }), dbaccess::errnum::ItemNotFound);
    // Stepping from the single row to the end is allowed and sets Eof. It is the next step, taken
    // when already at the end, that counts as an error.
    rs->MoveNext();
    EXPECT_TRUE(rs->Eof());
    EXPECT_EQ(number([&] { rs->Fields("Name").Value(); }), dbaccess::errnum::NoCurrentRow);
    EXPECT_EQ(number([&] { rs->MoveNext(); }), dbaccess::errnum::NoCurrentRow);
    rs->Close();
    // State still answers after Close, while even a plain query such as Eof is refused.
    EXPECT_EQ(rs->State(), dbaccess::adStateClosed);
    EXPECT_EQ(number([&] { rs->MoveFirst(); }), dbaccess::errnum::ObjectClosed);
    EXPECT_EQ(number([&] { (void)rs->Eof(); }), dbaccess::errnum::ObjectClosed);
    // A row set whose connection was closed keeps its rows but cannot write.
    auto live = open("SELECT * FROM exchange");
    conn->Close();
    // The edit stays in memory and is accepted; it is Update that needs the connection. This part
    // comes last because the connection of the fixture is closed from here on.
    live->Fields("Name").Value("B");
    EXPECT_EQ(number([&] { live->Update(); }), dbaccess::errnum::ObjectClosed);
}

// The TEST_P bodies above become runnable tests through this instantiation, which supplies their
// parameters.
TK_INSTANTIATE_DATABASE_TEST(RecordsetTest);

} // namespace
