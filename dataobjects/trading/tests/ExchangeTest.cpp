// The exchange as the entity pattern on both backends: the main road in exact order of events, proxy
// calls and display calls; the pattern's edge cases with and without a proxy; another writer's change
// found at ApplyEdit; a failed save that keeps the edits and the flags.
#include "dataobjects/trading/CExchangeFactory.h"
#include "dataobjects/trading/tests/EntityFixture.h"

#include <functional>

namespace {

using ledgerly::CExchange;
using Log = std::vector<std::string>;

// Drives one exchange entity at a time through making, editing, saving, cancelling and deleting,
// and compares what it raises and shows with exact expected lists. The entity under test comes
// from the factory, while outside() reads and alters the same table behind its back, so stored
// state is checked without asking the entity. Events, proxy calls and display calls land in one
// shared log, which is what lets a test check their order against each other. That log has to be
// cleared just before the step being measured, or earlier entries would be counted too.
class ExchangeTest : public ledgerlytest::EntityTest {
public:
    int64_t rows() { return outside()->execute("SELECT COUNT(*) FROM exchange").rows[0][0].asInteger(); }
    std::string storedName(int32_t id) {
        return outside()
            ->execute("SELECT Name FROM exchange WHERE ID = $1", {dbaccess::Value(id)})
            .rows.at(0)
            .at(0)
            .asText();
    }
    // Makes and saves an exchange and hands back only its id, so callers load their own fresh
    // entity. The name must have 1 to 20 characters, or ApplyEdit raises 445 and the test stops
    // here.
    int32_t stored(const std::string& name) {
        auto e = factory->makeNew();
        e->name(name);
        e->ApplyEdit();
        return e->id();
    }
    std::shared_ptr<ledgerly::CExchangeFactory> factory = ledgerly::createExchangeFactory();
};

TEST_P(ExchangeTest, MainRoadInExactOrder) {
    // The display goes on the factory before makeNew, because the new row breaks its name rule
    // while it is still being made. Set on the entity afterwards, it would show the rule too late
    // for the check below.
    factory->validationErrorDisplay(display());
    auto e = factory->makeNew();
    EXPECT_EQ(*log, (Log{"addError 10000"})) << "the new row's rule is shown before makeNew returns";
    EXPECT_TRUE(e->IsNew());
    EXPECT_FALSE(e->IsValid());
    watch(*e);
    watchProxy(*e);

    log->clear();
    e->name("NYSE");
    // One write makes the entity both valid and dirty, and the order is fixed: the rule is
    // withdrawn first, each event comes just before its proxy call, noErrors closes the valid
    // step, and only then does dirty follow.
    EXPECT_EQ(*log, (Log{"removeError 10000", "evValid", "proxy valid", "noErrors", "evDirty", "proxy dirty"}));

    log->clear();
    e->ApplyEdit();
    EXPECT_EQ(*log, (Log{"evClean", "proxy clean", "evValid", "proxy valid", "noErrors"}));
    EXPECT_FALSE(e->IsNew());
    EXPECT_FALSE(e->IsDirty());
    const int32_t id = e->id();
    EXPECT_GT(id, 0);
    EXPECT_EQ(storedName(id), "NYSE");

    log->clear();
    e->Delete();
    EXPECT_TRUE(log->empty()) << "Delete writes nothing and raises nothing";
    // Delete only marks the entity. The row is still counted here and goes away with the ApplyEdit
    // below.
    EXPECT_EQ(rows(), 1);
    e->ApplyEdit();
    EXPECT_EQ(*log,
              (Log{"evDeleted", "proxy deleted", "evClean", "proxy clean", "evValid", "proxy valid", "noErrors"}));
    EXPECT_EQ(rows(), 0);
    // Once the deletion is saved, reading or writing a field raises 91, but the state flags below
    // must still answer.
    testsupport::expectError([&] { (void)e->name(); }, 91, "Ledgerly2.CExchange::name");
    testsupport::expectError([&] { e->name("X"); }, 91);
    EXPECT_TRUE(e->IsDeleted());
    EXPECT_TRUE(e->IsValid());
    EXPECT_FALSE(e->IsDirty());
}

struct EdgeCase {
    const char* what;
    // The lambdas capture nothing, so the fixture is passed in. The flag tells a case whether to
    // watch a proxy as well, and cases that compare no events ignore it.
    std::function<void(ExchangeTest&, bool proxy)> run;
};

TEST_P(ExchangeTest, EdgeCasesOfThePatternWithAndWithoutAProxy) {
    const std::vector<EdgeCase> cases = {
        {"a new exchange is refused with 445, naming the broken rule, and nothing is written",
         [](ExchangeTest& t, bool) {
             auto e = t.factory->makeNew();
             testsupport::expectError([&] { e->ApplyEdit(); }, 445, "Ledgerly2",
                                      "Object doesn't support this action. Broken rules: 10000 Exchange name must be "
                                      "from 1 to 20 characters");
             EXPECT_EQ(t.rows(), 0);
             EXPECT_TRUE(e->IsNew());
         }},
        {"20 characters pass; 21 break 10000 and store the first 20",
         [](ExchangeTest& t, bool) {
             auto e = t.factory->makeNew();
             e->name(std::string(20, 'a'));
             EXPECT_TRUE(e->IsValid());
             // The rule is judged on the 21 characters given, not on the 20 that are kept. The
             // entity therefore stays invalid although name() now returns a text that would pass
             // by itself.
             e->name(std::string(20, 'b') + "c");
             EXPECT_FALSE(e->IsValid());
             EXPECT_EQ(e->name(), std::string(20, 'b'));
             testsupport::expectError([&] { e->ApplyEdit(); }, 445);
             EXPECT_EQ(t.rows(), 0);
         }},
        {"an empty name after a valid one: one evInvalid; a second invalid name: none",
         [](ExchangeTest& t, bool proxy) {
             auto e = t.factory->makeNew();
             t.watch(*e);
             if (proxy) t.watchProxy(*e);
             // The valid name comes first because evInvalid marks a change from valid to invalid.
             // It also raises evDirty before the log is cleared, so that event cannot turn up in
             // the list below.
             e->name("CME");
             t.log->clear();
             e->name("");
             EXPECT_EQ(t.events(), (Log{"evInvalid"}));
             t.log->clear();
             // 25 characters break the same rule, but the entity is already invalid and already
             // dirty. Nothing changes state, so nothing is logged.
             e->name(std::string(25, 'x'));
             EXPECT_TRUE(t.log->empty());
         }},
        {"two writes raise evDirty once",
         [](ExchangeTest& t, bool proxy) {
             const int32_t id = t.stored("EUREX");
             auto e = t.factory->loadByID(id);
             t.watch(*e);
             if (proxy) t.watchProxy(*e);
             // A loaded exchange is valid already, so a valid name brings no evValid. The first
             // write turns it dirty and the second finds it so.
             e->name("EUREX2");
             e->notes("n");
             EXPECT_EQ(t.events(), (Log{"evDirty"}));
         }},
        {"ApplyEdit of an untouched entity runs no statement and gives evClean, evValid",
         [](ExchangeTest& t, bool proxy) {
             const int32_t id = t.stored("ICE");
             auto e = t.factory->loadByID(id);
             // Another writer changes the row: any write by this entity would now be a conflict.
             t.outside()->execute("UPDATE exchange SET notes = 'theirs', rowversion = rowversion + 1 WHERE ID = $1",
                                  {dbaccess::Value(id)});
             t.watch(*e);
             if (proxy) t.watchProxy(*e);
             e->ApplyEdit();
             EXPECT_EQ(t.events(), (Log{"evClean", "evValid"}));
         }},
        {"CancelEdit of a new one leaves it new, clean and invalid",
         [](ExchangeTest& t, bool proxy) {
             auto e = t.factory->makeNew();
             t.watch(*e);
             if (proxy) t.watchProxy(*e);
             e->name("LSE");
             t.log->clear();
             e->CancelEdit();
             // The first evInvalid is there only because "LSE" had made the entity valid; the
             // second CancelEdit below lacks it. The last evInvalid is the state the entity is
             // left in, which matches IsValid being false.
             EXPECT_EQ(t.events(), (Log{"evInvalid", "evClean", "evValid", "evInvalid"}));
             EXPECT_TRUE(e->IsNew());
             EXPECT_FALSE(e->IsDirty());
             EXPECT_FALSE(e->IsValid());
             testsupport::expectError([&] { (void)e->name(); }, 94); // a fresh row
             t.log->clear();
             e->CancelEdit();
             EXPECT_EQ(t.events(), (Log{"evClean", "evValid", "evInvalid"})) << "no valid name written";
             // A cancelled new entity is still usable: it takes a name and is inserted as one row.
             e->name("LSE");
             e->ApplyEdit();
             EXPECT_EQ(t.rows(), 1);
         }},
        {"Delete then CancelEdit deletes nothing",
         [](ExchangeTest& t, bool proxy) {
             const int32_t id = t.stored("SGX");
             auto e = t.factory->loadByID(id);
             t.watch(*e);
             if (proxy) t.watchProxy(*e);
             e->Delete();
             EXPECT_TRUE(e->IsDeleted());
             e->CancelEdit();
             EXPECT_FALSE(e->IsDeleted());
             e->ApplyEdit();
             EXPECT_EQ(t.rows(), 1);
             EXPECT_EQ(e->name(), "SGX");
             // The first pair comes from CancelEdit and the second from ApplyEdit. Delete adds
             // nothing, and with the mark withdrawn no evDeleted appears.
             EXPECT_EQ(t.events(), (Log{"evClean", "evValid", "evClean", "evValid"}));
         }},
        {"a display set later shows the current rules",
         [](ExchangeTest& t, bool) {
             const int32_t id = t.stored("HKEX");
             auto e = t.factory->loadByID(id);
             e->validationErrorDisplay(t.display());
             EXPECT_TRUE(t.log->empty()) << "a valid entity shows nothing";
             e->name("");
             // The display set above has already heard of the broken rule. The log is emptied so
             // that what follows can only come from setting the display again.
             t.log->clear();
             e->validationErrorDisplay(t.display());
             EXPECT_EQ(*t.log, (Log{"addError 10000"}));
         }},
    };
    // Each case runs twice, first without a proxy and then with one. The table, log and
    // connections are emptied before each run, since all runs share one fixture and several cases
    // count the rows of the whole table.
    for (const bool proxy : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (proxy ? " (proxy asked for)" : " (no proxy)"));
            outside()->execute("DELETE FROM exchange");
            log->clear();
            connections.clear();
            c.run(*this, proxy);
            // The lists compared inside the cases hold events alone and are the same with and
            // without a proxy, so the proxy's part is checked here, on what the case left in the
            // log.
            expectProxyFollowsEachEvent(proxy);
        }
    }
}

