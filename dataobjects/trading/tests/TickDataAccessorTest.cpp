// The tick data accessor on both backends: fetching, reading in order, writing, the texts of a failed
// connection, and a rejected write run again after reconnecting with nothing lost or reordered.
#include "dataobjects/trading/tests/AccessorFixture.h"

#include "dataobjects/trading/ErrorText.h"

namespace {

using ledgerlytest::minute;

// Adds reading helpers to the shared fixture, so that a test compares the rows of a whole fetch at
// once instead of calling ReadData row by row.
class TickDataAccessorTest : public ledgerlytest::AccessorTest {
protected:
    // One result of ReadData, with its three output arguments in the order they are passed.
    struct Row {
        platform::Date start;
        double base;
        std::vector<uint8_t> data;
    };
    // Uses up the current fetch: ReadData is called until it returns False, so a test that needs
    // the rows twice must keep the returned vector.
    std::vector<Row> readAll(ledgerly::TickDataAccessor& a) {
        std::vector<Row> rows;
        // The same Row is the output of every call; push_back stores a copy, so the next read
        // cannot change the rows already collected.
        Row r{};
        while (a.ReadData(r.start, r.base, r.data))
            rows.push_back(r);
        return rows;
    }
    // Runs one complete fetch of data version v5. Usable several times in a test, because it waits
    // for one Fetched event more than had arrived before.
    std::vector<Row> fetch(ledgerly::TickDataAccessor& a, platform::Date from, platform::Date to) {
        // Counted before the request. In the first test the second fetch starts with a count of 1
        // and waits for 2; waiting for just one would be satisfied by the earlier event.
        const size_t before = count("Fetched");
        a.FetchData("v5", from, to);
        platform::Date d = 0;
        double b = 0;
        std::vector<uint8_t> bytes;
        // While the fetch is pending ReadData must return False, unlike the call before any fetch,
        // which raises error 91.
        EXPECT_FALSE(a.ReadData(d, b, bytes)) << "no rows before DataFetched";
        EXPECT_TRUE(waitFor("Fetched", before + 1));
        return readAll(a);
    }
};

TEST_P(TickDataAccessorTest, FetchesRowsOfTheRangeInPeriodOrderThenInsertionOrder) {
    auto a = tickAccessor();
    platform::Date d = 0;
    double b = 0;
    std::vector<uint8_t> bytes;
    try {
        a->ReadData(d, b, bytes);
        FAIL() << "ReadData before any fetch";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), 91);
    }
    ASSERT_TRUE(waitFor("Ready"));

    EXPECT_TRUE(fetch(*a, minute(0), minute(10)).empty()) << "an empty range: DataFetched, then False";

    const std::vector<uint8_t> sixty(60, 0xab);
    // Minute 2 is written before minute 1, so storage order alone would give the wrong result. The
    // bases 100.5 and 100.75 share a minute and must keep the order written. The next three writes
    // each differ from the wanted rows in one respect: version, time or instrument.
    a->WriteData("v5", minute(2), 100.25, {1, 2, 3});
    a->WriteData("v5", minute(1), 100.5, sixty);
    a->WriteData("v5", minute(1), 100.75, {9}); // a second row of the same minute
    a->WriteData("v4", minute(1), 1.0, {4});    // another data version
    a->WriteData("v5", minute(10), 1.0, {5});   // the end of the range is not in it
    auto other = tickAccessor(8);
    other->WriteData("v5", minute(1), 1.0, {6}); // another instrument

    // Nothing waits for the writes here; the three rows are found only if the accessor runs its
    // requests in the order given.
    const auto rows = fetch(*a, minute(0), minute(10));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].start, minute(1));
    EXPECT_EQ(rows[0].base, 100.5);
    EXPECT_EQ(rows[0].data, sixty);
    EXPECT_EQ(rows[1].base, 100.75);
    EXPECT_EQ(rows[1].data, std::vector<uint8_t>{9});
    EXPECT_EQ(rows[2].start, minute(2));
    EXPECT_EQ(rows[2].data, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(a->ReadData(d, b, bytes)) << "False after the last row";
}

TEST_P(TickDataAccessorTest, AWriteSendsItsBytesWithTheirCountAsSize) {
    const std::vector<uint8_t> sixty(60, 1);
    // The command is only built and inspected, never executed. The size of @Data follows the
    // vector, 60 here, while parameter 1 is declared with 255 however short its text is.
    const auto command = ledgerly::makeWriteTickDataCommand(7, "v5", minute(1), 1.5, sixty);
    ASSERT_EQ(command.Parameters.size(), 5u);
    EXPECT_EQ(command.Parameters[4].Name, "@Data");
    EXPECT_EQ(command.Parameters[4].Type, dbaccess::adBinary);
    EXPECT_EQ(command.Parameters[4].Size, 60);
    EXPECT_EQ(command.Parameters[1].Size, 255);
}

