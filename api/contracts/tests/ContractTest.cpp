/*
 * Checks how a contract derives price formats and tick counts, reads typed prices, and passes
 * through its XML, stored and cloned forms. The tests build a contract with the library key, or
 * through the provider interface, and then look at what clients can read. The tick size drives the
 * price tests: it decides the format, the accepted notation and the grid a price must lie on. The
 * persistence tests write a sample futures contract, read it into another one and compare, and
 * they feed in damaged input to see that the target keeps its fields. A contract needs its
 * specifier before its key can be asked for.
 */
#include "api/contracts/Contract.h"
#include "api/common/PropertyBag.h"
#include "api/contracts/ComboLeg.h"
#include "api/contracts/ComboLegs.h"
#include "api/contracts/ContractInternal.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/contracts/ContractSpecifierInternal.h"
#include "platform/Date.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/ScopeGuard.h"
#include "spinterfaces/IContract.h"
#include "testing/ErrorAssertions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace korvane;
using testsupport::expectError;

// Each call builds a new contract and specifier, so a test may alter them without affecting
// another. The specifier is left unlocked, which lets tests add legs after it has been attached.
// The name with an ampersand makes the XML tests cover escaping.
std::shared_ptr<Contract> esContract() {
    auto spec = createContractSpecifier();
    spec->localSymbol(platform::libraryKey, "ESZ6");
    spec->symbol(platform::libraryKey, "ES");
    spec->exchange(platform::libraryKey, "GLOBEX");
    spec->sectype(platform::libraryKey, SecTypeFuture);
    spec->currencyCode(platform::libraryKey, "USD");
    spec->expiry(platform::libraryKey, "200612");
    auto c = createContract();
    c->specifier(platform::libraryKey, spec);
    c->contractID(platform::libraryKey, 12345);
    c->marketName(platform::libraryKey, "GLOBEX");
    c->TickSize(platform::libraryKey, 0.25);
    c->multiplier(platform::libraryKey, 50);
    c->tradingClass(platform::libraryKey, "ES");
    c->sessionStartTime(platform::libraryKey, platform::TimeSerial(9, 30, 0));
    c->sessionEndTime(platform::libraryKey, platform::TimeSerial(16, 15, 0));
    c->Description(platform::libraryKey, "E-mini S&P 500");
    c->validExchanges(platform::libraryKey, {"GLOBEX", "ECBOT"});
    return c;
}

TEST(Contract, TickSizeGivesDecimalsAndPriceFormat) {
    // The format has as many zeros after the point as there are decimals: a tick of 0.25 gives 2
    // and "0.00", and a tick of 1 gives 0 and a format without a point.
    struct Row {
        double tick;
        int32_t decimals;
        const char* format;
    } rows[] = {{1, 0, "0"}, {0.25, 2, "0.00"}, {0.01, 2, "0.00"}, {0.03125, 5, "0.00000"}, {10, 1, "0.0"}};
    for (const auto& row : rows) {
        auto c = createContract();
        c->TickSize(platform::libraryKey, row.tick);
        EXPECT_EQ(c->NumberOfDecimals(), row.decimals) << row.tick;
        EXPECT_EQ(c->priceFormatString(), row.format) << row.tick;
    }
    auto c = createContract();
    c->TickSize(platform::libraryKey, 0.25);
    c->multiplier(platform::libraryKey, 50);
    // One tick is worth the tick size times the multiplier: 0.25 * 50 = 12.5.
    EXPECT_DOUBLE_EQ(c->tickValue(), 12.5);
}

