// The instrument on both backends: its rules (the month rules on the loop's clock, category, session
// times, tick size and value, multiplier, exchange), the three unimplemented properties, a new row's
// rules in order, its local symbols and accessors, a complete instrument saved and read back from the
// view, and another program's change of its row reported at save instead of overwritten.
#include "dataobjects/trading/tests/InstrumentFixture.h"
#include "platform/Error.h"

namespace {

using Rules = std::vector<int32_t>;
using ledgerlytest::InstrumentTest;

// Holds the instrument entity to its rules and to what it stores, starting mostly from a complete
// instrument of the fixture so that a broken rule can be traced to the one field just changed. The
// rules are read back through a display, and stored values either through a fresh load or through
// outside(). Those two are needed because the entity that saved a row does not refresh each value
// from it. The first test below also moves the loop's clock, since the month rule depends on the
// year.
TEST_P(InstrumentTest, MonthRulesFollowTheCategoryAndTheCurrentYear) {
    struct Case {
        const char* category;
        const char* month;
        Rules broken; // among 10006, 10013, 10012
    };
    // The clock says 2031.
    const std::vector<Case> cases = {
        {"FUT", "203312", {}},      {"FUT", "203401", {10013}},
        {"FUT", "203113", {10006}}, {"FUT", "203100", {10006}},
        {"FUT", "20311", {10006}},  {"FUT", "199912", {10013}},
        {"FUT", "200001", {}},      {"FUT", "2031ab", {10006}},
        {"FUT", "", {10006}},       {"STK", "", {}},
        {"STK", "203106", {10012}}, {"OPT", "203106", {10012}},
    };
    // With the clock in 2031, December 2033 passes and January 2034 breaks 10013, so the year may
    // lie two ahead. At the other end 199912 breaks it and 200001 passes. Malformed months, such
    // as 203113, 203100 or five digits, break 10006 alone. A stock or option breaks 10012 by
    // having a month at all.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.category) + " " + c.month);
        auto i = made("ES", c.category, c.month);
        Rules monthRules;
        // Only the three month rules are kept, in the order they were broken, so other rules
        // cannot disturb the comparison.
        for (const int32_t rule : broken(*i))
            if (rule == 10006 || rule == 10012 || rule == 10013) monthRules.push_back(rule);
        EXPECT_EQ(monthRules, c.broken);
    }

    auto i = made("AAPL", "STK", "");
    EXPECT_TRUE(i->IsValid());
    // The month is not written again here. Changing the category alone must have the empty month
    // judged anew, as a stock may go without one and a future may not.
    i->category("FUT");
    EXPECT_EQ(broken(*i), (Rules{10006})) << "a stock becomes a future with no month";
    i->month("203106");
    EXPECT_TRUE(i->IsValid());
    // In 2028 the latest year allowed is 2030, so the month that was valid a moment ago is now too
    // far ahead. It is written again to be judged by the new clock.
    loop.setNow(platform::makeDate(2028, 1, 1));
    i->month("203106");
    EXPECT_EQ(broken(*i), (Rules{10013})) << "the year comes from the loop's clock";
}