TEST_P(TickDataAccessorTest, ABadConnectionStringGivesOneConnectFailed) {
    // Each backend needs its own failure: a database file in a folder that does not exist, or a
    // login with an unknown user.
    useConnectionString(GetParam() == dbaccess::Backend::SQLite ? "sqlite:/nonexistent/folder/x.sqlite"
                                                                : db().connectionString() + " user=nosuchuser");
    auto a = tickAccessor();
    ASSERT_TRUE(waitFor("ConnectFailed"));
    a->WriteData("v5", minute(1), 1.0, {1}); // kept, never refused
    // The condition is never true, so the loop runs for the full 300 ms. That gives a second
    // ConnectFailed, or any answer to the kept write, time to arrive before the events are
    // counted.
    testsupport::waitUntil(
        loop, [] { return false; }, std::chrono::milliseconds(300));
    ASSERT_EQ(events.size(), 1u) << "one ConnectFailed and nothing after it";
    // rfind with position 0 matches only at the start of the text, so this is a prefix test.
    EXPECT_EQ(events[0].rfind("ConnectFailed:TickDataAccessor: connection error\r\n", 0), 0u) << events[0];
    EXPECT_NE(events[0].find("--------------------\r\nError "), std::string::npos) << "the error text follows";
}

TEST_P(TickDataAccessorTest, ARejectedWriteIsReportedAndRunAgainAfterReconnectingAndTwoAreStoredInOrder) {
    // Opening a connection creates the tables; without it the trigger below would refer to a
    // tickdata table that does not exist yet.
    dbaccess::openConnection(db().connectionString())->Close(); // the schema first
    // The triggers count the rows of this table and ignore the column's value: one row means
    // closed, and deleting it opens the gate.
    db().exec("CREATE TABLE gate (closed INTEGER)");
    db().exec("INSERT INTO gate VALUES (1)");
    // The database rejects writes while the gate is closed.
    if (GetParam() == dbaccess::Backend::SQLite)
        db().exec("CREATE TRIGGER reject BEFORE INSERT ON tickdata WHEN (SELECT COUNT(*) FROM gate) > 0 "
                  "BEGIN SELECT RAISE(ABORT, 'writes are closed'); END");
    else {
        db().exec("CREATE FUNCTION reject() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                  "IF (SELECT COUNT(*) FROM gate) > 0 THEN RAISE EXCEPTION 'writes are closed'; END IF; "
                  "RETURN NEW; END $$");
        db().exec("CREATE TRIGGER reject BEFORE INSERT ON tickdata FOR EACH ROW EXECUTE FUNCTION reject()");
    }
    auto a = tickAccessor();
    ASSERT_TRUE(waitFor("Ready"));
    // Drops the Ready of the first connection, so that the next wait is for the reconnection and
    // the positions checked below start at 0.
    events.clear();
    // The gate opens inside the Error handler, after the first attempt has failed and before the
    // retry. So there is exactly one rejection, and the expected events are one Error, one
    // NotReady and one Ready.
    connections.push_back(a->Error.connect([this](int32_t, const std::string&) { db().exec("DELETE FROM gate"); }));
    // Both writes have the same minute, so only insertion order separates them. If the failed
    // write were queued again behind the second one, the fetch would return 2.0 before 1.0.
    a->WriteData("v5", minute(1), 1.0, {1});
    a->WriteData("v5", minute(1), 2.0, {2});
    ASSERT_TRUE(waitFor("Ready"));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].rfind("Error:TickDataAccessor: execution error\r\n", 0), 0u) << events[0];
    EXPECT_NE(events[0].find("writes are closed"), std::string::npos);
    EXPECT_EQ(events[1], "NotReady");
    EXPECT_EQ(events[2], "Ready");
    const auto rows = fetch(*a, minute(0), minute(5));
    ASSERT_EQ(rows.size(), 2u) << "both failed writes are stored";
    EXPECT_EQ(rows[0].base, 1.0);
    EXPECT_EQ(rows[1].base, 2.0);
}