TEST(Contract, ParsePrice) {
    // No row reads to this value, so finding it afterwards means that the price was never
    // assigned. This separates text that can't be read from a price that was read and then
    // refused: at 0.25, "abc" leaves it alone, while "100.3" returns false but still stores 100.3.
    constexpr double untouched = -999;
    struct Row {
        // A tick of 1/32 switches to a notation of its own: whole units, an apostrophe and the
        // 32nds, so "101'16" is 101 + 16/32 = 101.5. The 32nds run to 31 and may be left out with
        // the apostrophe, and a decimal point is not accepted. Other ticks take decimal text, with
        // blanks around it ignored.
        double tick;
        const char* text;
        bool result;
        double price; // untouched when the text was not read
    } rows[] = {
        {0.03125, "101'16", true, 101.5},
        {0.03125, "101 ' 08", true, 101.25},
        {0.03125, "101", true, 101},
        {0.03125, "101'32", false, untouched},
        {0.03125, "101.5", false, untouched},
        {0.03125, "0'00", false, 0},
        {0.03125, "99999999999999999999999999999999999999999'1", true, 1e41 + 1.0 / 32},
        {0.25, "100.5", true, 100.5},
        {0.25, "100.3", false, 100.3},
        {0.25, "-1", false, -1},
        {0.25, "abc", false, untouched},
        {0.25, " 100.25 ", true, 100.25},
        // A whole number of ticks within a billionth of a tick: an exact floating test refuses these.
        {0.1, "100.3", true, 100.3},
        {0.01, "100.07", true, 100.07},
        {0.00001, "1.23457", true, 1.23457},
        {0.1, "100.35", false, 100.35},
    };
    for (const auto& row : rows) {
        auto c = createContract();
        c->TickSize(platform::libraryKey, row.tick);
        // Reset for each row, or a price stored by the row before would pass for one stored by
        // this one.
        double price = untouched;
        EXPECT_EQ(c->parsePrice(row.text, price), row.result) << row.text << " at " << row.tick;
        // The row with 41 digits is far beyond integer range and must be read as a floating
        // number. Only its magnitude is checked, because the 32nd is lost at that size.
        if (row.price > 1e40)
            EXPECT_GT(price, 1e40) << row.text;
        else
            EXPECT_DOUBLE_EQ(price, row.price) << row.text << " at " << row.tick;
    }

    auto zero = createContract();
    double price = 0;
    // A contract without a tick size can't judge a positive price, and the division raises an
    // error. A negative one is refused before the division, so it returns false; moving that check
    // would turn this answer into an error too.
    expectError([&] { zero->parsePrice("5", price); }, platform::vberr::DivisionByZero);
    EXPECT_FALSE(zero->parsePrice("-5", price));
}

