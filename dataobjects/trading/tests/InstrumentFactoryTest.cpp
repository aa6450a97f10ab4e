// The instrument factory on both backends: loaders by name, symbol and month, contract specifier and id;
// lists by attributes, by name pattern and of all, in class, expiry (none first) and id order, with the
// instrument rows' columns, headings and widths; values with quotes matched literally; a load whose view
// is gone.
#include "dataobjects/framework/IDataObjectFactory.h"
#include "dataobjects/trading/tests/InstrumentFixture.h"

namespace {

using Ids = std::vector<int32_t>;

// Checks which instruments the loaders and lists find, and in what order, against a small fixed
// set: three ES futures, two stocks and one row with quotes in its values. SetUp stores that set
// before each test, and the tests compare ids, so an expected list shows both content and order.
// The single loaders and the lists share one order, which is why a loader given little to go on
// returns a predictable row. The last test drops the view and must not share its database state
// with the others.
class InstrumentFactoryTest : public ledgerlytest::InstrumentTest {
public:
    void SetUp() override {
        // The base SetUp comes first because it stores the exchanges used here. When it skips,
        // exchangeIds stays empty, and the return below keeps exchangeIds[2] from reading past its
        // end.
        InstrumentTest::SetUp();
        if (IsSkipped()) return;
        // Made out of list order, so that ids do not give the order by themselves.
        esJun = dated("ES", "203106", 6, 19);
        esSep = dated("ES", "203109", 9, 18, "ECBOT");
        esStock = saved("ES", "STK", "");
        esMar = dated("ES", "203103", 3, 20);
        aapl = saved("AAPL", "STK", "");
        // A symbol, month and exchange with quotes, stored by another writer.
        outside()->execute("INSERT INTO instrument (NAME, SHORTNAME, SYMBOL, EXPIRYMONTH, Currency, categoryid, "
                           "exchangeid) VALUES ('Quoted', 'Q', 'Q''S', '20''1', 'GBP', 1, $1)",
                           {dbaccess::Value(exchangeIds[2])});
        // The row was inserted by a plain statement and not through an entity, so its id has to be
        // looked up by name.
        quoted = static_cast<int32_t>(
            outside()->execute("SELECT ID FROM instrument WHERE NAME = 'Quoted'").rows.at(0).at(0).asInteger());
    }
    int32_t dated(const std::string& symbol, const std::string& month, int m, int d,
                  const std::string& exchange = "GLOBEX") {
        // The expiry date is set apart from the month, because the lists sort by it. made() leaves
        // it unset, so the two stocks have none.
        auto i = made(symbol, "FUT", month, exchange);
        i->ExpiryDate(platform::DateSerial(2031, m, d));
        i->ApplyEdit();
        return i->id();
    }
    static Ids ids(const ledgerly::cInstrumentSummaries& list) {
        Ids out;
        for (const auto& row : list.NewEnum())
            out.push_back(row->id());
        return out;
    }
    // A loader that finds nothing returns null. Turning that into 0 gives a readable mismatch in
    // the EXPECT instead of a crash.
    static int32_t idOf(const std::shared_ptr<ledgerly::cInstrument>& i) { return i ? i->id() : 0; }

