// The pieces joined up on both backends: a future saved through the factory with two local symbols is
// found from a specifier the trading library makes, and its tick data accessor stores a row and fetches
// it back.
#include "api/common/EnumTexts.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/core/KorvaneAPI.h"
#include "dataobjects/trading/tests/InstrumentFixture.h"
#include "testing/WaitUntil.h"

namespace {

class JoinedUpTest : public ledgerlytest::InstrumentTest {};

// Joins the two libraries: the specifier supplies the look-up's arguments, and the future it
// finds, not the one made here, supplies the tick accessor.
TEST_P(JoinedUpTest, AFutureFoundFromASpecifierStoresAndFetchesTicks) {
    auto future = made("ES", "FUT", "203106");
    // The expiry lies in the contract month 203106 given above and is the day the specifier names
    // below.
    future->ExpiryDate(platform::DateSerial(2031, 6, 19));
    future->ApplyEdit();
    auto symbols = future->localSymbols();
    // TWS is added before QT, yet the check below expects QT first, so the order of adding is not
    // the order read back.
    auto tws = symbols->add();
    tws->providerKey("TWS");
    tws->localSymbol("ESM1");
    auto qt = symbols->add();
    qt->providerKey("QT");
    qt->localSymbol("ES.M31");
    symbols->save();
    (void)saved("ES", "FUT", "203109"); // another month of the symbol

    auto root = korvane::createKorvaneAPI();
    auto spec = root->newContractSpecifier("ESM1", "ES", "GLOBEX", korvane::SecTypeFuture, "USD", "20310619");
    // The look-up takes a month, not a day: the first six characters of 20310619 give 203106,
    // which tells this future from the 203109 one.
    auto found = factory->loadBySpec(spec->symbol(), korvane::SecTypeToShortString(spec->sectype()),
                                     spec->expiry().substr(0, 6), spec->exchange(), spec->currencyCode(),
                                     spec->strike(), korvane::OptionRightToString(spec->right()), "");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id(), future->id());
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& p : found->localSymbols()->NewEnum())
        pairs.emplace_back(p->providerKey(), p->localSymbol());
    EXPECT_EQ(pairs, (std::vector<std::pair<std::string, std::string>>{{"QT", "ES.M31"}, {"TWS", "ESM1"}}));

    auto accessor = found->CreateTickDataAccessor();
    bool fetched = false;
    // Connected before FetchData, so the signal cannot be missed.
    auto connection = accessor->DataFetched.connect([&] { fetched = true; });
    const platform::Date minute = platform::DateSerial(2031, 6, 2) + platform::TimeSerial(14, 31, 0);
    accessor->WriteData("v5", minute, 5123.25, {1, 2, 3, 4});
    // Dates count in days, so 1.0 / 1440 is one minute: the range runs from 14:31 to 14:32 and
    // takes in the row just written.
    accessor->FetchData("v5", minute, minute + 1.0 / 1440);
    // The fetch reports through the event loop, so the loop has to run before ReadData has rows to
    // give; after 30 seconds the test gives up.
    ASSERT_TRUE(testsupport::waitUntil(
        loop, [&] { return fetched; }, std::chrono::seconds(30)));
    platform::Date start = 0;
    double base = 0;
    std::vector<uint8_t> data;
    ASSERT_TRUE(accessor->ReadData(start, base, data));
    // The tolerance is a fraction of a day: 1e-9 is about 0.09 milliseconds.
    EXPECT_NEAR(start, minute, 1e-9);
    EXPECT_DOUBLE_EQ(base, 5123.25);
    EXPECT_EQ(data, (std::vector<uint8_t>{1, 2, 3, 4}));
    // One row was stored, so a second read finds nothing more and returns false.
    EXPECT_FALSE(accessor->ReadData(start, base, data));
    // Counted with a plain query instead of the accessor, which shows the row is in the table
    // under the instrument's id.
    auto rows =
        outside()->execute("SELECT COUNT(*) FROM tickdata WHERE InstrumentID = $1", {dbaccess::Value(found->id())});
    EXPECT_EQ(rows.rows.at(0).at(0).asInteger(), 1);
}

TK_INSTANTIATE_DATABASE_TEST(JoinedUpTest);

} // namespace
