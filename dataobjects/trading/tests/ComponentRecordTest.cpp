// The money manager and the strategy on both backends, each case run on both: the new-row rules, the
// prog id's length, form and component rules, components made only from the registry, the cached
// default parameters and their column, the description's event order, and the base parameters.
#include "dataobjects/trading/CMoneyMgrFactory.h"
#include "dataobjects/trading/CStrategyFactory.h"
#include "dataobjects/trading/ParameterBlob.h"
#include "dataobjects/trading/tests/EntityFixture.h"
#include "testing/fakes/FakeComponents.h"

#include <functional>

namespace {

using ledgerly::ComponentRecord;
using Log = std::vector<std::string>;

// What differs between the two record types, so that one test body can run for both. The kinds
// name each other's component as otherProgId, which gives a prog id that is registered but has the
// wrong interface.
struct Kind {
    const char* name;
    const char* table;
    int32_t nameRule, lengthRule, formRule, componentRule;
    const char* progId;      // a registered component with the interface
    const char* otherProgId; // a registered component without it
    std::function<std::shared_ptr<ComponentRecord>()> makeNew;
    std::function<std::shared_ptr<ComponentRecord>(int32_t)> loadByID;
};

std::vector<Kind> kinds() {
    return {
        {"money manager", "moneyManager", 10050, 10051, 10052, 10053, testsupport::FakeMoneyManagerProgId,
         testsupport::FakeStrategyProgId, [] { return ledgerly::createMoneyMgrFactory()->makeNew(); },
         [](int32_t id) { return ledgerly::createMoneyMgrFactory()->loadByID(id); }},
        {"strategy", "strategy", 10030, 10031, 10032, 10033, testsupport::FakeStrategyProgId,
         testsupport::FakeMoneyManagerProgId, [] { return ledgerly::createStrategyFactory()->makeNew(); },
         [](int32_t id) { return ledgerly::createStrategyFactory()->loadByID(id); }},
    };
}

// Builds a new set on each call, so an expected set is never the object that was installed as the
// fake's defaults.
std::shared_ptr<knobbox::Parameters> params(std::initializer_list<std::pair<const char*, const char*>> values) {
    auto p = knobbox::createParameters();
    for (const auto& [n, v] : values)
        p->setParameterValue(n, v);
    return p;
}

class ComponentRecordTest : public ledgerlytest::EntityTest {
public:
    void SetUp() override {
        EntityTest::SetUp();
        testsupport::registerFakeComponents();
        // These defaults live outside the fixture and are shared by the fake components. A test
        // that changes them inside its loop over the kinds has to put Period 14 and Stop 2.5 back
        // before the next kind runs.
        testsupport::fakeComponentDefaults() = params({{"Period", "14"}, {"Stop", "2.5"}});
    }
    void TearDown() override {
        testsupport::fakeComponentDefaults().reset();
        EntityTest::TearDown();
    }
    // The record's rules as the display shows them now.
    Log shownRules(ComponentRecord& r) {
        // The display writes into the same log as the entity's events. Clearing before and after
        // keeps earlier events out of the result and the rules out of later event checks.
        log->clear();
        r.validationErrorDisplay(display());
        Log out = *log;
        log->clear();
        return out;
    }
    static std::string rule(int32_t n) { return "addError " + std::to_string(n); }
    // Reads the column over the outside connection, so it shows what is in the database and not
    // what the record holds in memory. A table name cannot be bound as a parameter, hence the two
    // statements; at(0) throws if the id has no row.
    dbaccess::Value storedBlob(const Kind& k, int32_t id) {
        const std::vector<dbaccess::Value> args{dbaccess::Value(id)};
        auto result = std::string(k.table) == "strategy"
                          ? outside()->execute("SELECT defaultParameters FROM strategy WHERE ID = $1", args)
                          : outside()->execute("SELECT defaultParameters FROM moneyManager WHERE ID = $1", args);
        return result.rows.at(0).at(0);
    }
};

TEST_P(ComponentRecordTest, ANewRecordBecomesValidWithANameAndARegisteredComponent) {
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        auto r = k.makeNew();
        // The form and component rules are not reported until a prog id has been assigned.
        // Assigning an empty one later does break the form rule, as the next test shows.
        EXPECT_EQ(shownRules(*r), (Log{rule(k.nameRule), rule(k.lengthRule)}));
        r->name("Mine");
        r->progID(k.progId);
        EXPECT_TRUE(r->IsValid());
        ASSERT_TRUE(r->defaultParameters());
        // Asked for in lower case on purpose: parameter names are found whatever their case.
        EXPECT_EQ(r->defaultParameters()->getParameterValue("period"), "14");
        r->ApplyEdit();
        auto back = k.loadByID(r->id());
        EXPECT_EQ(back->progID(), k.progId);
        EXPECT_TRUE(back->defaultParameters()->equals(params({{"Period", "14"}, {"Stop", "2.5"}})));
    }
}

