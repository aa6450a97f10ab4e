// The account, money manager, strategy and configured strategy families through the generic factory
// interfaces on both backends: their headings, widths and loader error sources, each as its own row.
#include "dataobjects/framework/IDataObjectFactory.h"
#include "dataobjects/framework/IKeyedListFactory.h"
#include "dataobjects/trading/CAccountFactory.h"
#include "dataobjects/trading/CMoneyMgrFactory.h"
#include "dataobjects/trading/CStrategyFactory.h"
#include "dataobjects/trading/CStrategyInstanceFactory.h"
#include "dataobjects/trading/tests/EntityFixture.h"

namespace {

// Puts four factories through one common set of checks, using only the generic object and list
// interfaces they share. The table of families holds what differs between them: headings, column
// widths and the source text of loader errors. The first pass needs the schema whole and the
// tables empty, since it expects empty lists and failed lookups. Only after it are the tables and
// the view taken away, so that the second pass can look at how the loaders fail.
class FamiliesTest : public ledgerlytest::EntityTest {};

TEST_P(FamiliesTest, HeadingsWidthsAndLoaderSources) {
    struct Family {
        // The four factories have different types, so they are held by their common base, and the
        // loops cast each one to the interface they need. A factory lacking either interface stops
        // the test at the ASSERT.
        std::shared_ptr<platform::Object> factory;
        std::vector<std::string> headings; // index 1 on
        std::vector<float> widths;         // index 0 on, one past the last column
        const char* source;
    };
    const std::vector<Family> families = {
        {ledgerly::createAccountFactory(),
         {"Account name", "Balance", "Currency code"},
         {0, 50, 25, 25, 0},
         "Ledgerly.caccountFactory::loadDetails(fail=200)"},
        {ledgerly::createMoneyMgrFactory(),
         {"Money Mgr name"},
         {100, 100, 100},
         "Ledgerly.cmoneyMgrFactory::loadDetails(fail=200)"},
        {ledgerly::createStrategyFactory(),
         {"Strategy name"},
         {100, 100, 100},
         "Ledgerly.CstrategyFactory::loadDetails(fail=200)"},
        {ledgerly::createStrategyInstanceFactory(),
         {"Configured Strategy name"},
         {100, 100, 100},
         "Ledgerly.CStrategyInstanceFactory::loadDetails(fail=200)"},
    };
    for (const Family& f : families) {
        SCOPED_TRACE(f.source);
        auto objects = std::dynamic_pointer_cast<scaffa::IDataObjectFactory>(f.factory);
        auto lists = std::dynamic_pointer_cast<scaffa::IKeyedListFactory>(f.factory);
        ASSERT_TRUE(objects && lists);
        auto made = objects->makenew();
        EXPECT_TRUE(made->IsNew());
        EXPECT_FALSE(made->isValid());
        // The quote in the name has to come back unchanged from the entity. In the load below it
        // must lead to a plain "not found", not to an error.
        made->Name("Row'1");
        EXPECT_EQ(made->Name(), "Row'1");
        EXPECT_FALSE(objects->load("Row'1")) << "not saved yet";
        auto list = lists->search("");
        // The list has no rows, yet its column count, headings and widths must be there, so they
        // cannot depend on a first row.
        EXPECT_EQ(list->count(), 0);
        EXPECT_EQ(list->numberOfValues(), static_cast<int32_t>(f.headings.size()));
        EXPECT_EQ(list->valueHeading(0), "");
        // Headings start at column 1, since index 0 is empty, so headings[0] is compared with
        // column 1. The widths below start at index 0 and run one past the last column: for
        // accounts, 0 to 4 with three real columns.
        for (size_t i = 0; i < f.headings.size(); ++i)
            EXPECT_EQ(list->valueHeading(static_cast<int32_t>(i + 1)), f.headings[i]);
        for (size_t i = 0; i < f.widths.size(); ++i)
            EXPECT_EQ(list->valueWidthPercent(static_cast<int32_t>(i)), f.widths[i]) << i;
        EXPECT_FALSE(objects->loadByID(424242));
    }

    // From here on the loaders have nothing to read. This has to stay after the first loop, which
    // needs the tables and the view in place.
    outside()->execute("DROP VIEW vStrategyInstances");
    outside()->execute("ALTER TABLE account RENAME TO account_away");
    outside()->execute("ALTER TABLE moneyManager RENAME TO mm_away");
    outside()->execute("ALTER TABLE strategy RENAME TO strategy_away");
    for (const Family& f : families) {
        auto objects = std::dynamic_pointer_cast<scaffa::IDataObjectFactory>(f.factory);
        // Both ways of loading one object must fail alike, with the family's own source and not
        // one that tells load from loadByID.
        for (const auto& load : std::vector<std::function<void()>>{[&] { (void)objects->load("x"); },
                                                                   [&] { (void)objects->loadByID(1); }}) {
            const auto e = testsupport::errorOf(load);
            EXPECT_EQ(e.number(), static_cast<int32_t>(0x80042905u));
            EXPECT_EQ(e.source(), f.source);
            // rfind from position 0 finds the text only at the very start, so this is a test of
            // the prefix. The rest of the description is left open and is printed on failure.
            EXPECT_EQ(e.description().rfind("Error occurred: ", 0), 0u) << e.description();
        }
    }
}

TK_INSTANTIATE_DATABASE_TEST(FamiliesTest);

} // namespace
