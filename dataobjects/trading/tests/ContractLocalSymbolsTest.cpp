// An instrument's local symbols on both backends: loading in provider-key order, adding, editing,
// removing one or all, with every change held until save or dropped by cancel; the pair whose addition
// was cancelled; a second load; positions outside the list; a save that another writer's change refuses.
#include "dataobjects/trading/tests/InstrumentFixture.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Works with three instruments: one without symbols, one with three, and one whose single row
// shows that changes to the second do not reach its neighbours.
class ContractLocalSymbolsTest : public ledgerlytest::InstrumentTest {
public:
    void SetUp() override {
        InstrumentTest::SetUp();
        // A skip in the base SetUp ends just that function, so this one has to return by itself
        // before it uses the database.
        if (IsSkipped()) return;
        bare = saved("NQ", "FUT", "203106");
        listed = saved("ES", "FUT", "203106");
        other = saved("YM", "FUT", "203106");
        // The listed instrument's rows go in as TWS, QT, IB, so row order and provider-key order
        // differ. The spaces after QT are there to show trimming.
        for (const auto& [key, symbol, id] : std::vector<std::tuple<const char*, const char*, int32_t>>{
                 {"TWS", "ESM1", listed}, {"QT  ", "ES.M31", listed}, {"IB", "ES  JUN31", listed}, {"AB", "YM", other}})
            outside()->execute(
                "INSERT INTO ContractLocalSymbol (ProviderKey, ContractID, LocalSymbol) VALUES ($1, $2, $3)",
                {dbaccess::Value(key), dbaccess::Value(id), dbaccess::Value(symbol)});
    }
    static Pairs pairs(const ledgerly::ContractLocalSymbols& list) {
        Pairs out;
        for (const auto& p : list.NewEnum())
            out.emplace_back(p->providerKey(), p->localSymbol());
        return out;
    }
    // Reads the table over the outside connection, in row order and untrimmed, whereas pairs()
    // shows the collection's own order and trimmed values. Comparing the two tells what has been
    // saved from what is still pending.
    Pairs stored(int32_t id) {
        Pairs out;
        for (const auto& row :
             outside()
                 ->execute("SELECT ProviderKey, LocalSymbol FROM ContractLocalSymbol WHERE ContractID = $1 "
                           "ORDER BY ID",
                           {dbaccess::Value(id)})
                 .rows)
            out.emplace_back(row.at(0).asText(), row.at(1).asText());
        return out;
    }
    std::shared_ptr<ledgerly::ContractLocalSymbols> symbolsOf(int32_t id) {
        return factory->loadByID(id)->localSymbols();
    }

    int32_t bare = 0, listed = 0, other = 0;
};

TEST_P(ContractLocalSymbolsTest, AnInstrumentWithoutSymbolsGainsOneOnSave) {
    auto list = symbolsOf(bare);
    EXPECT_EQ(list->count(), 0);
    // The new pair counts at once, even before it has a key or a symbol, but reaches the table
    // only with save.
    auto pair = list->add();
    pair->providerKey("TWS");
    pair->localSymbol("NQM1");
    EXPECT_EQ(list->count(), 1);
    EXPECT_TRUE(stored(bare).empty()) << "nothing before save";
    list->save();
    EXPECT_EQ(stored(bare), (Pairs{{"TWS", "NQM1"}}));
    EXPECT_EQ(pairs(*symbolsOf(bare)), (Pairs{{"TWS", "NQM1"}}));
}

TEST_P(ContractLocalSymbolsTest, PairsComeByProviderKeyThenInTheOrderAddedAndTrimmed) {
    auto list = symbolsOf(listed);
    EXPECT_EQ(pairs(*list), (Pairs{{"IB", "ES  JUN31"}, {"QT", "ES.M31"}, {"TWS", "ESM1"}}))
        << "the stored \"QT  \" comes back without its trailing spaces; inner spaces stay";
    list->add()->providerKey("AAA");
    // Positions start at 1. The pair just added is the fourth: "AAA" would sort first, but a
    // loaded list is not sorted again. Its symbol reads back as "ES", while save writes " ES "
    // with the spaces.
    list->item(platform::Variant(4))->localSymbol(" ES ");
    EXPECT_EQ(pairs(*list).back(), (std::pair<std::string, std::string>{"AAA", "ES"}));
    list->item(platform::Variant(2))->localSymbol("ES.M31X");
    list->save();
    EXPECT_EQ(stored(listed), (Pairs{{"TWS", "ESM1"}, {"QT  ", "ES.M31X"}, {"IB", "ES  JUN31"}, {"AAA", " ES "}}))
        << "written as given";
    EXPECT_EQ(stored(other), (Pairs{{"AB", "YM"}}));
}

