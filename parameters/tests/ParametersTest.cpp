/*
 * Exercises the settings collection through its public calls and its table interface, and compares
 * names, values, dirty state and listener calls with fixed expectations. Collections are built
 * with make, changed, and read back in order with names. What make returns is already dirty,
 * because it sets values one by one, so cases that need a clean start take a clone or an empty
 * collection. Listener calls go to a log owned by the test, which puts the calls of several
 * listeners into one sequence.
 */
#include "parameters/Parameters.h"

#include "platform/Error.h"

#include "testing/ErrorAssertions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace knobbox;

namespace {

// List order becomes collection order, since each new name goes to the end. A name repeated in any
// letter case would replace the earlier value and move that entry, not raise 457 as addParameter
// does.
std::shared_ptr<Parameters> make(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    auto p = createParameters();
    for (const auto& [name, value] : pairs)
        p->setParameterValue(name, value);
    return p;
}

// Takes the order from NewEnum, a const call, not from the cursor walk, so looking at the order
// does not disturb a cursor that a case goes on to check.
std::vector<std::string> names(const Parameters& p) {
    std::vector<std::string> out;
    for (const auto& param : p.NewEnum())
        out.push_back(param->name());
    return out;
}

using testsupport::errorNumber;

using Names = std::vector<std::string>;

// Keeps a reference to the log, so the log must outlive every notification. A warning for row 1,
// column 2 is logged as "first about 1,2".
class Listener : public OLEDBSimpleProviderListener {
public:
    Listener(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
    void aboutToChangeCell(int32_t row, int32_t column) override { note("about", row, column); }
    void cellChanged(int32_t row, int32_t column) override { note("changed", row, column); }

private:
    void note(const char* what, int32_t row, int32_t column) {
        log_.push_back(name_ + " " + what + " " + std::to_string(row) + "," + std::to_string(column));
    }
    std::vector<std::string>& log_;
    std::string name_;
};

} // namespace

TEST(Parameters, NamesMatchWithoutCaseAndASetMovesTheEntryToTheEnd) {
    auto p = make({{"Period", "14"}, {"Source", "Close"}});
    EXPECT_EQ(p->getParameterValue("PERIOD"), "14");
    const auto entry = p->setParameterValue("PERIOD", "20");
    EXPECT_EQ(entry->name(), "Period");
    EXPECT_EQ(p->getParameterValue("period"), "20");
    // Period was stored first; setting it puts it behind Source, and the count stays at 2 because
    // no second entry is made.
    EXPECT_EQ(names(*p), (Names{"Source", "Period"}));
    EXPECT_EQ(p->count(), 2);
    EXPECT_EQ(p->getParameterValue("Missing"), "");
    EXPECT_EQ(p->getParameterValue("Missing", "5"), "5");
    // The entry handed out is the stored one.
    entry->value("30");
    EXPECT_EQ(p->getParameterValue("Period"), "30");
}

TEST(Parameters, DirtyFlagAndEventAndACleanClone) {
    auto p = createParameters();
    int dirtyEvents = 0;
    std::vector<std::string> seen; // what a handler finds: the value set and the entry at the end
    auto c = p->Dirty.connect([&] {
        ++dirtyEvents;
        const auto order = names(*p);
        seen.push_back(p->getParameterValue("b") + " " + (order.empty() ? "-" : order.back()));
    });
    EXPECT_FALSE(p->isDirty());
    p->setParameterValue("b", "2");
    EXPECT_TRUE(p->isDirty());
    EXPECT_EQ(dirtyEvents, 1);
    p->setParameterValue("A", "1");
    p->setParameterValue("B", "3");
    // Setting b gives "2 b"; adding A leaves b at 2 but comes last, "2 A"; setting B changes b to
    // 3 and moves it to the end under its first spelling, "3 b". The event comes each time, even
    // when the flag is already set.
    EXPECT_EQ(seen, (Names{"2 b", "2 A", "3 b"}));

    const auto copy = p->clone();
    EXPECT_FALSE(copy->isDirty());
    EXPECT_EQ(names(*copy), (Names{"A", "b"}));
    EXPECT_EQ(copy->getParameterValue("a"), "1");
    EXPECT_NE(copy->getFirstParameter(), p->getFirstParameter()); // new entries, not shared ones
    // Cloning leaves the source alone: its flag stays set and its event count stays at the three
    // sets above.
    EXPECT_TRUE(p->isDirty());
    EXPECT_EQ(dirtyEvents, 3);
}

TEST(Parameters, Equality) {
    // The two lists hold the same names in opposite order, so they can only match once both are
    // sorted.
    auto a = make({{"b", "X"}, {"a", "y"}});
    auto b = make({{"a", "Y"}, {"b", "x"}});
    EXPECT_TRUE(a->equals(b));               // values compare without regard to case
    EXPECT_EQ(names(*a), (Names{"a", "b"})); // both sorted as a lasting side effect
    EXPECT_EQ(names(*b), (Names{"a", "b"}));
    EXPECT_EQ(a->getNextParameter(), nullptr); // both cursors left past the end
    EXPECT_EQ(b->getNextParameter(), nullptr);

    EXPECT_FALSE(make({{"A", "1"}})->equals(make({{"a", "1"}}))); // names compare exactly
    // Both sides are one object with one cursor here, so stepping each side in turn would compare
    // different entries; the answer must still be true.
    EXPECT_TRUE(a->equals(a));
    EXPECT_FALSE(a->equals(nullptr));
    EXPECT_TRUE(createParameters()->equals(createParameters()));
    // Unequal first by count, 2 against 1, then by the value of b alone.
    EXPECT_FALSE(a->equals(make({{"a", "y"}})));
    EXPECT_FALSE(a->equals(make({{"a", "y"}, {"b", "z"}})));
}

TEST(Parameters, SortByNameIsBinary) {
    auto p = make({{"b", "1"}, {"C", "2"}, {"a", "3"}});
    p->sortByName();
    // "C" is 67 and "a" is 97 in ASCII, so the capital comes first although c follows b in the
    // alphabet.
    EXPECT_EQ(names(*p), (Names{"C", "a", "b"}));
    EXPECT_EQ(p->getParameterValue("c"), "2"); // lookups stay case-insensitive
    auto empty = createParameters();
    empty->sortByName();
    EXPECT_EQ(empty->count(), 0);
}

TEST(Parameters, CursorWalk) {
    EXPECT_EQ(createParameters()->getFirstParameter(), nullptr);
    auto p = make({{"one", "1"}, {"two", "2"}, {"three", "3"}});
    EXPECT_EQ(p->getFirstParameter()->name(), "one");
    EXPECT_EQ(p->getNextParameter()->name(), "two");
    EXPECT_EQ(p->getNextParameter()->name(), "three");
    EXPECT_EQ(p->getNextParameter(), nullptr);
    EXPECT_EQ(p->getFirstParameter()->name(), "one");
}

TEST(Parameters, AddingADuplicateNameFailsAndChangesNothing) {
    auto p = make({{"Period", "14"}});
    auto source = make({{"period", "5"}, {"Other", "x"}});
    // This also puts the cursor of source on its first entry; the getNextParameter call below
    // depends on that to return "Other".
    const auto duplicate = source->getFirstParameter();
    EXPECT_EQ(errorNumber([&] { p->addParameter(duplicate); }), platform::vberr::DuplicateKey);
    EXPECT_EQ(names(*p), Names{"Period"});
    EXPECT_EQ(p->getParameterValue("period"), "14");

    // A fresh name is appended as the very object, without the dirty flag.
    auto clean = createParameters();
    clean->addParameter(source->getNextParameter());
    // Equal pointers show that one object now sits in both collections, so a value changed through
    // either is seen in both.
    EXPECT_EQ(clean->getFirstParameter(), source->NewEnum()[1]);
    EXPECT_FALSE(clean->isDirty());
}

TEST(Parameters, BoundTableCells) {
    auto p = make({{"Period", "14"}, {"Source", "Close"}});
    // The returned pointer is gone after this statement; the reference stays valid because p owns
    // the same object.
    OLEDBSimpleProvider& table = *p->getDataMember("anything");
    EXPECT_EQ(&table, static_cast<OLEDBSimpleProvider*>(p.get()));
    EXPECT_EQ(table.getRowCount(), 2);
    EXPECT_EQ(table.getColumnCount(), 2);
    EXPECT_EQ(table.getEstimatedRows(), 2);

    EXPECT_EQ(platform::CStr(table.getVariant(0, 1, 0)), "Parameter");
    EXPECT_EQ(platform::CStr(table.getVariant(0, 2, 0)), "Value");
    EXPECT_EQ(platform::CStr(table.getVariant(1, 1, 0)), "Period");
    EXPECT_EQ(platform::CStr(table.getVariant(2, 2, 0)), "Close");
    // Reading past the last entry gives an empty value, while a negative row raises.
    EXPECT_TRUE(table.getVariant(3, 1, 0).isEmpty());
    EXPECT_EQ(errorNumber([&] { table.getVariant(-1, 1, 0); }), platform::vberr::SubscriptOutOfRange);

    struct RW {
        int32_t row, column;
        RWStatuses status;
    };
    // Column 1 is read-only even for row -1, whereas column 2 at row -1, and column -1 at rows 0
    // and 1, answer mixed.
    for (const RW& c : {RW{1, 2, RWStatusReadWrite}, RW{1, 1, RWStatusReadOnly}, RW{0, 2, RWStatusReadOnly},
                        RW{0, 1, RWStatusReadOnly}, RW{-1, 1, RWStatusReadOnly}, RW{-1, 2, RWStatusMixed},
                        RW{1, -1, RWStatusMixed}, RW{0, -1, RWStatusMixed}})
        EXPECT_EQ(table.getRWStatus(c.row, c.column), c.status) << c.row << "," << c.column;

    // The table interface neither adds nor removes rows, and find answers -1 even for "Period",
    // which is present.
    EXPECT_EQ(table.insertRows(1, 3), 0);
    EXPECT_EQ(table.deleteRows(1, 1), 0);
    EXPECT_EQ(table.find(1, 1, "Period", 0, 0), -1);
    EXPECT_EQ(table.getLocale(), "");
    EXPECT_FALSE(table.isAsync());
    EXPECT_EQ(p->count(), 2);
}

TEST(Parameters, WritingTheValueColumnTellsListenersAndMarksDirty) {
    auto p = make({{"Period", "14"}});
    // The clone starts clean and without listeners, so the flag, events and log below come from
    // setVariant alone.
    auto fresh = p->clone();
    std::vector<std::string> log;
    auto first = std::make_shared<Listener>(log, "first");
    auto second = std::make_shared<Listener>(log, "second");
    int dirtyEvents = 0;
    auto c = fresh->Dirty.connect([&] { ++dirtyEvents; });
    fresh->addOLEDBSimpleProviderListener(first);
    fresh->addOLEDBSimpleProviderListener(nullptr); // ignored
    fresh->addOLEDBSimpleProviderListener(second);

    // A write to the name column is dropped without an error, a notification or a dirty mark.
    fresh->setVariant(1, 1, 0, "Renamed"); // only the value column can be written
    EXPECT_EQ(fresh->getFirstParameter()->name(), "Period");
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(fresh->isDirty());

    fresh->setVariant(1, 2, 0, int32_t{7});
    EXPECT_EQ(fresh->getParameterValue("period"), "7");
    // Every listener is warned before any is told of the change, each round in the order of
    // adding.
    EXPECT_EQ(log, (Names{"first about 1,2", "second about 1,2", "first changed 1,2", "second changed 1,2"}));
    EXPECT_TRUE(fresh->isDirty());
    EXPECT_EQ(dirtyEvents, 1);

    // Rows outside the entries fail with the index error, after the listeners were warned.
    log.clear();
    // With one entry only row 1 can be written: 0 is the heading row and 2 is past the end. A
    // warning may therefore have no change notice after it.
    EXPECT_EQ(errorNumber([&] { fresh->setVariant(0, 2, 0, "x"); }), platform::vberr::SubscriptOutOfRange);
    EXPECT_EQ(errorNumber([&] { fresh->setVariant(2, 2, 0, "x"); }), platform::vberr::SubscriptOutOfRange);
    EXPECT_EQ(log, (Names{"first about 0,2", "second about 0,2", "first about 2,2", "second about 2,2"}));

    // The first listener added twice and removed once is gone entirely; the second still hears.
    fresh->addOLEDBSimpleProviderListener(first);
    fresh->removeOLEDBSimpleProviderListener(first);
    log.clear();
    fresh->setVariant(1, 2, 0, "8");
    EXPECT_EQ(log, (Names{"second about 1,2", "second changed 1,2"}));
}

// A listener of the change that raises passes its error to the caller, and leaves the set changed and
// marked dirty, as it is.
TEST(Parameters, AChangeListenerThatRaisesLeavesTheSetChangedAndDirty) {
    auto p = make({{"Period", "14"}})->clone(); // a clean set
    ASSERT_FALSE(p->isDirty());
    // The warning does nothing, so the write gets as far as cellChanged, where the value is
    // already stored.
    struct Raising : OLEDBSimpleProviderListener {
        void aboutToChangeCell(int32_t, int32_t) override {}
        void cellChanged(int32_t, int32_t) override { throw platform::Error(5, "Listener", "refused"); }
    };
    p->addOLEDBSimpleProviderListener(std::make_shared<Raising>());
    EXPECT_EQ(errorNumber([&] { p->setVariant(1, 2, 0, "20"); }), 5);
    EXPECT_EQ(p->getParameterValue("Period"), "20");
    EXPECT_TRUE(p->isDirty());
}