TEST_P(InstrumentTest, RulesOfCategorySessionTicksMultiplierAndExchange) {
    auto i = made("ES", "FUT", "203106");
    ASSERT_TRUE(i->IsValid());
    // Category codes are matched with their case. An unknown code does not leave the old category
    // standing: the id falls to 0 and the text to empty.
    i->category("fut");
    EXPECT_TRUE(breaks(*i, 10009));
    EXPECT_EQ(i->categoryid(), 0);
    EXPECT_EQ(i->category(), "");
    i->category("FUT");
    EXPECT_FALSE(breaks(*i, 10009));
    EXPECT_EQ(i->categoryid(), ledgerly::INSTRUMENT_CATEGORY_FUTURE);
    EXPECT_EQ(i->category(), "FUT");

    i->sessionStartTime(platform::TimeSerial(9, 30, 0));
    // One whole day is added to 9:30. Since only the time of day is kept, the end equals the start
    // and breaks 10016 rather than counting as a day later.
    i->sessionEndTime(platform::Date(1.0) + platform::TimeSerial(9, 30, 0));
    EXPECT_TRUE(breaks(*i, 10016)) << "the end's time of day equals the start";
    EXPECT_DOUBLE_EQ(i->sessionEndTime(), platform::TimeSerial(9, 30, 0)) << "the date part is dropped";
    i->sessionEndTime(platform::TimeSerial(16, 0, 0));
    EXPECT_FALSE(breaks(*i, 10016));

    i->TickSize(0);
    EXPECT_TRUE(breaks(*i, 10007));
    // Each field is put right again after its check. The IsValid further down needs every rule
    // satisfied, not only the one on the exchange.
    i->TickSize(0.01);
    i->TickValue(platform::Currency());
    EXPECT_TRUE(breaks(*i, 10008));
    i->TickValue(platform::Currency::fromScaled(100));
    i->priceMultiplier(0);
    EXPECT_TRUE(breaks(*i, 10015));
    i->priceMultiplier(1);
    EXPECT_FALSE(breaks(*i, 10015));
    i->defaultTradeQuantity(0);
    EXPECT_TRUE(breaks(*i, 10014));
    i->defaultTradeQuantity(2);

    i->exchange("NOWHERE");
    EXPECT_TRUE(breaks(*i, 10010));
    // Setting the name looks up the exchange's id, and the id is what gets stored. The
    // instrument's exchange() therefore does not echo this name, as the checks after the save
    // show.
    i->exchange("O'Brien's");
    EXPECT_TRUE(i->IsValid());
    i->ApplyEdit();
    auto stored = outside()->execute("SELECT exchangeid FROM instrument WHERE ID = $1", {dbaccess::Value(i->id())});
    EXPECT_EQ(stored.rows.at(0).at(0).asInteger(), exchangeIds[2]) << "the known exchange's id is written";
    EXPECT_EQ(i->exchange(), "") << "the name read with the row stays until it is read again";
    EXPECT_EQ(factory->loadByID(i->id())->exchange(), "O'Brien's");

    i->exchange("NOWHERE");
    i->CancelEdit();
    stored = outside()->execute("SELECT exchangeid FROM instrument WHERE ID = $1", {dbaccess::Value(i->id())});
    EXPECT_EQ(stored.rows.at(0).at(0).asInteger(), exchangeIds[2]) << "an unknown name leaves the id as it was";
}

TEST_P(InstrumentTest, TheThreeUnimplementedPropertiesFail) {
    auto i = made("ES", "FUT", "203106");
    // The same object seen through its interface, so that a call by that route is shown to fail in
    // the same way as a direct one.
    const std::shared_ptr<fundara::IInstrument> asInterface = i;
    struct Case {
        std::function<void()> call;
        const char* property;
    };
    const std::vector<Case> cases = {
        {[&] { (void)i->TradingDayOffsetMinutes(); }, "TradingDayOffsetMinutes"},
        {[&] { i->TradingDayOffsetMinutes(5); }, "TradingDayOffsetMinutes"},
        {[&] { (void)asInterface->TradingDayOffsetMinutes(); }, "TradingDayOffsetMinutes"},
        {[&] { (void)i->IInstrument_TradingDayOffsetMinutes(); }, "TradingDayOffsetMinutes"},
        {[&] { (void)i->tradingStartTime(); }, "tradingStartTime"},
        {[&] { i->tradingStartTime(0.5); }, "tradingStartTime"},
        {[&] { (void)i->tradingEndTime(); }, "tradingEndTime"},
        {[&] { i->tradingEndTime(0.5); }, "tradingEndTime"},
    };
    // Getter and setter share one error, and the source names the class even when the call came
    // through the interface.
    for (const auto& c : cases)
        testsupport::expectError(c.call, static_cast<int32_t>(0x80040000u),
                                 std::string("Ledgerly2.cInstrument::") + c.property,
                                 std::string("Property ") + c.property + " not implemented");
}