TEST_P(ContractLocalSymbolsTest, RemoveWaitsForSaveOrCancel) {
    auto list = symbolsOf(listed);
    // Position 1 follows the provider-key order, so this removes IB, although its row was inserted
    // last.
    list->remove(1);
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(stored(listed).size(), 3u);
    list->save();
    EXPECT_EQ(stored(listed), (Pairs{{"TWS", "ESM1"}, {"QT  ", "ES.M31"}})) << "the smallest provider key went";

    // The list now holds QT and TWS, so this takes out QT. Cancel forgets the pending delete but
    // does not bring the pair back: the table keeps two rows, the list has one pair, and the save
    // that follows has nothing to write.
    list->remove(1);
    list->cancel();
    EXPECT_EQ(stored(listed).size(), 2u) << "the row stays in the database";
    EXPECT_EQ(pairs(*list), (Pairs{{"TWS", "ESM1"}})) << "but not in the collection";
    list->save();
    EXPECT_EQ(stored(listed).size(), 2u) << "the cancelled removal is not written later";
}

TEST_P(ContractLocalSymbolsTest, RemoveAllThenSaveDeletesEveryRowOfTheInstrument) {
    auto list = symbolsOf(listed);
    // A pair that was never saved is among those removed, and save must not insert it.
    list->add()->providerKey("NEW");
    list->removeAll();
    EXPECT_EQ(list->count(), 0);
    list->save();
    EXPECT_TRUE(stored(listed).empty());
    EXPECT_EQ(stored(other).size(), 1u);
    EXPECT_EQ(symbolsOf(listed)->count(), 0);
}

TEST_P(ContractLocalSymbolsTest, CancelDropsPendingChangesAndLeavesTheCollection) {
    auto list = symbolsOf(listed);
    list->item(platform::Variant(3))->localSymbol("CHANGED");
    auto added = list->add();
    added->providerKey("ZZ");
    list->cancel();
    EXPECT_EQ(list->item(platform::Variant(3))->localSymbol(), "ESM1") << "the change is dropped";
    EXPECT_EQ(list->count(), 4) << "the collection is not rebuilt";
    // The caller still holds the cancelled pair, and the list still counts it, but the row behind
    // it is gone. Both reading and writing it raise NoCurrentRow, and the next save leaves the
    // three stored rows as they were.
    const auto e = testsupport::errorOf([&] { (void)added->providerKey(); });
    EXPECT_EQ(e.number(), dbaccess::errnum::NoCurrentRow);
    EXPECT_EQ(e.source(), "Ledgerly2.ContractLocalSymbol::providerKey");
    EXPECT_EQ(testsupport::errorNumber([&] { added->localSymbol("x"); }), dbaccess::errnum::NoCurrentRow);
    list->save();
    EXPECT_EQ(stored(listed).size(), 3u);
}

TEST_P(ContractLocalSymbolsTest, ErrorsOfTheList) {
    auto list = symbolsOf(listed);
    // The factory has already loaded this list, and a list can be loaded just once.
    testsupport::expectError([&] { list->loadSymbols(platform::libraryKey, listed); }, 445, "Ledgerly2");
    // Positions run from 1 to 3 here, so these are the nearest ones outside. The check comes
    // before add(), after which 4 would be valid.
    for (const int32_t position : {0, 4}) {
        EXPECT_EQ(testsupport::errorNumber([&] { (void)list->item(platform::Variant(position)); }), 5);
        EXPECT_EQ(testsupport::errorNumber([&] { list->remove(position); }), 5);
    }
    auto pair = list->add();
    EXPECT_EQ(testsupport::errorNumber([&] { (void)pair->localSymbol(); }), 94) << "a pair not yet given a value";

    // Another writer changes a row: the whole batch is refused and nothing of it is written.
    list->item(platform::Variant(1))->localSymbol("MINE");
    pair->providerKey("P");
    pair->localSymbol("S");
    // Position 1 is the IB row, so the pending "MINE" now meets a row whose rowversion has moved
    // on. The new pair "P" in the same batch is refused with it, which is why three rows remain;
    // IB is the last of them in row order.
    outside()->execute("UPDATE ContractLocalSymbol SET LocalSymbol = 'THEIRS', rowversion = rowversion + 1 "
                       "WHERE ProviderKey = 'IB'");
    EXPECT_EQ(testsupport::errorNumber([&] { list->save(); }), dbaccess::errnum::RowConflict);
    EXPECT_EQ(stored(listed).size(), 3u);
    EXPECT_EQ(stored(listed)[2].second, "THEIRS");
}

TK_INSTANTIATE_DATABASE_TEST(ContractLocalSymbolsTest);

} // namespace