    int32_t esJun = 0, esSep = 0, esStock = 0, esMar = 0, aapl = 0, quoted = 0;
};

TEST_P(InstrumentFactoryTest, ListsAreInClassExpiryAndIdOrder) {
    // The futures were saved as June, September, March but are listed by expiry, with the ES stock
    // ahead of them because it has none. The quoted row has no expiry either and still comes last,
    // so expiry only sorts within a class.
    const Ids everything{aapl, esStock, esMar, esJun, esSep, quoted};
    EXPECT_EQ(ids(*factory->loadEx()), everything) << "no expiry first";
    EXPECT_EQ(ids(*factory->all()), everything);
    EXPECT_EQ(ids(*factory->search("")), everything);
    // The lower-case pattern finds names beginning with "ES", so case does not count. Sorted by
    // name, "ES STK" would come after "ES 203109".
    EXPECT_EQ(ids(*factory->search("es%")), (Ids{esStock, esMar, esJun, esSep})) << "by class, not by name";
    EXPECT_EQ(ids(*factory->loadEx("", "ES", "FUT")), (Ids{esMar, esJun, esSep}));
    EXPECT_EQ(ids(*factory->loadEx("", "", "", "", "ECBOT")), (Ids{esSep}));
    // The first argument is the short name: made() joins symbol and month without a space there,
    // while the full name is "ES 203106". Arguments left empty do not narrow the list.
    EXPECT_EQ(ids(*factory->loadEx("ES203106")), (Ids{esJun}));
    EXPECT_EQ(ids(*factory->loadEx("", "", "", "", "", "GBP")), (Ids{quoted}));
    EXPECT_EQ(factory->loadEx("", "ES", "", "", "", "EUR")->count(), 0);

    auto list = factory->loadEx("", "ES");
    // Items are counted from 1 in list order, so this is the stock and item 2 below is the March
    // future. keyToValue instead takes the instrument's id as its key, with column 3 being the
    // expiry month.
    auto row = list->item(platform::Variant(1));
    EXPECT_EQ(row->name(), "ES STK");
    EXPECT_EQ(row->symbol(), "ES");
    EXPECT_EQ(row->expiryMonth(), "");
    EXPECT_EQ(row->category(), "STK");
    EXPECT_EQ(list->keyToValue(esJun, 3), "203106");
    const scaffa::IKeyedLists& lists = *list;
    EXPECT_EQ(lists.item(2)->value(1), "ES 203103");
    EXPECT_EQ(lists.numberOfValues(), 4);
    const std::vector<std::string> headings{"", "Instrument name", "Symbol", "Expiry month", "Category", ""};
    const std::vector<float> rowWidths{100, 50, 20, 30, 20, 100};
    const std::vector<float> listWidths{100, 50, 10, 20, 20, 100};
    // Only columns 1 to 4 exist. Indexes 0 and 5 check both edges, which give an empty heading and
    // a width of 100. A row and its list agree on headings but not on widths: column 2 is 20 in
    // the row and 10 in the list.
    for (int32_t index = 0; index <= 5; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(row->valueHeading(index), headings[size_t(index)]);
        EXPECT_EQ(lists.valueHeading(index), headings[size_t(index)]);
        EXPECT_EQ(row->valueWidthPercent(index), rowWidths[size_t(index)]);
        EXPECT_EQ(lists.valueWidthPercent(index), listWidths[size_t(index)]);
    }
    EXPECT_EQ(row->value(0), "");
    EXPECT_EQ(row->value(5), "");
    EXPECT_EQ(row->value(4), "STK");
    testsupport::expectError([&] { row->symbol(platform::libraryKey, "X"); }, static_cast<int32_t>(0x80040001u));
    // Four instruments have the symbol ES, so item 5 is the first position past the end.
    EXPECT_EQ(testsupport::errorNumber([&] { (void)lists.item(5); }), 5);
}

TEST_P(InstrumentFactoryTest, SingleLoadersTakeTheFirstInListOrder) {
    // With the symbol alone all four ES rows fit, and the stock is first in list order. Adding
    // "FUT" leaves the futures, of which March expires first; adding "ECBOT" leaves only
    // September.
    EXPECT_EQ(idOf(factory->loadBySpec("ES", "", "", "", "", 0, "", "")), esStock) << "on the symbol alone";
    EXPECT_EQ(idOf(factory->loadBySpec("ES", "FUT", "", "", "", 0, "", "")), esMar);
    EXPECT_EQ(idOf(factory->loadBySpec("ES", "FUT", "", "ECBOT", "", 0, "", "")), esSep);
    // No strike or right is stored by made(), yet each pair still finds the June future, so these
    // two arguments do not narrow the search.
    for (const auto& [strike, right] : std::vector<std::pair<double, std::string>>{{0, ""}, {4500, "C"}, {1, "P"}})
        EXPECT_EQ(idOf(factory->loadBySpec("ES", "FUT", "203106", "GLOBEX", "USD", strike, right, "ES203106")), esJun)
            << strike << right;
    EXPECT_FALSE(factory->loadBySpec("ES", "FUT", "203106", "ECBOT", "", 0, "", ""));
    // An empty symbol is compared as a value, whereas the other empty arguments above are passed
    // over.
    EXPECT_FALSE(factory->loadBySpec("", "", "", "", "", 0, "", "")) << "the symbol always counts";

    EXPECT_EQ(idOf(factory->load("ES")), esStock) << "no month: the first of the symbol";
    EXPECT_EQ(idOf(factory->load("ES", "203109")), esSep);
    EXPECT_FALSE(factory->load("ES", "203112"));
    EXPECT_EQ(idOf(factory->loadByName("ES 203103")), esMar);
    EXPECT_EQ(idOf(factory->loadByID(aapl)), aapl);
    EXPECT_FALSE(factory->loadByID(-1));

    std::shared_ptr<ledgerly::cInstrumentFactory> typed = factory;
    auto generic = std::dynamic_pointer_cast<scaffa::IDataObjectFactory>(typed);
    ASSERT_TRUE(generic);
    // The same factory object answers differently through its two interfaces: here the text is the
    // full name "AAPL STK", while the typed load above takes a symbol and a month.
    EXPECT_EQ(generic->load("AAPL STK")->ID(), aapl) << "the generic load is by name";
    EXPECT_EQ(generic->all()->count(), 6);
    EXPECT_TRUE(generic->makenew()->IsNew());
}

TEST_P(InstrumentFactoryTest, QuotesInValuesAreMatchedLiterally) {
    EXPECT_EQ(idOf(factory->load("Q'S", "20'1")), quoted);
    EXPECT_EQ(idOf(factory->loadBySpec("Q'S", "STK", "20'1", "O'Brien's", "GBP", 0, "", "Q")), quoted);
    EXPECT_EQ(ids(*factory->loadEx("", "Q'S", "", "20'1", "O'Brien's")), (Ids{quoted}));
    // Read as part of the statement, the OR would be true for every row and something would be
    // found. Finding nothing shows that the whole text is compared with the symbol.
    EXPECT_FALSE(factory->load("Q' OR '1'='1"));
    EXPECT_FALSE(factory->loadBySpec("ES' OR '1'='1", "", "", "", "", 0, "", ""));
    EXPECT_EQ(factory->loadEx("", "x' OR ''='")->count(), 0);
    // The percent signs still act as wildcards around a literal quote. The quoted row has its
    // quotes in symbol, month and exchange, but its name is plain "Quoted", so it does not match.
    EXPECT_EQ(ids(*factory->search("%'%")), Ids{}) << "no instrument name holds a quote";
    auto q = factory->loadByID(quoted);
    EXPECT_EQ(q->exchange(), "O'Brien's");
    EXPECT_EQ(q->month(), "20'1");
}

TEST_P(InstrumentFactoryTest, ALoadWhoseViewIsGoneFailsWithTheMarkerReached) {
    outside()->execute("DROP VIEW vInstrumentDetails");
    for (const auto& load :
         std::vector<std::function<void()>>{[&] { (void)factory->loadByID(aapl); }, [&] { (void)factory->load("ES"); },
                                            [&] { (void)factory->loadBySpec("ES", "", "", "", "", 0, "", ""); }}) {
        const auto e = testsupport::errorOf(load);
        EXPECT_EQ(e.number(), static_cast<int32_t>(0x80042905u));
        EXPECT_EQ(e.source(), "Ledgerly.cInstrumentFactory::loadDetails(fail=200)");
        EXPECT_EQ(e.description().rfind("Error occurred: ", 0), 0u);
    }
    // The list fails as well, but with the provider's own number. Only the single loaders above
    // turn the failure into their own number, source and text.
    EXPECT_EQ(testsupport::errorNumber([&] { (void)factory->loadEx(); }), dbaccess::errnum::ProviderError);
}

TK_INSTANTIATE_DATABASE_TEST(InstrumentFactoryTest);

} // namespace
