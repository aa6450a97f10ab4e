/*
 * Checks the fixed list of six instrument categories from both sides: as a mapping between names
 * and keys, and as a list of rows with columns for display. The mapping is asked through a factory
 * and through free functions, which must agree. Unknown names, keys and tables are answered with
 * 0, empty text or null, whereas a bad position or key in the list raises an error. Lists are made
 * anew for each request, so the tests can remove and add rows without touching one another.
 */
#include "dataobjects/trading/CMappedIdentifierFactory.h"
#include "dataobjects/trading/MappedIdentifierLookups.h"

#include "testing/ErrorAssertions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace ledgerly;

// A table type with no list behind it: names give 0, keys give empty text and the list is null.
const auto kOtherTable = static_cast<MappedIdentifierTypes>(1);

TEST(MappedIdentifiers, KeysAndNamesBothWaysAlikeThroughFactoryAndLookups) {
    const auto factory = createMappedIdentifierFactory();
    const struct {
        MappedIdentifierTypes type;
        std::string name;
        int32_t key;
    } byName[] = {
        {MI_INSTRUMENT_CATEGORIES, "STK", 1},  {MI_INSTRUMENT_CATEGORIES, "FUT", 2},
        {MI_INSTRUMENT_CATEGORIES, "OPT", 3},  {MI_INSTRUMENT_CATEGORIES, "CASH", 4},
        {MI_INSTRUMENT_CATEGORIES, "FOP", 5},  {MI_INSTRUMENT_CATEGORIES, "IND", 6},
        {MI_INSTRUMENT_CATEGORIES, "fop", 0},  {MI_INSTRUMENT_CATEGORIES, "", 0},
        {MI_INSTRUMENT_CATEGORIES, "FOP ", 0}, {kOtherTable, "FOP", 0},
    };
    // 0 stands for not found. Names must match exactly: "fop" fails on its case and "FOP " on its
    // trailing space, while "FOP" gives 5.
    for (const auto& c : byName) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(factory->keyFromName(c.type, c.name), c.key);
        EXPECT_EQ(mappedKeyFromName(c.type, c.name), c.key);
    }
    const struct {
        MappedIdentifierTypes type;
        int32_t key;
        std::string name;
    } byKey[] = {
        {MI_INSTRUMENT_CATEGORIES, 6, "IND"}, {MI_INSTRUMENT_CATEGORIES, 1, "STK"}, {MI_INSTRUMENT_CATEGORIES, 7, ""},
        {MI_INSTRUMENT_CATEGORIES, 0, ""},    {MI_INSTRUMENT_CATEGORIES, -1, ""},   {kOtherTable, 6, ""},
    };
    // Keys run from 1 to 6, so 7, 0 and -1 probe just outside both ends and give empty text
    // instead of an error.
    for (const auto& c : byKey) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(factory->nameFromKey(c.type, c.key), c.name);
        EXPECT_EQ(mappedNameFromKey(c.type, c.key), c.name);
    }
    EXPECT_EQ(factory->identifierList(kOtherTable), nullptr);
}

TEST(MappedIdentifiers, TheCategoryListAsSummaryRows) {
    const auto list = createMappedIdentifierFactory()->identifierList(MI_INSTRUMENT_CATEGORIES);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 6);
    // Column 0 is the key as text and column 1 the name. Column 2 does not exist, and on a filled
    // list it gives empty text or a width of 0 without raising an error.
    EXPECT_EQ(list->numberOfValues(), 2);
    EXPECT_EQ(list->keyToValue(4, 1), "CASH");
    EXPECT_EQ(list->keyToValue(4, 0), "4");
    EXPECT_EQ(list->keyToValue(4, 2), "");
    EXPECT_EQ(list->valueHeading(0), "Id");
    EXPECT_EQ(list->valueHeading(1), "Category");
    EXPECT_EQ(list->valueHeading(2), "");
    EXPECT_EQ(list->valueWidthPercent(0), 25.0f);
    EXPECT_EQ(list->valueWidthPercent(1), 75.0f);
    EXPECT_EQ(list->valueWidthPercent(2), 0.0f);

    const std::shared_ptr<scaffa::IKeyedList> row = list->item(4);
    EXPECT_EQ(row->key(), "4");
    EXPECT_EQ(row->value(1), "CASH");
    // A Variant is looked up as a key, whether it holds text or a number, and gives the very same
    // row object; a plain integer is a position.
    EXPECT_EQ(list->item(platform::Variant("4")), row);
    EXPECT_EQ(list->item(platform::Variant(4)), row);
    const auto item = list->item(platform::Variant(5));
    EXPECT_EQ(item->id(), 5);
    EXPECT_EQ(item->name(), "FOP");
    EXPECT_EQ(item->idHeading(), "Id");
    EXPECT_EQ(item->nameHeading(), "Category");
    EXPECT_EQ(item->idWidthPercent(), 25.0f);
    EXPECT_EQ(item->nameWidthPercent(), 75.0f);

    // Every list is new: removing from one leaves the next one whole.
    list->remove(1);
    EXPECT_EQ(list->count(), 5);
    // Positions close up after a removal: the first row is now the one with key 2.
    EXPECT_EQ(list->item(1)->key(), "2");
    EXPECT_EQ(createMappedIdentifierFactory()->identifierList(MI_INSTRUMENT_CATEGORIES)->count(), 6);
}

TEST(MappedIdentifiers, ListErrors) {
    const auto list = createMappedIdentifierFactory()->identifierList(MI_INSTRUMENT_CATEGORIES);
    const int32_t invalid = platform::vberr::InvalidProcedureCall;
    // Positions count from 1, so with six rows both 0 and 7 are out of range.
    testsupport::expectError([&] { list->item(0); }, invalid);
    testsupport::expectError([&] { list->item(7); }, invalid);
    testsupport::expectError([&] { list->item(platform::Variant("9")); }, invalid);
    testsupport::expectError([&] { list->remove(7); }, invalid);
    testsupport::expectError([&] { list->keyToValue(9, 1); }, invalid);
    // The failed removal above took nothing out.
    EXPECT_EQ(list->count(), 6);

    list->add(createMappedIdentifier()); // id 0, not yet in the list
    EXPECT_EQ(list->count(), 7);
    // Key 3 is taken, so the add is refused and the count stays at 7.
    testsupport::expectError([&] { list->add(list->item(platform::Variant(3))); }, platform::vberr::DuplicateKey);
    EXPECT_EQ(list->count(), 7);

    // With no rows even the real columns 0 and 1 have no heading or width and raise an error,
    // though the number of columns is still 2.
    const auto empty = createMappedIdentifiers();
    testsupport::expectError([&] { empty->valueHeading(0); }, invalid);
    testsupport::expectError([&] { empty->valueWidthPercent(1); }, invalid);
    EXPECT_EQ(empty->numberOfValues(), 2);
}

} // namespace
