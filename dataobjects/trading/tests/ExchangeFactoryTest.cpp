// The exchange's factory, summary rows and list on both backends: names and criteria that hold quotes
// are bound, not written into statements; lists in name order with positions, keys, headings and
// widths; the generic interfaces; a load whose table is gone; rows written once; list errors.
#include "dataobjects/framework/IDataObjectFactory.h"
#include "dataobjects/framework/IKeyedListFactory.h"
#include "dataobjects/trading/CExchangeFactory.h"
#include "dataobjects/trading/tests/EntityFixture.h"

namespace {

using ledgerly::CExchangeSummaries;

class ExchangeFactoryTest : public ledgerlytest::EntityTest {
protected:
    void SetUp() override {
        EntityTest::SetUp();
        if (IsSkipped()) return;
        // Saved in an order that is not the name order, so ids follow this list: ids[0] is NYSE,
        // ids[1] O'Brien's and ids[3] CME. Two names hold quotes, and "lse" is in lower case for
        // the checks on case and sorting.
        for (const char* name : {"NYSE", "O'Brien's", "x' OR '1'='1", "CME", "lse"}) {
            auto e = factory->makeNew();
            e->name(name);
            e->ApplyEdit();
            ids.push_back(e->id());
        }
    }
    static std::vector<std::string> names(const CExchangeSummaries& list) {
        std::vector<std::string> out;
        for (const auto& row : list.NewEnum())
            out.push_back(row->name());
        return out;
    }
    std::shared_ptr<ledgerly::CExchangeFactory> factory = ledgerly::createExchangeFactory();
    std::vector<int32_t> ids;
};

TEST_P(ExchangeFactoryTest, QuotesInNamesAndCriteriaAreMatchedAsText) {
    auto obrien = factory->load("O'Brien's");
    ASSERT_TRUE(obrien);
    EXPECT_EQ(obrien->id(), ids[1]);
    EXPECT_EQ(names(*factory->search("%'%")), (std::vector<std::string>{"O'Brien's", "x' OR '1'='1"}));

    // Written into a statement, this text would close the quotes and make the condition true for
    // each row. Bound as a value it finds the one exchange with that name, and the variant with
    // "y" below, which nobody is called, finds none.
    auto injected = factory->load("x' OR '1'='1");
    ASSERT_TRUE(injected);
    EXPECT_EQ(injected->id(), ids[2]) << "only the row of exactly that name";
    EXPECT_FALSE(factory->load("y' OR '1'='1"));
    EXPECT_EQ(factory->search("x' OR '1'='1")->count(), 1);
    // load and search treat case differently: load needs the exact name, so "nyse" finds nothing,
    // while search finds NYSE by "n%" and lse by "L_E".
    EXPECT_FALSE(factory->load("nyse")) << "a name matches exactly";
    EXPECT_FALSE(factory->loadByID(999999));
    EXPECT_EQ(names(*factory->search("L_E")), (std::vector<std::string>{"lse"})) << "wildcards stay wildcards";
    EXPECT_EQ(names(*factory->search("n%")), (std::vector<std::string>{"NYSE"})) << "letters in either case";
    // The pattern is %\%, which asks for names that contain a backslash; none of the five does.
    EXPECT_EQ(factory->search("%\\%")->count(), 0) << "a backslash is no escape";
}

TEST_P(ExchangeFactoryTest, ListsInNameOrderWithPositionsKeysHeadingsAndWidths) {
    auto all = factory->all();
    // Capitals sort before small letters, so "lse" comes after "O'Brien's"; an order blind to case
    // would put it second.
    const std::vector<std::string> byName{"CME", "NYSE", "O'Brien's", "lse", "x' OR '1'='1"};
    EXPECT_EQ(names(*all), byName);
    // An empty criterion lists all rows, it does not look for an empty name.
    EXPECT_EQ(names(*factory->search("")), byName);

    const scaffa::IKeyedLists& lists = *all;
    EXPECT_EQ(lists.count(), 5);
    EXPECT_EQ(lists.item(2)->value(1), "NYSE") << "the second row, not the row of id 2";
    // The key is the row's id as text and has nothing to do with its position. NYSE is second in
    // the list but was saved first, so its key is ids[0].
    EXPECT_EQ(lists.item(2)->key(), std::to_string(ids[0]));
    EXPECT_EQ(lists.keyToValue(ids[1], 1), "O'Brien's");
    // The type of the Variant decides the lookup: a number is a position from 1, a text is an id.
    // CME was saved fourth, hence ids[3].
    EXPECT_EQ(all->item(platform::Variant(std::to_string(ids[3])))->name(), "CME") << "a text selects by id";
    EXPECT_EQ(lists.numberOfValues(), 1);
    EXPECT_EQ(lists.valueHeading(1), "Exchange name");
    EXPECT_EQ(all->IKeyedLists_valueHeading(1), "Exchange name");
    auto row = all->item(platform::Variant(1));
    // Values are numbered from 1 and a row has one. An index outside gives empty text rather than
    // an error, and the width is 100 for each index tried below.
    EXPECT_EQ(row->value(0), "");
    EXPECT_EQ(row->valueHeading(0), "");
    EXPECT_EQ(row->value(2), "");
    EXPECT_EQ(row->IKeyedList_value(1), "CME");
    EXPECT_EQ(row->IKeyedList_valueHeading(1), "Exchange name");
    for (const int32_t index : {0, 1, 2, 7}) {
        EXPECT_EQ(row->valueWidthPercent(index), 100.0f) << index;
        EXPECT_EQ(lists.valueWidthPercent(index), 100.0f) << index;
    }

    // A search without a match gives an empty list, not a null pointer, unlike load, which gives
    // null for an unknown name.
    auto none = factory->search("no such%");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->count(), 0);
    all->remove(1);
    EXPECT_EQ(names(*all).front(), "NYSE");
}