TEST_P(TickDataAccessorTest, AWriteRejectedThreeTimesIsGivenUpWithAnErrorAndTheQueueGoesOn) {
    dbaccess::openConnection(db().connectionString())->Close(); // the schema first
    db().exec("CREATE TABLE gate (closed INTEGER)");
    // This trigger judges the row itself, so the write of -1.0 fails at every attempt, while 2.0
    // passes at once.
    if (GetParam() == dbaccess::Backend::SQLite)
        db().exec("CREATE TRIGGER reject BEFORE INSERT ON tickdata WHEN NEW.baseprice < 0 "
                  "BEGIN SELECT RAISE(ABORT, 'negative price'); END");
    else {
        db().exec("CREATE FUNCTION reject() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                  "IF NEW.baseprice < 0 THEN RAISE EXCEPTION 'negative price'; END IF; RETURN NEW; END $$");
        db().exec("CREATE TRIGGER reject BEFORE INSERT ON tickdata FOR EACH ROW EXECUTE FUNCTION reject()");
    }
    auto a = tickAccessor();
    ASSERT_TRUE(waitFor("Ready"));
    events.clear();
    a->WriteData("v5", minute(1), -1.0, {1});
    a->WriteData("v5", minute(1), 2.0, {2});
    ASSERT_TRUE(waitFor("Ready"));
    // Three attempts give an Error and a NotReady each, and the giving up adds the fourth Error.
    // Ready comes once, after all of them, which makes the last event but one the giving up.
    ASSERT_EQ(count("Error:"), 4u);
    EXPECT_EQ(count("NotReady"), 3u);
    EXPECT_NE(events[events.size() - 2].find("WriteTickData was given up after 3 attempts"), std::string::npos)
        << events[events.size() - 2];
    const auto rows = fetch(*a, minute(0), minute(5));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].base, 2.0);
}

TEST_P(TickDataAccessorTest, WritesGivenTogetherAreStoredOnceInOrderAndARejectedOneAmongThemIsGivenUpAlone) {
    dbaccess::openConnection(db().connectionString())->Close(); // the schema first
    if (GetParam() == dbaccess::Backend::SQLite)
        db().exec("CREATE TRIGGER reject BEFORE INSERT ON tickdata WHEN NEW.baseprice < 0 "
                  "BEGIN SELECT RAISE(ABORT, 'negative price'); END");
    else {
        db().exec("CREATE FUNCTION reject() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                  "IF NEW.baseprice < 0 THEN RAISE EXCEPTION 'negative price'; END IF; RETURN NEW; END $$");
        db().exec("CREATE TRIGGER reject BEFORE INSERT ON tickdata FOR EACH ROW EXECUTE FUNCTION reject()");
    }
    // Given while the accessor connects, so that they wait together: more than one commit's worth, with
    // a rejected one among the first.
    auto a = tickAccessor();
    // Write n carries n as its base price, which identifies it in the result. Write 150 gets -1.0
    // instead and belongs to minute 150 % 7 = 3.
    constexpr int Writes = 300;
    constexpr int Rejected = 150;
    for (int n = 0; n < Writes; ++n)
        a->WriteData("v5", minute(n % 7), n == Rejected ? -1.0 : double(n), {uint8_t(n)});
    // The events are not cleared in this test: the first Ready is the initial connection, the
    // second follows the giving up. For the same reason events[0] is a Ready and the first
    // rejection is events[1].
    ASSERT_TRUE(waitFor("Ready", 2));
    EXPECT_EQ(count("Error:"), 4u); // three attempts, then the giving up
    EXPECT_EQ(count("NotReady"), 3u);
    EXPECT_NE(events[events.size() - 2].find("WriteTickData was given up after 3 attempts"), std::string::npos)
        << events[events.size() - 2];
    EXPECT_NE(events[1].find("negative price"), std::string::npos) << events[1];

    const auto rows = fetch(*a, minute(0), minute(7));
    ASSERT_EQ(rows.size(), size_t(Writes - 1));
    // Built from the rule, not from the result: minute 0 gives 0, 7, 14 and so on, and minute 3
    // goes from 143 straight to 157, because 150 was given up.
    std::vector<double> expected;
    for (int m = 0; m < 7; ++m) // period order, then the order written
        for (int n = m; n < Writes; n += 7)
            if (n != Rejected) expected.push_back(double(n));
    std::vector<double> stored;
    for (const auto& r : rows) {
        stored.push_back(r.base);
        // Ties each row's data to its own base price. The byte wraps at 256, so write 299 carries
        // 43.
        EXPECT_EQ(r.data, std::vector<uint8_t>{uint8_t(int(r.base))});
    }
    // Comparing the complete lists catches a write that is lost, stored twice by a retry, or out
    // of order.
    EXPECT_EQ(stored, expected);
}

// The tests above are parameterized and run only for the backends supplied here.
TK_INSTANTIATE_DATABASE_TEST(TickDataAccessorTest);

} // namespace
