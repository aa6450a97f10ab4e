// The account on both backends: trading times parsed into ranges or refused whole; the name and currency
// rules; null balances read two ways; IAccount.load binds the name and leaves an empty row set for a
// missing one; the account list's balance column and widths.
#include "dataobjects/trading/CAccountFactory.h"
#include "dataobjects/trading/tests/EntityFixture.h"

namespace {

using ledgerly::cAccount;

class AccountTest : public ledgerlytest::EntityTest {
public:
    // Returns the id read after ApplyEdit. Only name and currency are set; the tests of null
    // columns rely on balance, maxDailyLoss and maxSize staying null in such a row.
    int32_t stored(const std::string& name, const std::string& currency = "USD") {
        auto a = factory->makeNew();
        a->name(name);
        a->currencyCode(currency);
        a->ApplyEdit();
        return a->id();
    }
    // Writes the column directly, past the account object, so that null and malformed texts can be
    // stored too.
    void setTradingTimes(int32_t id, const dbaccess::Value& value) {
        outside()->execute("UPDATE account SET tradingTimes = $1 WHERE ID = $2", {value, dbaccess::Value(id)});
    }
    std::shared_ptr<ledgerly::CAccountFactory> factory = ledgerly::createAccountFactory();
};

TEST_P(AccountTest, TradingTimesAreRangesOfTheDayOrAnErrorWithNoPartialList) {
    const int32_t id = stored("Main");
    struct Case {
        dbaccess::Value stored;
        std::vector<std::pair<double, double>> ranges;
        // With 0 the ranges are compared; any other number is the error expected from
        // tradingTimes(), and ranges is ignored.
        int32_t error;
    };
    // Times are fractions of a day: 09:30 is 9.5 / 24, about 0.3958, and 16:00 is about 0.6667.
    const double h930 = 9.5 / 24, h12 = 0.5, h13 = 13.0 / 24, h16 = 16.0 / 24;
    // Null and empty text both mean the whole day, 0 to 1. Error 5 comes from a piece without a
    // dash, including the empty one after a final semicolon; 13 comes from an end that is no time.
    // The last case begins with a good range, to show that it is not returned on its own.
    const std::vector<Case> cases = {
        {dbaccess::Value(), {{0.0, 1.0}}, 0},
        {dbaccess::Value(""), {{0.0, 1.0}}, 0},
        {dbaccess::Value("09:30-12:00;13:00-16:00"), {{h930, h12}, {h13, h16}}, 0},
        {dbaccess::Value("9:30-09:30:15"), {{h930, h930 + 15.0 / 86400}}, 0},
        {dbaccess::Value("16:00-09:30"), {{h16, h930}}, 0}, // kept as stored, not reordered
        {dbaccess::Value("09:30-12:00;"), {}, 5},
        {dbaccess::Value("09:30"), {}, 5},
        {dbaccess::Value("09:30-x"), {}, 13},
        {dbaccess::Value("09:30-12:00;1pm-2pm"), {}, 13},
    };
    for (const auto& c : cases) {
        setTradingTimes(id, c.stored);
        // Loaded only now, after the column was changed from outside, and loading itself must
        // accept a malformed text: the error is expected from tradingTimes().
        auto a = factory->loadByID(id);
        SCOPED_TRACE(c.stored.isNull() ? std::string("null") : c.stored.asText());
        if (c.error != 0) {
            EXPECT_EQ(testsupport::errorNumber([&] { (void)a->tradingTimes(); }), c.error);
            continue;
        }
        const auto ranges = a->tradingTimes();
        // Has to stop the test on a mismatch, because the loop indexes both vectors by the size of
        // one.
        ASSERT_EQ(ranges.size(), c.ranges.size());
        for (size_t i = 0; i < ranges.size(); ++i) {
            // The tolerance of 1e-9 day is under a tenth of a millisecond, far finer than the one
            // second (about 1.2e-5) that the texts can express.
            EXPECT_NEAR(ranges[i]->fromTime(), c.ranges[i].first, 1e-9) << i;
            EXPECT_NEAR(ranges[i]->toTime(), c.ranges[i].second, 1e-9) << i;
        }
        // The first vector still holds its objects, so an equal pointer could only mean a shared
        // object, not a reused address.
        EXPECT_NE(a->tradingTimes().front(), ranges.front()) << "new objects at each call";
        EXPECT_EQ(a->iAccount()->tradingTimes().size(), ranges.size());
    }
}

TEST_P(AccountTest, NameAndCurrencyRules) {
    factory->validationErrorDisplay(display());
    auto a = factory->makeNew();
    // Both rules are reported as broken as soon as the account is made, before any property is
    // set.
    EXPECT_EQ(*log, (std::vector<std::string>{"addError 10001", "addError 10002"}));
    a->name("Main");
    EXPECT_FALSE(a->IsValid()) << "a valid name alone leaves 10002 broken";
    testsupport::expectError([&] { a->ApplyEdit(); }, 445);
    // The text is cut to three characters but judged at its full length: "EUR" is kept, and the
    // account is still invalid.
    a->currencyCode("EURO");
    EXPECT_FALSE(a->IsValid());
    EXPECT_EQ(a->currencyCode(), "EUR");
    a->currencyCode("GBP");
    EXPECT_TRUE(a->IsValid());
    a->name(std::string(51, 'n'));
    EXPECT_FALSE(a->IsValid());
    EXPECT_EQ(a->name(), std::string(50, 'n'));
    // The name already reads as these 50 characters after the cut, yet it must be set again: that
    // clears the broken rule and lets ApplyEdit succeed.
    a->name(std::string(50, 'n'));
    // The scaled number counts ten-thousandths, so this is 123.4567 and uses all four decimals.
    a->openingBalance(platform::Currency::fromScaled(1234567));
    a->notes("first");
    a->ApplyEdit();

    auto back = factory->loadByID(a->id());
    EXPECT_EQ(back->currencyCode(), "GBP");
    EXPECT_EQ(back->openingBalance(), platform::Currency::fromScaled(1234567));
    EXPECT_EQ(back->notes(), "first");
}

TEST_P(AccountTest, NullColumnsReadAsTheirDefaultsOnlyWhereTheAccountGivesOne) {
    const int32_t id = stored("Nulls");
    auto a = factory->loadByID(id);
    // The account reads a null balance or opening balance as zero. Its interface raises 94 for the
    // same null balance, and a null maxDailyLoss raises 94 on the account itself.
    EXPECT_EQ(a->balance(), platform::Currency());
    EXPECT_EQ(a->openingBalance(), platform::Currency());
    auto i = a->iAccount();
    EXPECT_EQ(testsupport::errorNumber([&] { (void)i->balance(); }), 94);
    EXPECT_EQ(testsupport::errorNumber([&] { (void)a->maxDailyLoss(); }), 94);
    EXPECT_EQ(testsupport::errorNumber([&] { (void)i->maxSize(); }), 94);

    // Currency columns hold ten-thousandths: 25000000 is 2500, 5000000 is 500 and -10000 is -1.
    // maxSize and the factor are stored as they are.
    outside()->execute("UPDATE account SET balance = 25000000, maxDailyLoss = 5000000, maxSize = 7, "
                       "tradeProfitLockinFactor = 0.5, dailyProfitTarget = -10000 WHERE ID = $1",
                       {dbaccess::Value(id)});
    // The account and its interface are both taken anew, so the reads below see the updated row;
    // then the account pointer is dropped and only the interface is left.
    a = factory->loadByID(id);
    i = a->iAccount();
    a.reset();
    EXPECT_EQ(i->balance(), platform::Currency::fromInt(2500)) << "the interface keeps the account alive";
    EXPECT_EQ(i->maxDailyLoss(), platform::Currency::fromInt(500));
    EXPECT_EQ(i->maxSize(), 7);
    EXPECT_FLOAT_EQ(i->tradeProfitLockinFactor(), 0.5F);
    EXPECT_EQ(i->dailyProfitTarget(), platform::Currency::fromInt(-1));
}

TEST_P(AccountTest, LoadByNameBindsTheNameAndAMissingOneLeavesNoCurrentRow) {
    const int32_t quoted = stored("O'Neil's");
    // Both names of this form contain quotes that would change the condition if pasted into the
    // SQL text. Bound as a value, the y name equals no stored name and finds nothing.
    stored("x' OR '1'='1");
    auto host = ledgerly::createAccount();
    std::shared_ptr<fundara::IAccount> i = host->iAccount();
    i->load("O'Neil's");
    EXPECT_EQ(host->id(), quoted);
    EXPECT_FALSE(host->IsNew());
    EXPECT_FALSE(host->IsDirty());

    i->load("y' OR '1'='1");
    // The host had O'Neil's loaded just before, so this also shows that a load without a match
    // does not leave the former row in place.
    EXPECT_EQ(testsupport::errorNumber([&] { (void)host->id(); }), dbaccess::errnum::NoCurrentRow);
    EXPECT_EQ(testsupport::errorNumber([&] { (void)i->maxSize(); }), dbaccess::errnum::NoCurrentRow);
    EXPECT_FALSE(host->IsNew()) << "no row is added";
}

TEST_P(AccountTest, TheListCarriesTheBalanceAsCurrencyTextAndItsWidths) {
    // B is stored before A, so finding A as item 1 below shows an order by name and not by id.
    const int32_t b = stored("B", "EUR");
    stored("A", "USD");
    outside()->execute("UPDATE account SET balance = -12345 WHERE ID = $1", {dbaccess::Value(b)});
    // Fills the balance of A, which is still null; a null would make all() raise 94, as the end of
    // the test checks.
    outside()->execute("UPDATE account SET balance = 0 WHERE balance IS NULL");
    auto list = factory->all();
    ASSERT_EQ(list->count(), 2);
    const scaffa::IKeyedLists& lists = *list;
    EXPECT_EQ(lists.item(1)->value(1), "A");
    EXPECT_EQ(lists.item(2)->value(2), "-1.2345");
    EXPECT_EQ(lists.item(2)->value(3), "EUR");
    EXPECT_EQ(lists.item(1)->value(2), "0");
    EXPECT_EQ(lists.numberOfValues(), 3);
    // Columns 0 and 4 lie just outside the three real ones and give an empty heading and width 0.
    const std::vector<std::pair<std::string, float>> columns = {
        {"", 0}, {"Account name", 50}, {"Balance", 25}, {"Currency code", 25}, {"", 0}};
    for (int32_t index = 0; index < 5; ++index) {
        EXPECT_EQ(lists.valueHeading(index), columns[size_t(index)].first) << index;
        EXPECT_EQ(lists.valueWidthPercent(index), columns[size_t(index)].second) << index;
        EXPECT_EQ(lists.item(1)->valueWidthPercent(index), columns[size_t(index)].second) << index;
    }

    auto row = ledgerly::createAccountSummary(platform::libraryKey);
    // A balance not yet written reads as -999999999999 and not as zero, which is a balance a row
    // may really have.
    EXPECT_EQ(row->balance().scaled(), -9999999999990000);
    row->balance(platform::libraryKey, platform::Currency::fromInt(3));
    // The refused second write must also leave the first value of 3 as it was.
    testsupport::expectError([&] { row->balance(platform::libraryKey, platform::Currency()); },
                             static_cast<int32_t>(0x80040001u));
    EXPECT_EQ(row->balance(), platform::Currency::fromInt(3));

    outside()->execute("UPDATE account SET balance = NULL");
    EXPECT_EQ(testsupport::errorNumber([&] { (void)factory->all(); }), 94) << "a null balance fails the list";
}

TK_INSTANTIATE_DATABASE_TEST(AccountTest);

} // namespace