TEST_P(ExchangeFactoryTest, TheGenericInterfacesHandOutTheSameEntitiesAndLists) {
    std::shared_ptr<ledgerly::CExchangeFactory> typed = factory;
    // One factory object serves all three interfaces, so the casts must succeed and what is saved
    // through one is found through the others.
    auto generic = std::dynamic_pointer_cast<scaffa::IDataObjectFactory>(typed);
    ASSERT_TRUE(generic);
    auto lists = std::dynamic_pointer_cast<scaffa::IKeyedListFactory>(generic);
    ASSERT_TRUE(lists);
    // Set before makenew, so the new entity already has the display and reports its broken name
    // rule to the log at once.
    generic->validationErrorDisplay(display());
    auto made = generic->makenew();
    EXPECT_TRUE(made->IsNew());
    EXPECT_EQ(*log, (std::vector<std::string>{"addError 10000"}));
    made->Name("EEX");
    made->ApplyEdit();
    EXPECT_EQ(generic->load("EEX")->ID(), made->ID());
    EXPECT_EQ(generic->loadByID(ids[0])->Name(), "NYSE");
    EXPECT_FALSE(generic->load("absent"));
    // The five from SetUp and the EEX saved just above.
    EXPECT_EQ(lists->all()->count(), 6);
    EXPECT_EQ(lists->search("E%")->count(), 1);
    EXPECT_EQ(generic->search("%")->count(), 6);
}

TEST_P(ExchangeFactoryTest, ALoadWhoseTableIsGoneFailsWithTheMarkerReached) {
    // Renamed over the outside connection, so the factory's next statement fails in the database
    // itself.
    outside()->execute("ALTER TABLE exchange RENAME TO exchange_away");
    // Both ways of loading fail in the same step and must report it alike: the factory's own error
    // number, the marker in the source, and the original number at the start of the description.
    // The backend's text follows, so just the beginning is compared.
    for (const auto& load : std::vector<std::function<void()>>{[&] { (void)factory->load("NYSE"); },
                                                               [&] { (void)factory->loadByID(ids[0]); }}) {
        const auto e = testsupport::errorOf(load);
        EXPECT_EQ(e.number(), static_cast<int32_t>(0x80042905u));
        EXPECT_EQ(e.source(), "Ledgerly.cexchangeFactory::loadDetails(fail=200)");
        EXPECT_EQ(
            e.description().rfind("Error occurred: " + std::to_string(dbaccess::errnum::ProviderError) + " - ", 0), 0u)
            << e.description();
    }
    EXPECT_EQ(testsupport::errorNumber([&] { (void)factory->all(); }), dbaccess::errnum::ProviderError)
        << "lists let the layer's error pass";
}

TEST_P(ExchangeFactoryTest, RowsAreWrittenOnceAndListsRefuseBadPositionsAndDuplicateIds) {
    auto row = ledgerly::createExchangeSummary(platform::libraryKey);
    row->id(platform::libraryKey, 5);
    // A second write raises and leaves the first value in place. The id and the name are guarded
    // separately, so the name can still be set after the id.
    testsupport::expectError([&] { row->id(platform::libraryKey, 6); }, static_cast<int32_t>(0x80040001u), "Ledgerly2",
                             "Application-defined or object-defined error");
    EXPECT_EQ(row->id(), 5);
    row->name(platform::libraryKey, "A");
    testsupport::expectError([&] { row->name(platform::libraryKey, "B"); }, static_cast<int32_t>(0x80040001u));
    EXPECT_EQ(row->name(), "A");
    EXPECT_EQ(row->key(), "5");

    auto list = ledgerly::createExchangeSummaries();
    list->add(row);
    auto twin = ledgerly::createExchangeSummary(platform::libraryKey);
    // Another object with the same id: the list tells duplicates by id, not by pointer. The
    // refused row is not added, as the count of 1 at the end shows.
    twin->id(platform::libraryKey, 5);
    EXPECT_EQ(testsupport::errorNumber([&] { list->add(twin); }), 457);
    const scaffa::IKeyedLists& lists = *list;
    // The list holds one row, so 1 is the sole valid position, and item and remove refuse the same
    // ones.
    for (const int32_t position : {0, 2, -1}) {
        EXPECT_EQ(testsupport::errorNumber([&] { (void)lists.item(position); }), 5) << position;
        EXPECT_EQ(testsupport::errorNumber([&] { list->remove(position); }), 5) << position;
    }
    // A text that looks like a number is still taken as an id. No row has id 6, and the lookup
    // fails with the same error as a bad position.
    EXPECT_EQ(testsupport::errorNumber([&] { (void)list->item(platform::Variant("6")); }), 5);
    EXPECT_EQ(testsupport::errorNumber([&] { (void)lists.keyToValue(6, 1); }), 5);
    EXPECT_EQ(list->count(), 1);
}

TK_INSTANTIATE_DATABASE_TEST(ExchangeFactoryTest);

} // namespace