TEST_P(ComponentRecordTest, ProgIdLengthFormAndComponentRules) {
    struct Case {
        std::string progId;
        bool lengthBroken, formBroken;
    };
    // "Comp." has 5 characters and the 34 letters make 39, the longest prog id the length rule
    // accepts. With the "d" added it is 40 and breaks the rule.
    const std::string thirtyNine = "Comp." + std::string(34, 'c');
    const std::vector<Case> cases = {
        {"Comp.X", false, false},   {"Vendor.Comp.1", false, false}, {"Comp.", false, true},
        {".Comp", false, true},     {"Comp", false, true},           {"Comp.My Class", false, true},
        {thirtyNine, false, false}, {thirtyNine + "d", true, false}, {"", true, true},
    };
    for (const Kind& k : kinds()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(k.name) + " '" + c.progId + "'");
            auto r = k.makeNew();
            r->name("N");
            r->progID("Seed.Value"); // a value to change from, unknown: the component rule broken
            r->progID(c.progId);
            Log expected;
            if (c.lengthBroken) expected.push_back(rule(k.lengthRule));
            if (c.formBroken) expected.push_back(rule(k.formRule));
            // An unregistered but well-formed prog id breaks the component rule; a malformed one keeps it.
            expected.push_back(rule(k.componentRule));
            // Both sides are sorted, so the case checks which rules are broken and not the order
            // in which the display gets them.
            std::sort(expected.begin(), expected.end());
            Log shown = shownRules(*r);
            std::sort(shown.begin(), shown.end());
            EXPECT_EQ(shown, expected);
            // A prog id that breaks a rule is still stored, cut to 39 characters: the one of 40
            // comes back as thirtyNine, the shorter ones come back whole.
            if (!c.progId.empty()) {
                EXPECT_EQ(r->progID(), c.progId.substr(0, 39)) << "written all the same";
            }
        }
    }
}

TEST_P(ComponentRecordTest, OnlyRegisteredComponentsWithTheInterfaceAreTakenOver) {
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        auto r = k.makeNew();
        r->name("N");
        r->progID(k.progId);
        // Held as a pointer, so the comparison in the loop asks for the very same object, not just
        // for equal parameters.
        const auto before = r->defaultParameters();
        // The unknown id, the other kind's component and the plain object fail for different
        // reasons but break the same single rule. The last two look like library file names; their
        // form is accepted, and they too are refused for not being registered.
        for (const char* progId :
             {"Unknown.Comp", k.otherProgId, testsupport::PlainObjectProgId, "lib.so", "x/../evil.dll"}) {
            r->progID(progId);
            EXPECT_EQ(shownRules(*r), (Log{rule(k.componentRule)})) << progId;
            EXPECT_EQ(r->progID(), progId) << "written all the same";
            EXPECT_EQ(r->defaultParameters(), before) << "defaults untouched";
            // A broken rule blocks saving with error 445, although the setter itself took the
            // value without raising.
            testsupport::expectError([&] { r->ApplyEdit(); }, 445);
        }
        r->progID("Comp."); // malformed: the component rule keeps its state
        // Two rules: the form rule newly broken by "Comp.", and the component rule still broken
        // from the last prog id of the loop.
        EXPECT_EQ(shownRules(*r).size(), 2u);
    }
}

TEST_P(ComponentRecordTest, TheSameProgIdDoesNothingAndAnotherCaseRunsEveryStep) {
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        auto r = k.makeNew();
        r->name("N");
        r->progID(k.progId);
        r->ApplyEdit();
        watch(*r);
        // The fake now offers Period 20, so a setter that asked the component again would be
        // noticed. The record must keep 14, stay clean and raise no event.
        testsupport::fakeComponentDefaults() = params({{"Period", "20"}});
        r->progID(k.progId);
        EXPECT_TRUE(log->empty());
        EXPECT_FALSE(r->IsDirty());
        EXPECT_EQ(r->defaultParameters()->getParameterValue("Period"), "14");

        std::string upper = k.progId;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The new value is compared with the stored one by exact case, so the upper-case form
        // counts as a change and the defaults are taken over again. The component is still found,
        // so the record stays valid and evDirty is the sole event.
        r->progID(upper);
        EXPECT_EQ(*log, (Log{"evDirty"}));
        EXPECT_EQ(r->progID(), upper);
        EXPECT_EQ(r->defaultParameters()->getParameterValue("Period"), "20") << "taken over again";
        EXPECT_TRUE(r->IsValid());
        // Puts the shared defaults back and drops this record's handlers and log entries, so the
        // second kind starts as the first did.
        testsupport::fakeComponentDefaults() = params({{"Period", "14"}, {"Stop", "2.5"}});
        connections.clear();
        log->clear();
    }
}