TEST_P(InstrumentTest, ANewInstrumentBreaksItsRulesInOrderAndCanBeSaved) {
    factory->validationErrorDisplay(display());
    auto i = factory->makeNew();
    // This is the order of breaking, not of numbers: 10002 comes last. Rule 10014 is missing, so a
    // new row does not break the one on trade quantity.
    EXPECT_EQ(*log, (testsupport::CallLog{"addError 10003", "addError 10004", "addError 10005", "addError 10006",
                                          "addError 10007", "addError 10008", "addError 10009", "addError 10010",
                                          "addError 10015", "addError 10016", "addError 10002"}));
    // Before the first save there is no id to tie local symbols or accessors to, and these calls
    // raise 94, as does a tick size never set. The fields after them read as empty or zero
    // instead.
    testsupport::expectError([&] { (void)i->localSymbols(); }, 94);
    testsupport::expectError([&] { (void)i->CreateTickDataAccessor(); }, 94);
    testsupport::expectError([&] { (void)i->CreateBarDataAccessor(); }, 94);
    testsupport::expectError([&] { (void)i->TickSize(); }, 94);
    EXPECT_EQ(i->month(), "");
    EXPECT_EQ(i->notes(), "");
    EXPECT_EQ(i->contractID(), 0);
    EXPECT_DOUBLE_EQ(i->ExpiryDate(), 0.0);
    EXPECT_DOUBLE_EQ(i->sessionStartTime(), 0.0);

    i->validationErrorDisplay(nullptr);
    auto full = made("NQ", "FUT", "203109");
    EXPECT_TRUE(full->IsValid()) << "no rule of the unimplemented properties stands in the way";
    full->ApplyEdit();
    EXPECT_FALSE(full->IsNew());
}

// A refused save says which rules stand in the way, in breaking order, after the number and its text.
TEST_P(InstrumentTest, ARefusedSaveNamesItsBrokenRules) {
    auto i = factory->makeNew();
    // Tries to save and returns the text of the refusal. Should the save go through, the failure
    // is recorded and an empty text returned, so the checks that follow fail as well instead of
    // crashing.
    const auto refusal = [&] {
        try {
            i->ApplyEdit();
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.number(), 445);
            return e.description();
        }
        ADD_FAILURE() << "saved";
        return std::string();
    };
    const std::string all = refusal();
    EXPECT_EQ(all.rfind("Object doesn't support this action. Broken rules: 10003 Instrument name must be from 1 to "
                        "100 characters; 10004 Instrument short name must be from 1 to 20 characters; 10005 ",
                        0),
              0u)
        << all;
    size_t at = 0;
    for (const char* rule : {"10003 ", "10004 ", "10005 ", "10006 ", "10007 ", "10008 ", "10009 ", "10010 ", "10015 ",
                             "10016 ", "10002 "}) {
        // Each search starts where the previous rule was found, so a rule that stands earlier in
        // the text than its predecessor is not found and the order is checked along with the
        // presence.
        const size_t found = all.find(rule, at);
        ASSERT_NE(found, std::string::npos) << rule << " in " << all;
        at = found;
    }
    i->name("Nasdaq 100 Sep 31");
    i->shortName("NQU1");
    const std::string fewer = refusal();
    EXPECT_EQ(fewer.find("10003"), std::string::npos) << fewer;
    EXPECT_EQ(fewer.find("10004"), std::string::npos) << fewer;
    // The leading semicolon shows that 10006 is not the first rule listed: 10005 still stands
    // before it, because the symbol has not been given.
    EXPECT_NE(fewer.find("; 10006 "), std::string::npos) << fewer;
}

TEST_P(InstrumentTest, LocalSymbolsAndAccessorsBelongToTheSavedInstrument) {
    auto i = made("ES", "FUT", "203106");
    i->ApplyEdit();
    // This compares the two pointers: both calls must return the same object. The accessors below
    // are the opposite, a new one for each call, though all carry the instrument's id.
    EXPECT_EQ(i->localSymbols(), i->localSymbols()) << "one list for the instrument's life";
    auto first = i->CreateTickDataAccessor();
    auto second = i->CreateTickDataAccessor();
    EXPECT_NE(first, second);
    EXPECT_EQ(first->instrumentID(), i->id());
    EXPECT_EQ(second->instrumentID(), i->id());
    EXPECT_EQ(i->CreateBarDataAccessor()->instrumentID(), i->id());
}