TEST(Contract, TickGrid) {
    struct Row {
        double price;
        double tick;
        // The quotient is rounded to the nearest whole number, with halves going away from zero:
        // 100.125 / 0.25 = 400.5 gives 401, and the negative price gives -401.
        double ticks; // nearest
        // The floor is taken of the quotient as doubles give it, without a tolerance. For 100.3 at
        // 0.1 that is 1002, one less than the nearest count although the price is on the grid, so
        // the two functions can't replace each other.
        double floor;
        // The distance is measured in ticks, not in price. At 0.25, a price 1e-10 off is 4e-10 of
        // a tick away and passes, while 1e-9 off is 4e-9 of a tick away and fails.
        bool onGrid; // at the library's tolerance
        // With the tolerance passed as 1e-6, the price 1e-9 off passes as well, but 3e-7 off is
        // 1.2e-6 of a tick and still fails.
        bool onGridAtMillionth;
    } rows[] = {
        {100.25, 0.25, 401, 401, true, true},
        {100.3, 0.1, 1003, 1002, true, true}, // 1002.99... ticks as doubles go
        {0.3, 0.1, 3, 2, true, true},
        {0.1 * 3, 0.1, 3, 3, true, true}, // 3.0000000000000004 ticks
        // halfway: away from zero to the nearest, down to the floor, and on no grid
        {100.125, 0.25, 401, 400, false, false},
        {-100.125, 0.25, -401, -401, false, false},
        {0.123456785, 1e-8, 12345679, 12345678, false, false},
        // just off the grid, either side of each tolerance
        {100.25 + 1e-10, 0.25, 401, 401, true, true},
        {100.25 + 1e-9, 0.25, 401, 401, false, true},
        {100.25 - 1e-9, 0.25, 401, 400, false, true},
        {100.25 + 3e-7, 0.25, 401, 401, false, false},
        // negative prices and a negative tick size
        {-0.25, 0.03125, -8, -8, true, true},
        {-0.26, 0.03125, -8, -9, false, false},
        {-100.3, 0.1, -1003, -1003, true, true},
        {100.25, -0.25, -401, -401, true, true},
        {0, 0.25, 0, 0, true, true},
        // tiny ticks and many of them
        {0.12345678, 1e-8, 12345678, 12345678, true, true},
        {1.23457, 0.00001, 123457, 123456, true, true}, // 123456.99... ticks
        {123456.78, 0.01, 12345678, 12345678, true, true},
        {10000000.25, 0.25, 40000001, 40000001, true, true},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(Contract::priceToTicks(r.price, r.tick), r.ticks) << r.price << " at " << r.tick;
        EXPECT_EQ(Contract::priceToTicksFloor(r.price, r.tick), r.floor) << r.price << " at " << r.tick;
        EXPECT_EQ(Contract::isOnTickGrid(r.price, r.tick), r.onGrid) << r.price << " at " << r.tick;
        EXPECT_EQ(Contract::isOnTickGrid(r.price, r.tick, 1e-6), r.onGridAtMillionth) << r.price << " at " << r.tick;
    }

    // No grid without a tick size, and no division by 0 to find that out.
    for (double tick : {0.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_FALSE(Contract::isOnTickGrid(100, tick)) << tick;
        // A price of 0 needs its own check: 0 divided by infinity is 0, a whole number, so an
        // infinite tick would pass if it were not ruled out first.
        EXPECT_FALSE(Contract::isOnTickGrid(0, tick)) << tick;
    }
}

// Large prices: a tick of 0.01 is only some thousands of units in the last place of a price in the
// millions, and the price typed and the multiple of the tick each round on their own. Every whole number
// of ticks, written exactly in decimals, is on the grid up to 10 million; a price half a tick off is not.
TEST(Contract, EveryWholeNumberOfTicksUpToTenMillionIsOnTheGridAndHalfATickOffIsNot) {
    struct Tick {
        // The size is also held as a whole number of ticks per unit, so that the text of a price
        // can be made with integers alone and carries no rounding of its own.
        double size;
        int64_t perUnit; // ticks in 1
        int decimals;    // of the text of a price
    } ticks[] = {{0.01, 100, 2}, {0.25, 4, 2}, {0.03125, 32, 5}, {0.0001, 10000, 4}};
    // The prices that an exact test, or one within a billionth of a tick, refuses at 0.01.
    const int64_t centsNamed[] = {10000001, 6564879, 8781143, 38505972, 472776585};
    // The text of n ticks, written exactly; with a 5 after its last decimal it is off the grid (half a
    // tick at 0.01 and 0.0001).
    auto text = [](int64_t n, const Tick& t, bool off) {
        // The scale is a power of ten that perUnit divides exactly, so the fraction comes out
        // whole. For 7 ticks of 0.25 the scale is 100, the remainder 3 times 25 is 75, and the
        // text is "1.75".
        int64_t scale = 1;
        for (int i = 0; i < t.decimals; ++i)
            scale *= 10;
        std::string digits = std::to_string(n % t.perUnit * (scale / t.perUnit));
        // Leading zeros lost in the number are put back: one tick of 0.03125 gives "3125", which
        // must become "03125", or the text would read 0.3125.
        digits.insert(0, static_cast<size_t>(t.decimals) - digits.size(), '0');
        return std::to_string(n / t.perUnit) + "." + digits + (off ? "5" : "");
    };
    for (const Tick& t : ticks) {
        SCOPED_TRACE(t.size);
        // The number of ticks in 10 million, the highest price tested. It passes 32 bits at the
        // smallest tick, where it is 100,000,000,000.
        const int64_t last = 10000000 * t.perUnit;
        // In each decade, k * 7919 % 100 takes the values 0 to 99 in scattered order, which are
        // spread over the span up to the next power of ten, and k % 7 varies the last digit. With
        // decade 1000 and k = 1 that is 1000 + 19 * 9 * 1000 / 100 + 1 = 2711. Counts past the
        // limit are cut back to it, and repeats do no harm.
        std::vector<int64_t> counts;
        if (t.size == 0.01) counts.assign(std::begin(centsNamed), std::end(centsNamed));
        // From one tick to 10 million, a hundred counts spread over each decade.
        for (int64_t decade = 1; decade <= last; decade *= 10)
            for (int64_t k = 0; k < 100; ++k)
                counts.push_back(std::min(last, decade + k * 7919 % 100 * 9 * decade / 100 + k % 7));
        auto c = createContract();
        c->TickSize(platform::libraryKey, t.size);
        // Failures are counted in full, but only the first five of each kind are printed per tick
        // size, so a broken tolerance does not flood the log.
        int refused = 0, taken = 0;
        for (const int64_t n : counts) {
            // The added 5 shifts the price by half a tick at 0.01 and 0.0001, but by only a
            // fiftieth of a tick at 0.25 and less still at 1/32, which makes those the stricter
            // cases.
            const std::string on = text(n, t, false), off = text(n, t, true);
            double price = 0;
            // At 1/32 a typed price is whole 32nds by its form: the grid is tested on the decimal price.
            const bool onGrid =
                t.size == 0.03125 ? Contract::isOnTickGrid(std::stod(on), t.size) : c->parsePrice(on, price);
            if (!onGrid && ++refused <= 5) ADD_FAILURE() << on << " refused";
            // The number goes straight to the grid test here, so a refusal can't come from the
            // form of the text.
            if (Contract::isOnTickGrid(std::stod(off), t.size) && ++taken <= 5) ADD_FAILURE() << off << " taken";
        }
        EXPECT_EQ(refused, 0);
        EXPECT_EQ(taken, 0);
    }
    // The named prices, typed, and the off-grid ones refused.
    auto cents = createContract();
    cents->TickSize(platform::libraryKey, 0.01);
    double price = 0;
    for (const char* on : {"100000.01", "65648.79", "87811.43", "385059.72", "4727765.85", "9999999.99"})
        EXPECT_TRUE(cents->parsePrice(on, price)) << on;
    // These are off by half a tick, by a tenth and, in the last one, by a hundredth of a tick. A
    // tolerance widened for large prices must still tell them apart.
    for (const char* off : {"100000.015", "4727765.855", "9999999.995", "100000.011", "100000.0101"})
        EXPECT_FALSE(cents->parsePrice(off, price)) << off;
    auto quarters = createContract();
    quarters->TickSize(platform::libraryKey, 0.25);
    for (const char* off : {"9999999.125", "4727765.3", "100000.01"})
        EXPECT_FALSE(quarters->parsePrice(off, price)) << off;
    auto thirtySeconds = createContract();
    thirtySeconds->TickSize(platform::libraryKey, 0.03125);
    // The highest count of 32nds just below 10 million: 9999999 + 31/32.
    EXPECT_TRUE(thirtySeconds->parsePrice("9999999'31", price));
    EXPECT_DOUBLE_EQ(price, 9999999 + 31.0 / 32);
}

TEST(Contract, TextFormEndsWithTheExchanges) {
    const std::string text = esContract()->ToString();
    // The exchanges follow on a line of their own, joined by commas. The text begins with that of
    // the specifier, whose first field with its semicolon is the 17 characters compared below.
    const std::string tail = "exchanges:\r\nGLOBEX,ECBOT; ";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_EQ(text.substr(0, 17), "localsymbol=ESZ6;");
}

TEST(Contract, SessionTimesKeepTheTimeOfDayOnly) {
    auto c = createContract();
    // The setter is given a full date and time and must drop the date, or the value could not be
    // compared with another day's session time.
    c->sessionStartTime(platform::libraryKey, platform::DateSerial(2006, 12, 15) + platform::TimeSerial(9, 30, 15));
    EXPECT_DOUBLE_EQ(c->sessionStartTime(), platform::TimeSerial(9, 30, 15));
}

TEST(Contract, ProviderIdFallsBackToTheLocalSymbol) {
    auto c = esContract();
    // Without a list of provider ids the local symbol stands in, so a caller gets a usable name
    // anyway.
    EXPECT_EQ(c->ProviderID(platform::libraryKey, "tws"), "ESZ6");
    c->providerIDs(platform::libraryKey, {{"qt", "ES Z6"}, {"tws", "ESZ6-TWS"}});
    EXPECT_EQ(c->ProviderID(platform::libraryKey, "tws"), "ESZ6-TWS");
    // Provider names are matched by exact case. "TWS" is not found beside "tws", and the answer is
    // the local symbol again, not an error.
    EXPECT_EQ(c->ProviderID(platform::libraryKey, "TWS"), "ESZ6");
}

// The exact text expected from ToXML, including the order of attributes and elements. Enumerations
// are written as numbers, times as hours, minutes and seconds, and the ampersand is escaped. The
// empty ordertypes element is written even when there are none.
const char* goldenXml =
    "<contract xmlns=\"urn:tradingkit:korvane\" contractid=\"12345\" marketname=\"GLOBEX\" minimumtick=\"0.25\" "
    "multiplier=\"50\" tradingclass=\"ES\" sessionstarttime=\"09:30:00\" sessionendtime=\"16:15:00\" "
    "description=\"E-mini S&amp;P 500\" numberofdecimals=\"2\">"
    "<specifier symbol=\"ES\" sectype=\"2\" expiry=\"200612\" exchange=\"GLOBEX\" currencycode=\"USD\" "
    "localsymbol=\"ESZ6\" right=\"0\" strike=\"0\">"
    "<combolegs><comboleg action=\"1\" contractid=\"5\" exchange=\"GLOBEX\" openclose=\"1\" ratio=\"2\"/>"
    "<comboleg action=\"2\" contractid=\"6\" exchange=\"ECBOT\" openclose=\"2\" ratio=\"1\"/></combolegs>"
    "</specifier><ordertypes/><exchanges><exchange name=\"GLOBEX\"/><exchange name=\"ECBOT\"/></exchanges>"
    "</contract>";

TEST(Contract, WritesXml) {
    auto c = esContract();
    // The two legs differ in each field, so a value written to the wrong leg or attribute shows up
    // in the comparison.
    c->specifier()->ComboLegs()->addLeg("", 5, "1", 2, "GLOBEX", LegOpenPos);
    c->specifier()->ComboLegs()->addLeg("", 6, "2", 1, "ECBOT", LegClosePos);
    EXPECT_EQ(c->ToXML(), goldenXml);
}

TEST(Contract, XmlRoundTripKeepsKeyExchangesAndLegs) {
    auto original = esContract();
    original->specifier()->ComboLegs()->addLeg("", 5, "1", 2, "GLOBEX", LegOpenPos);
    original->specifier()->ComboLegs()->addLeg("", 6, "2", 1, "ECBOT", LegClosePos);

    auto read = createContract();
    // Set before reading, because the XML has no attribute for it: the check at the end shows that
    // fromXML leaves such a field alone and does not reset it.
    read->ExpiryDate(platform::libraryKey, 123);
    read->fromXML(platform::libraryKey, original->ToXML());
    EXPECT_EQ(read->key(), original->key());
    EXPECT_EQ(read->validExchanges(), original->validExchanges());
    // The lock comes from reading, not from the source, whose specifier was still open when the
    // legs were added above.
    EXPECT_TRUE(read->specifier()->Locked(platform::libraryKey));
    EXPECT_EQ(read->specifier()->ToString(), original->specifier()->ToString());
    EXPECT_EQ(read->NumberOfDecimals(), 2);
    EXPECT_DOUBLE_EQ(read->sessionStartTime(), platform::TimeSerial(9, 30, 0));
    EXPECT_EQ(read->Description(), "E-mini S&P 500");
    EXPECT_DOUBLE_EQ(read->ExpiryDate(), 123) << "fields the XML does not carry keep their values";
}

TEST(Contract, XmlIsReadAlikeWhateverTheProcessLocale) {
    // Programs on the Qt loop adopt the user's locale, where the decimal point may be a comma.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // The locale belongs to the whole process, so it must be put back even when the test ends
    // early by the skip below. The name is kept as a string copy because a later setlocale call
    // may overwrite the buffer that the first one returned.
    const platform::ScopeGuard restore([&previous] { std::setlocale(LC_ALL, previous.c_str()); });
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr && std::setlocale(LC_ALL, "fr_FR.UTF-8") == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma installed";
    auto original = esContract();
    // Both this and the tick size of 0.25 have a fraction. A reader that followed the locale would
    // expect a comma and stop at the point, giving 1400 and 0.
    original->specifier()->strike(platform::libraryKey, 1400.5);
    auto read = createContract();
    read->fromXML(platform::libraryKey, original->ToXML());
    EXPECT_EQ(read->TickSize(), 0.25);
    EXPECT_EQ(read->specifier()->strike(), 1400.5);
}

TEST(Contract, XmlDefaultsForOptionalAttributes) {
    auto c = createContract();
    c->fromXML(platform::libraryKey,
               "<contract contractid=\"1\" marketname=\"M\" minimumtick=\"0.25\" multiplier=\"1\" tradingclass=\"T\">"
               "<specifier symbol=\"a\" sectype=\"1\" expiry=\"\" exchange=\"\" currencycode=\"\" localsymbol=\"\" "
               "right=\"0\" strike=\"0\"><combolegs/></specifier><ordertypes><ordertype ordertype=\"4\"/></ordertypes>"
               "<exchanges/></contract>");
    // When the attribute is missing the number of decimals becomes 4, while the format string
    // still follows the tick size of 0.25. The two can therefore disagree after reading XML.
    EXPECT_EQ(c->NumberOfDecimals(), 4);
    EXPECT_EQ(c->priceFormatString(), "0.00");
    EXPECT_DOUBLE_EQ(c->sessionStartTime(), 0);
    EXPECT_EQ(c->Description(), "");
    // An empty combolegs element counts as no legs, and no collection is made for it.
    EXPECT_FALSE(c->specifier()->hasComboLegs(platform::libraryKey));
    // Reading XML upper-cases the symbol, unlike reading a property bag, which keeps the text as
    // stored.
    EXPECT_EQ(c->specifier()->symbol(), "A");
    EXPECT_TRUE(c->validExchanges().empty());
}

TEST(Contract, XmlThatFailsLeavesEveryFieldAsItWas) {
    const std::string before = esContract()->ToXML();
    struct Row {
        std::string xml;
        // The number tells the kinds of failure apart. Text that doesn't parse, or is longer than
        // the limit by one character, is CreateFailed; a missing required attribute is
        // InvalidUseOfNull; a missing specifier is ObjectNotSet. A value that is not a number or
        // doesn't fit its type is TypeMismatch: 99999999999 exceeds 32 bits and 1e999 exceeds a
        // double.
        int32_t number;
    } rows[] = {
        {"not xml at all", platform::errors::CreateFailed},
        {"", platform::errors::CreateFailed},
        {"<contract contractid=\"1\"", platform::errors::CreateFailed},
        {std::string(Contract::maxXmlLength + 1, ' '), platform::errors::CreateFailed},
        // The root is read, then the specifier is missing.
        {"<contract contractid=\"7\" marketname=\"M\" minimumtick=\"1\" multiplier=\"1\" tradingclass=\"T\"/>",
         platform::vberr::ObjectNotSet},
        {"<contract marketname=\"M\" minimumtick=\"1\" multiplier=\"1\" tradingclass=\"T\"/>",
         platform::vberr::InvalidUseOfNull},
        {"<contract contractid=\"12x\" marketname=\"M\" minimumtick=\"1\" multiplier=\"1\" tradingclass=\"T\"/>",
         platform::vberr::TypeMismatch},
        {"<contract contractid=\"99999999999\" marketname=\"M\" minimumtick=\"1\" multiplier=\"1\" "
         "tradingclass=\"T\"/>",
         platform::vberr::TypeMismatch},
        {"<contract contractid=\"1\" marketname=\"M\" minimumtick=\"1e999\" multiplier=\"1\" tradingclass=\"T\"/>",
         platform::vberr::TypeMismatch},
    };
    for (const auto& row : rows) {
        // A filled contract is needed here. The row with contract id 7 fails only after its root
        // was read, so a reader that assigned fields as it went would leave the 7 behind; values
        // have to be collected first and assigned at the end.
        auto c = esContract();
        expectError([&] { c->fromXML(platform::libraryKey, row.xml); }, row.number, "Korvane25.Contract::fromXML");
        EXPECT_EQ(c->ToXML(), before) << row.xml.substr(0, 60);
    }
    auto c = createContract();
    // Checks the message as well, which the rows above leave out.
    expectError([&] { c->fromXML(platform::libraryKey, "abc"); }, platform::errors::CreateFailed,
                "Korvane25.Contract::fromXML", "Contract XML cannot be parsed");
}

TEST(Contract, XmlReaderExpandsNoDocumentTypeEntities) {
    auto c = createContract();
    c->fromXML(
        platform::libraryKey,
        "<!DOCTYPE contract SYSTEM \"file:///etc/passwd\" [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
        "<contract contractid=\"1\" marketname=\"M\" minimumtick=\"1\" multiplier=\"1\" tradingclass=\"T\" "
        "description=\"&e;\"><specifier symbol=\"a\" sectype=\"1\" expiry=\"\" exchange=\"\" currencycode=\"\" "
        "localsymbol=\"\" right=\"0\" strike=\"0\"><combolegs/></specifier><ordertypes/><exchanges/></contract>");
    // The document type is accepted, but the reference stays in the description as the three
    // characters written, and nothing is put in its place.
    EXPECT_EQ(c->Description(), "&e;");
}

TEST(Contract, CloneCopiesTheFieldsAndRederivesTheFormat) {
    auto original = createContract();
    // Filling the source from XML locks its specifier, so the copy's lock can be checked below.
    // Expiry date and switch days are set separately, since the XML doesn't supply the expiry
    // date.
    original->fromXML(platform::libraryKey, esContract()->ToXML());
    original->ExpiryDate(platform::libraryKey, 39000);
    original->daysBeforeExpiryToSwitch(platform::libraryKey, 5);
    auto copy = original->Clone(platform::libraryKey);
    EXPECT_EQ(copy->key(), original->key());
    // The copy has a specifier of its own, equal in key but not shared with the source.
    EXPECT_NE(copy->specifier(), original->specifier());
    EXPECT_TRUE(copy->specifier()->Locked(platform::libraryKey));
    EXPECT_DOUBLE_EQ(copy->ExpiryDate(), 39000);
    EXPECT_EQ(copy->daysBeforeExpiryToSwitch(), 5);
    EXPECT_EQ(copy->validExchanges(), original->validExchanges());
    EXPECT_EQ(copy->NumberOfDecimals(), 2);
}

TEST(Contract, StoredFormDerivesTheFormatAndBoundsItsCounts) {
    auto original = esContract();
    auto bag = createPropertyBag();
    original->WriteProperties(platform::libraryKey, *bag);
    // The exchanges are stored one by one under names numbered from 0, with a separate entry that
    // bounds them. Description and session times have no entry here, so they come back empty and 0
    // in the restored contract.
    EXPECT_EQ(bag->Names(), (std::vector<std::string>{"specifier", "marketname", "tradingclass", "conid", "mintick",
                                                      "multiplier", "uboundordertypes", "uboundvalidexchanges",
                                                      "validexchange0", "validexchange1"}));

    auto restored = createContract();
    restored->ReadProperties(platform::libraryKey, *bag);
    EXPECT_EQ(restored->key(), original->key());
    EXPECT_EQ(restored->validExchanges(), original->validExchanges());
    EXPECT_EQ(restored->NumberOfDecimals(), 2) << "derived from the stored tick size";
    EXPECT_EQ(restored->priceFormatString(), "0.00");
    EXPECT_EQ(restored->Description(), "");
    EXPECT_DOUBLE_EQ(restored->sessionStartTime(), 0);

    // Each of these fits a 32-bit integer, so the bag returns it without complaint and only a
    // range check can refuse it. Without that check, the largest would send the reader through two
    // billion entries.
    for (int32_t bad : {-2, 1000, 2000000000}) {
        for (const char* name : {"uboundvalidexchanges", "uboundordertypes"}) {
            // A new bag for each case keeps the other entries intact, so the error can only come
            // from the one bound that was overwritten.
            auto damaged = createPropertyBag();
            original->WriteProperties(platform::libraryKey, *damaged);
            damaged->WriteProperty(name, bad);
            auto c = esContract();
            expectError([&] { c->ReadProperties(platform::libraryKey, *damaged); }, platform::errors::InvalidArgument,
                        "Korvane25.Contract::ReadProperties");
            // The two exchanges the contract had before are still there: the bounds are checked
            // before its list is replaced.
            EXPECT_EQ(c->validExchanges().size(), 2u) << name << " " << bad;
        }
    }
}

TEST(Contract, ProvidersFillItThroughTheInterface) {
    auto c = createContract();
    auto i = std::dynamic_pointer_cast<korvanesp::IContract>(c);
    ASSERT_NE(i, nullptr);
    // Setting the tick size through the interface must derive the format just as the library's own
    // setter does: 1/32 is 0.03125, hence five decimals.
    i->MinimumTick(0.03125);
    i->SessionEndTime(platform::DateSerial(2006, 1, 2) + platform::TimeSerial(16, 0, 0));
    i->ValidExchanges({"CBOT"});
    EXPECT_EQ(c->priceFormatString(), "0.00000");
    EXPECT_DOUBLE_EQ(c->sessionEndTime(), platform::TimeSerial(16, 0, 0));
    EXPECT_EQ(c->validExchanges(), std::vector<std::string>{"CBOT"});
    // A null specifier is refused when it is set. The contract still has none afterwards, and
    // asking for its key raises the same error, since the key comes from the specifier.
    expectError([&] { i->Specifier(nullptr); }, platform::vberr::ObjectNotSet);
    expectError([&] { c->key(); }, platform::vberr::ObjectNotSet);
}

} // namespace