TEST_P(ComponentRecordTest, AStrategyWhoseParametersThrowPassesTheErrorOnAndWritesNothing) {
    auto s = ledgerly::createStrategyFactory()->makeNew();
    s->name("N");
    // An unknown prog id first, so the component rule is broken and its clearing can be seen
    // below.
    s->progID("Seed.Value");
    ASSERT_EQ(shownRules(*s), (Log{rule(10033)}));
    // The setter works in this order: it settles the component rule, asks the component for its
    // parameters, then writes the prog id. An error in the middle step therefore leaves the rule
    // already cleared and the old prog id in place.
    testsupport::expectError([&] { s->progID(testsupport::ThrowingStrategyProgId); }, 1234, "FakeComp.Throwing");
    EXPECT_EQ(s->progID(), "Seed.Value");
    EXPECT_TRUE(s->IsValid()) << "10033 cleared before the component was asked";
    EXPECT_FALSE(s->baseParameters()) << "baseParameters never raises";
}

TEST_P(ComponentRecordTest, EditingTheCachedDefaultsRewritesTheColumnAndCancelRereadsIt) {
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        auto r = k.makeNew();
        r->name("N");
        r->progID(k.progId);
        r->ApplyEdit();
        const int32_t id = r->id();
        // The blob as first saved, kept to show at the end that the column really was rewritten.
        const dbaccess::Value stored = storedBlob(k, id);

        auto loaded = k.loadByID(id);
        watch(*loaded);
        auto cached = loaded->defaultParameters();
        EXPECT_EQ(loaded->defaultParameters(), cached) << "the same object until dropped";
        // The change is made on the parameter set, not through the record. The record listens to
        // its cached set, so it turns dirty and raises evDirty by itself.
        cached->setParameterValue("Period", "99");
        EXPECT_EQ(*log, (Log{"evDirty"}));
        EXPECT_TRUE(loaded->IsDirty());
        EXPECT_EQ(loaded->defaultParameters(), cached);
        loaded->ApplyEdit();
        EXPECT_EQ(ledgerly::paramsFromBlob(storedBlob(k, id), "defaultparams")->getParameterValue("Period"), "99");

        // A change after the save and then cancelled: the record drops its cached set, and the
        // next call reads the column again. That gives 99, the value last saved, and neither 5 nor
        // the first 14.
        cached->setParameterValue("Period", "5");
        loaded->CancelEdit();
        auto reread = loaded->defaultParameters();
        // The test still holds the old set, so its address cannot have been reused and a different
        // pointer proves a new object.
        EXPECT_NE(reread, cached) << "a new set read from the stored blob";
        EXPECT_EQ(reread->getParameterValue("Period"), "99");
        EXPECT_NE(storedBlob(k, id), stored);
        connections.clear();
        log->clear();
    }
}

TEST_P(ComponentRecordTest, DescriptionRaisesEvDirtyWhileTheOldTextIsStored) {
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        auto r = k.makeNew();
        r->name("N");
        r->progID(k.progId);
        r->description("old");
        r->ApplyEdit();
        std::string seen;
        // The record was saved just before, so the next change makes it dirty and raises the
        // event. The handler reads the description back at that moment, which shows that a
        // listener still gets the previous text during evDirty.
        auto c = r->evDirty.connect([&] { seen = r->description(); });
        r->description("new");
        EXPECT_EQ(seen, "old");
        EXPECT_EQ(r->description(), "new");
    }
}

TEST_P(ComponentRecordTest, BaseParametersOfAnUnknownProgIdIsNoneAndResetWritesThat) {
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        auto r = k.makeNew();
        r->name("N");
        r->progID(k.progId);
        // Changed after the prog id was set, so the two sources now differ: baseParameters asks
        // the component afresh, while the record keeps the defaults it took over until
        // resetParameters replaces them.
        testsupport::fakeComponentDefaults() = params({{"Fresh", "1"}});
        EXPECT_EQ(r->baseParameters()->getParameterValue("Fresh"), "1");
        r->resetParameters();
        EXPECT_EQ(r->defaultParameters()->getParameterValue("Fresh"), "1");

        r->progID("Unknown.Comp");
        EXPECT_FALSE(r->baseParameters());
        // Assigning an unknown prog id leaves the defaults alone; it is the reset that replaces
        // them with none.
        r->resetParameters();
        EXPECT_FALSE(r->defaultParameters());
        // A known prog id again clears the component rule, which ApplyEdit needs, and takes over
        // the component's defaults, so the stored blob holds Fresh once more.
        r->progID(k.progId);
        r->ApplyEdit();
        EXPECT_EQ(ledgerly::paramsFromBlob(storedBlob(k, r->id()), "defaultparams")->getParameterValue("Fresh"), "1");
        testsupport::fakeComponentDefaults() = params({{"Period", "14"}, {"Stop", "2.5"}});
    }
}

TK_INSTANTIATE_DATABASE_TEST(ComponentRecordTest);

} // namespace