TEST_P(InstrumentTest, ACompleteInstrumentReadsBackFromTheView) {
    auto i = made("ES", "FUT", "203106", "ECBOT");
    i->contractID(77);
    i->daysBeforeExpiryToSwitch(5);
    i->ExpiryDate(platform::DateSerial(2031, 6, 20));
    i->OrderTypes("LMT,MKT");
    i->notes("e-mini");
    i->ApplyEdit();
    // The values are checked on a second entity loaded by id. The first would only return what was
    // written to it, and its exchange name is not filled in by the save.
    auto back = factory->loadByID(i->id());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name(), "ES 203106");
    EXPECT_EQ(back->shortName(), "ES203106");
    EXPECT_EQ(back->symbol(), "ES");
    EXPECT_EQ(back->Symbol(), "ES");
    EXPECT_EQ(back->month(), "203106");
    EXPECT_EQ(back->category(), "FUT");
    EXPECT_EQ(back->exchange(), "ECBOT");
    EXPECT_EQ(back->currencyCode(), "USD");
    EXPECT_DOUBLE_EQ(back->TickSize(), 0.25);
    EXPECT_EQ(back->TickValue(), platform::Currency::fromScaled(125000));
    EXPECT_EQ(back->priceMultiplier(), 1);
    EXPECT_EQ(back->defaultTradeQuantity(), 1);
    EXPECT_EQ(back->contractID(), 77);
    EXPECT_EQ(back->daysBeforeExpiryToSwitch(), 5);
    EXPECT_DOUBLE_EQ(back->ExpiryDate(), platform::DateSerial(2031, 6, 20));
    EXPECT_EQ(back->OrderTypes(), "LMT,MKT");
    EXPECT_EQ(back->notes(), "e-mini");
    // Session times are compared with a tolerance, as a fraction of a day may lose its last digits
    // in storage. Times count in days, so 1e-9 is less than a tenth of a millisecond.
    EXPECT_NEAR(back->sessionStartTime(), platform::TimeSerial(8, 30, 0), 1e-9);
    EXPECT_NEAR(back->sessionEndTime(), platform::TimeSerial(15, 15, 0), 1e-9);
    EXPECT_TRUE(back->IsValid());
    EXPECT_FALSE(back->IsNew());

    // The same loaded object is read through its two interfaces, which must give the values of the
    // class itself.
    const std::shared_ptr<fundara::IInstrument> base = back;
    EXPECT_EQ(base->ID(), i->id());
    EXPECT_EQ(base->Symbol(), "ES");
    EXPECT_EQ(base->exchange(), "ECBOT");
    EXPECT_DOUBLE_EQ(base->tickSize(), 0.25);
    const std::shared_ptr<scaffa::IDataObject> generic = back;
    EXPECT_EQ(generic->Name(), "ES 203106");

    // This entity was read from the view, which also supplies the exchange's name. Saving it must
    // write to the instrument's table only.
    back->notes("changed");
    back->ApplyEdit();
    EXPECT_EQ(factory->loadByID(i->id())->notes(), "changed");
    auto row = outside()->execute("SELECT NAME, Currency FROM instrument WHERE ID = $1", {dbaccess::Value(i->id())});
    EXPECT_EQ(row.rows.at(0).at(0).asText(), "ES 203106") << "only the instrument's own columns are written";
    back->Delete();
    back->ApplyEdit();
    EXPECT_FALSE(factory->loadByID(i->id()));
}

TEST_P(InstrumentTest, AnotherProgramsChangeIsAConflictAtApplyEditAndIsNotOverwritten) {
    const int32_t id = saved("ES", "FUT", "203106");
    auto i = factory->loadByID(id);
    // The statement changes the name and nothing else; unlike the outside update in the exchange
    // tests, it does not raise a row version by itself. The save must notice the change all the
    // same. It needs no condition, as only one instrument is stored.
    db().exec("UPDATE instrument SET NAME='changed outside'");
    i->name("ours");
    EXPECT_EQ(testsupport::errorNumber([&] { i->ApplyEdit(); }), dbaccess::errnum::RowConflict);
    // The refused save leaves the entity dirty and the edit in place, so the caller can still
    // decide what to do with it.
    EXPECT_TRUE(i->IsDirty());
    EXPECT_EQ(i->name(), "ours") << "the edit is kept";
    auto row = outside()->execute("SELECT NAME FROM instrument WHERE ID = $1", {dbaccess::Value(id)});
    EXPECT_EQ(row.rows.at(0).at(0).asText(), "changed outside");
    // Loaded again, the row saves as before.
    auto again = factory->loadByID(id);
    again->name("ours");
    again->ApplyEdit();
    EXPECT_EQ(factory->loadByID(id)->name(), "ours");
}

TK_INSTANTIATE_DATABASE_TEST(InstrumentTest);

} // namespace