TEST_P(ExchangeTest, AnotherWritersChangeIsAConflictAtApplyEdit) {
    const int32_t id = stored("NYMEX");
    auto first = factory->loadByID(id);
    // Both entities are loaded before either is saved, so the second still holds the row as it was
    // before the first one's change.
    auto second = factory->loadByID(id);
    first->name("NYMEX A");
    first->ApplyEdit();
    second->name("NYMEX B");
    const auto e = testsupport::errorOf([&] { second->ApplyEdit(); });
    EXPECT_EQ(e.number(), dbaccess::errnum::RowConflict);
    EXPECT_TRUE(second->IsDirty());
    EXPECT_FALSE(second->IsNew());
    EXPECT_EQ(second->name(), "NYMEX B") << "the edit is kept";
    EXPECT_EQ(storedName(id), "NYMEX A");
    // CancelEdit goes back to what this entity read, not to what the table holds now: "NYMEX"
    // returns although the stored name is "NYMEX A". Seeing the other writer's name takes a new
    // load.
    second->CancelEdit();
    EXPECT_EQ(second->name(), "NYMEX") << "the name as it was read";
    EXPECT_FALSE(second->IsDirty());
    EXPECT_EQ(storedName(id), "NYMEX A");
}

TEST_P(ExchangeTest, AFailedSaveOfANewEntityKeepsItsEditsAndFlags) {
    auto e = factory->makeNew();
    e->name("CBOT");
    e->notes("grains");
    // With the table renamed the insert has nowhere to go. The error number is only required to be
    // non-zero.
    outside()->execute("ALTER TABLE exchange RENAME TO exchange_away");
    EXPECT_NE(testsupport::errorNumber([&] { e->ApplyEdit(); }), 0);
    EXPECT_TRUE(e->IsNew());
    EXPECT_TRUE(e->IsDirty());
    EXPECT_EQ(e->name(), "CBOT");
    outside()->execute("ALTER TABLE exchange_away RENAME TO exchange");
    // Nothing is written to the entity again before this second try. It can succeed only if the
    // name, the notes and the new flag all outlived the failure.
    e->ApplyEdit();
    EXPECT_FALSE(e->IsNew());
    EXPECT_EQ(storedName(e->id()), "CBOT");
    EXPECT_EQ(factory->loadByID(e->id())->notes(), "grains");
}

TEST_P(ExchangeTest, NotesAreTextAndNeverNull) {
    auto e = factory->makeNew();
    // Unlike name(), which raises 94 on a fresh row, notes() reads as an empty text before
    // anything is written.
    EXPECT_EQ(e->notes(), "");
    e->name("MEFF");
    e->notes("");
    e->ApplyEdit();
    auto stored = outside()->execute("SELECT notes FROM exchange WHERE ID = $1", {dbaccess::Value(e->id())});
    EXPECT_EQ(stored.rows.at(0).at(0), dbaccess::Value("")) << "an empty text stays an empty text";
    // The spaces are put in by an outside statement, so the trimming seen below happens on the way
    // from the table to the entity.
    outside()->execute("UPDATE exchange SET Name = '  padded  ' WHERE ID = $1", {dbaccess::Value(e->id())});
    EXPECT_EQ(factory->loadByID(e->id())->name(), "padded");
}

TK_INSTANTIATE_DATABASE_TEST(ExchangeTest);

} // namespace
