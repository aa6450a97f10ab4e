// The configured strategy on both backends: a new row's values and rules, links written by name with
// their parameters, the path rules at and around the column size, resets, and a saved instance read
// back through the view with its link names and parameter sets.
#include "dataobjects/trading/CAccountFactory.h"
#include "dataobjects/trading/CMoneyMgrFactory.h"
#include "dataobjects/trading/CStrategyFactory.h"
#include "dataobjects/trading/CStrategyInstanceFactory.h"
#include "dataobjects/trading/tests/EntityFixture.h"
#include "testing/fakes/FakeComponents.h"

namespace {

using Log = std::vector<std::string>;

// Makes a new one-entry collection at each call, so no two callers share one.
std::shared_ptr<knobbox::Parameters> params(const char* name, const char* value) {
    auto p = knobbox::createParameters();
    p->setParameterValue(name, value);
    return p;
}

// Stores a strategy "Breakout", a money manager "Fixed" and an account "Main" before each test,
// since an instance refers to them by name.
class StrategyInstanceTest : public ledgerlytest::EntityTest {
public:
    void SetUp() override {
        EntityTest::SetUp();
        // The base may have skipped the test; then there is nothing to store the rows in.
        if (IsSkipped()) return;
        testsupport::registerFakeComponents();
        // The order counts: the fake component's defaults are shared, and a stored row takes those
        // in force when it is made. Breakout so gets Period 14, and after the switch below Fixed
        // gets Risk 1.
        testsupport::fakeComponentDefaults() = params("Period", "14");
        strategyId = storedStrategy("Breakout");
        testsupport::fakeComponentDefaults() = params("Risk", "1");
        auto m = ledgerly::createMoneyMgrFactory()->makeNew();
        m->name("Fixed");
        m->progID(testsupport::FakeMoneyManagerProgId);
        m->ApplyEdit();
        moneyMgrId = m->id();
        auto a = ledgerly::createAccountFactory()->makeNew();
        a->name("Main");
        a->currencyCode("USD");
        a->ApplyEdit();
    }
    void TearDown() override {
        // The defaults outlive the fixture, so they are cleared lest the next test start with
        // them.
        testsupport::fakeComponentDefaults().reset();
        EntityTest::TearDown();
    }
    int32_t storedStrategy(const std::string& name) {
        auto s = ledgerly::createStrategyFactory()->makeNew();
        s->name(name);
        s->progID(testsupport::FakeStrategyProgId);
        s->ApplyEdit();
        return s->id();
    }
    // Sets name, account and strategy, which is enough to mend the three rules a new instance
    // breaks. The instance is not saved; the caller does that.
    std::shared_ptr<ledgerly::CStrategyInstance> valid() {
        auto i = factory->makeNew();
        i->name("Config");
        i->account("Main");
        i->strategy("Breakout");
        return i;
    }
    std::shared_ptr<ledgerly::CStrategyInstanceFactory> factory = ledgerly::createStrategyInstanceFactory();
    int32_t strategyId = 0;
    int32_t moneyMgrId = 0;
};

TEST_P(StrategyInstanceTest, ANewInstanceHasItsFlagsAndThreeRulesBrokenInOrder) {
    // Set before makeNew, because the rules are reported while the new instance is being made.
    factory->validationErrorDisplay(display());
    auto i = factory->makeNew();
    EXPECT_EQ(*log, (Log{"addError 10040", "addError 10047", "addError 10041"}));
    EXPECT_FALSE(i->logToDatabase());
    EXPECT_TRUE(i->logToFile());
    EXPECT_FALSE(i->recordTradesToDatabase());
    EXPECT_TRUE(i->recordTradesToFile());
    EXPECT_TRUE(i->IsNew());
    // The starting values do not count as changes: the instance is new and invalid, yet not dirty.
    EXPECT_FALSE(i->IsDirty());
    EXPECT_FALSE(i->IsValid());

    // Cancelling a new row must bring back the starting values, not plain false: logToFile is true
    // again.
    i->name("C");
    i->CancelEdit();
    EXPECT_TRUE(i->logToFile()) << "a fresh new row after a cancel starts with the same values";
}

TEST_P(StrategyInstanceTest, LinksByNameCopyParametersOnlyWhenTheLinkChanges) {
    auto i = valid();
    EXPECT_TRUE(i->IsValid());
    EXPECT_EQ(i->strategyParameters()->getParameterValue("Period"), "14");
    i->ApplyEdit();

    // Works on a copy read back from the database, which starts clean, so an event in the log
    // comes from the steps below.
    auto loaded = factory->loadByID(i->id());
    watch(*loaded);
    loaded->strategy("Breakout");
    EXPECT_TRUE(log->empty());
    EXPECT_FALSE(loaded->IsDirty()) << "the linked strategy again changes nothing";

    // An unknown name makes the instance invalid and then dirty, in that order. Nothing is
    // applied, so the stored row keeps its strategy id.
    loaded->strategy("Nonesuch");
    EXPECT_EQ(*log, (Log{"evInvalid", "evDirty"}));
    EXPECT_EQ(outside()->execute("SELECT strategyID FROM strategyinstance").rows[0][0].asInteger(), strategyId)
        << "the link is kept";
    loaded->CancelEdit();

    // The money manager: empty or unchanged does nothing; reset copies the current defaults.
    log->clear();
    // This instance has no money manager, so empty text is no change and raises no event.
    loaded->moneyManager("");
    EXPECT_TRUE(log->empty());
    loaded->moneyManager("Fixed");
    EXPECT_EQ(loaded->moneyManagementParameters()->getParameterValue("Risk"), "1");
    // A name that is not found breaks a rule, and setting a good name again mends it, so the
    // instance can be saved.
    loaded->moneyManager("Missing");
    EXPECT_FALSE(loaded->IsValid());
    loaded->moneyManager("Fixed");
    EXPECT_TRUE(loaded->IsValid());
    loaded->ApplyEdit();

    auto stored = factory->loadByID(i->id());
    ASSERT_EQ(stored->moneyManager(), "Fixed");
    // Changes the money manager's stored defaults from Risk 1 to Risk 3 after the instance took
    // its copy. The copy must stay at 1 until a reset asks for the new value.
    auto mm = ledgerly::createMoneyMgrFactory()->loadByID(moneyMgrId);
    mm->defaultParameters(params("Risk", "3"));
    mm->ApplyEdit();
    log->clear();
    // Lets go of the connections made for the earlier instance before watching this one.
    connections.clear();
    watch(*stored);
    stored->moneyManager("Fixed");
    EXPECT_TRUE(log->empty()) << "the current name does nothing, even with changed defaults";
    EXPECT_EQ(stored->moneyManagementParameters()->getParameterValue("Risk"), "1");
    // The reset reads the stored defaults afresh, so Risk goes from 1 to 3, and replacing the copy
    // counts as a change.
    stored->resetMoneyManagementParameters();
    EXPECT_EQ(stored->moneyManagementParameters()->getParameterValue("Risk"), "3");
    EXPECT_TRUE(stored->IsDirty());
}

// Shows why a value must be shorter than its column, not just fit it: one that is too long is cut
// to the column's size, so a full column may hold a cut value. For a size of 50, 49 characters
// pass, 50 are kept whole but refused, and 55 are cut to 50 and refused too.
TEST_P(StrategyInstanceTest, PathsMustStayShorterThanTheirColumns) {
    auto i = valid();
    struct Path {
        int32_t rule;
        size_t size;
        std::function<void(const std::string&)> let;
        std::function<std::string()> get;
    };
    // The functions hold i by reference, and all four fields belong to that one instance, so a
    // field left invalid would spoil the checks of the next.
    const std::vector<Path> paths = {
        {10043, 255, [&](const std::string& v) { i->logFilePath(v); }, [&] { return i->logFilePath(); }},
        {10044, 50, [&](const std::string& v) { i->logFilenameStub(v); }, [&] { return i->logFilenameStub(); }},
        {10045, 255, [&](const std::string& v) { i->tradesFilePath(v); }, [&] { return i->tradesFilePath(); }},
        {10046, 50, [&](const std::string& v) { i->tradesFilenameStub(v); }, [&] { return i->tradesFilenameStub(); }},
    };
    for (const Path& p : paths) {
        SCOPED_TRACE(p.rule);
        p.let(std::string(p.size - 1, 'p'));
        EXPECT_TRUE(i->IsValid());
        p.let(std::string(p.size, 'q'));
        EXPECT_FALSE(i->IsValid());
        EXPECT_EQ(p.get(), std::string(p.size, 'q')) << "as long: written whole";
        p.let(std::string(p.size + 5, 'r'));
        EXPECT_FALSE(i->IsValid());
        EXPECT_EQ(p.get(), std::string(p.size, 'r')) << "longer: cut";
        // Also leaves the instance valid for the next path.
        p.let("");
        EXPECT_TRUE(i->IsValid()) << "empty passes";
    }
}

TEST_P(StrategyInstanceTest, ResetWithTheStrategyGoneChangesNothing) {
    auto i = valid();
    i->ApplyEdit();
    // Removes the strategy behind the instance's back; the instance itself can still be loaded.
    outside()->execute("DELETE FROM strategy");
    auto loaded = factory->loadByID(i->id());
    // Compared below as a pointer: the reset must leave the same collection in place, not swap in
    // an equal or empty one.
    const auto before = loaded->strategyParameters();
    loaded->resetStrategyParameters();
    EXPECT_EQ(loaded->strategyParameters(), before);
    EXPECT_FALSE(loaded->IsDirty());
}

TEST_P(StrategyInstanceTest, SavedWithoutMoneyManagerAndInstrumentReadsBackThroughTheView) {
    auto i = valid();
    // Differs from the strategy's default of 14, so reading 21 back proves the instance's own
    // parameters were stored.
    i->strategyParameters()->setParameterValue("Period", "21");
    // Parameters are kept even though no money manager is linked.
    i->moneyManagementParameters(params("Risk", "2"));
    i->logFilePath("/var/log/s");
    i->recordTradesToDatabase(true);
    // The spaces around the text must survive the round trip.
    i->notes(" n ");
    i->ApplyEdit();

    auto back = factory->load("Config");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->strategy(), "Breakout");
    EXPECT_EQ(back->account(), "Main");
    // A link that was never set reads back as empty text and does not keep the row from being
    // found.
    EXPECT_EQ(back->moneyManager(), "");
    EXPECT_EQ(back->instrument(), "");
    EXPECT_TRUE(back->strategyParameters()->equals(params("Period", "21")));
    EXPECT_TRUE(back->moneyManagementParameters()->equals(params("Risk", "2")));
    EXPECT_EQ(back->logFilePath(), "/var/log/s");
    EXPECT_TRUE(back->recordTradesToDatabase());
    EXPECT_EQ(back->notes(), " n ");

    // The getter hands out the instance's own collection, so a change made through it makes the
    // instance dirty.
    auto cached = back->strategyParameters();
    cached->setParameterValue("Period", "1");
    EXPECT_TRUE(back->IsDirty());
    back->CancelEdit();
    // Fetched again after the cancel: the saved value 21 is back, so cancelling also undoes
    // changes made inside the collection.
    EXPECT_EQ(back->strategyParameters()->getParameterValue("Period"), "21");
    // An unknown instrument breaks a rule, as an unknown strategy or money manager does.
    back->instrument("No such");
    EXPECT_FALSE(back->IsValid());
    EXPECT_EQ(factory->all()->count(), 1);
}

TK_INSTANTIATE_DATABASE_TEST(StrategyInstanceTest);

} // namespace
