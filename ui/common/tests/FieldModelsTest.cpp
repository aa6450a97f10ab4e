// The field models the next controls are built on, without Qt: list items with whole numbers, check
// boxes, tab strips, checks on leaving a field, and the keyed list in report form.
#include "ui/common/FieldModel.h"
#include "ui/common/ListViewModel.h"
#include "ui/common/TextFit.h"

#include "testing/ErrorAssertions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testsupport::errorNumber;
using uicommon::CheckFieldModel;
using uicommon::FieldModel;
using uicommon::ListFieldModel;
using uicommon::ListViewModel;
using uicommon::TabStripModel;
using uicommon::TextFieldModel;

namespace {

// What a model raised, in order.
struct Log {
    // Both signals write into this one vector, as "changed N" with the number Changed carried or
    // as "click", so a test can check the order between the two signals.
    std::vector<std::string> entries;
    platform::Connection changed;
    platform::Connection clicked;
    // Takes any model with a Changed signal carrying an int32_t and a Click signal carrying
    // nothing. What the model raised before the log was built is not in it, so where a test builds
    // the log decides what it sees.
    template <class M> explicit Log(M& model) {
        // The handlers hold this log's address, so the log has to stay where it was built while
        // the model can still raise.
        changed = model.Changed.connect([this](int32_t what) { entries.push_back("changed " + std::to_string(what)); });
        clicked = model.Click.connect([this] { entries.push_back("click"); });
    }
};

TEST(ListItemData, ItemsCarryAWholeNumberThatFindsAndFollowsThem) {
    ListFieldModel types;
    EXPECT_EQ(types.AddItemWithData("Market", 1000), 0);
    EXPECT_EQ(types.AddItemWithData("Limit", 1008), 1);
    types.AddItem("Stop", "stop", 1); // before Limit: the numbers stay with their items
    // Index 1 is now Stop, which came in without a number. Numbering it must leave 1008 with
    // Limit, pushed from 1 to 2.
    types.ItemData(1, 1012);
    EXPECT_EQ(types.ItemData(2), 1008);
    EXPECT_EQ(types.IndexOfData(1012), 1);
    EXPECT_EQ(types.IndexOfData(1008), 2);
    // A number no item carries gives -1 and raises nothing, unlike a lookup by a missing key,
    // which raises ElementNotFound.
    EXPECT_EQ(types.IndexOfData(-1), -1);

    // An item numbered 0 would read the same, so 0 alone does not prove that nothing is selected.
    EXPECT_EQ(types.SelectedData(), 0); // nothing selected
    types.ListIndex(types.IndexOfData(1008));
    EXPECT_EQ(types.Text(), "Limit");
    EXPECT_EQ(types.SelectedData(), 1008);
    // Negative and extreme whole numbers are kept as they are.
    types.ItemData(0, INT32_MIN);
    EXPECT_EQ(types.ItemData(0), INT32_MIN);

    // With three items, 3 is the first index past the end. Reading and writing refuse a bad index
    // with the same number.
    EXPECT_EQ(errorNumber([&] { types.ItemData(3); }), 381);
    EXPECT_EQ(errorNumber([&] { types.ItemData(-1, 5); }), 381);
    types.Clear();
    EXPECT_EQ(types.SelectedData(), 0);
}

// Each case selects one of A, B and C, removes one and checks the index, the text and the signals.
// The index follows the item and not the position: with C selected at 2, removing A leaves C
// selected at 1.
TEST(ListRemoveItem, TheSelectionStaysWithItsItemOrGoesWithIt) {
    struct Case {
        int32_t selected;
        int32_t removed;
        int32_t selectedAfter;
        std::string textAfter;
        std::vector<std::string> raised;
    };
    const std::string items = std::to_string(uicommon::FieldChangeItems);
    const std::string selection = std::to_string(uicommon::FieldChangeSelection);
    const std::string text = std::to_string(uicommon::FieldChangeText);
    // An index that merely shifts reports the items change alone, since the selected item and its
    // text are the same. Removing the selected item also reports selection and then text, in that
    // order, and raises no click.
    for (const auto& c : std::vector<Case>{
             {2, 0, 1, "C", {"changed " + items}},                                            // before it
             {0, 2, 0, "A", {"changed " + items}},                                            // after it
             {1, 1, -1, "", {"changed " + items, "changed " + selection, "changed " + text}}, // it
             {-1, 1, -1, "", {"changed " + items}},                                           // none
         }) {
        ListFieldModel list;
        for (const char* t : {"A", "B", "C"})
            list.AddItem(t);
        list.ListIndex(c.selected);
        // Built after the selection is made, so the entries come from RemoveItem alone.
        Log log(list);
        list.RemoveItem(c.removed);
        EXPECT_EQ(list.ListCount(), 2);
        EXPECT_EQ(list.ListIndex(), c.selectedAfter) << c.selected << " " << c.removed;
        EXPECT_EQ(list.Text(), c.textAfter) << c.selected << " " << c.removed;
        EXPECT_EQ(log.entries, c.raised) << c.selected << " " << c.removed;
    }
    ListFieldModel list;
    list.AddItem("A");
    // The list holds one item, so index 1 equals the count and is already out of range.
    EXPECT_EQ(errorNumber([&] { list.RemoveItem(1); }), 381);
    EXPECT_EQ(errorNumber([&] { list.RemoveItem(-1); }), 381);
    EXPECT_EQ(list.ListCount(), 1);
}

TEST(CheckField, AChangeOfValueRaisesChangedThenClickWhoeverMadeIt) {
    CheckFieldModel box;
    box.Text("Ignore RTH");
    // Attached after the caption is set, which keeps that change out of the entries.
    Log log(box);
    box.Value(CheckFieldModel::Checked); // by code
    box.Value(CheckFieldModel::Checked); // the same value: nothing
    box.toggle();                        // by the user
    // 256 is the number Changed carries for a new value. The first assignment and the toggle give
    // two entries each and the repeated assignment none, which makes four.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"changed 256", "click", "changed 256", "click"}));
    EXPECT_FALSE(box.isChecked());

    // 2 is refused before anything is stored or raised: the box stays unchecked and the log stays
    // at four entries.
    EXPECT_EQ(errorNumber([&] { box.Value(2); }), 380);
    EXPECT_EQ(box.Value(), CheckFieldModel::Unchecked);
    EXPECT_EQ(log.entries.size(), 4U);
}

TEST(TabStrip, TabsCountFromOneAndSelectingAnotherRaisesSelectionThenClick) {
    TabStripModel tabs;
    // Attached to the empty strip, so the signals raised by adding tabs are recorded too.
    Log log(tabs);
    EXPECT_EQ(tabs.AddTab("Entry order", "entry"), 1); // the first tab is selected
    EXPECT_EQ(tabs.AddTab("Stop-loss order", "stop"), 2);
    tabs.AddTab("Target order", "target");
    EXPECT_EQ(tabs.SelectedIndex(), 1);
    // Each AddTab raises 32. The first one also selects its tab, which adds 64 and a click right
    // after it; the later two leave the selection alone.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"changed 32", "changed 64", "click", "changed 32", "changed 32"}));

    log.entries.clear();
    // Keys are matched without regard to case. This selects tab 3, so the assignment on the next
    // line changes nothing and adds no entries.
    tabs.select(tabs.IndexOfKey("TARGET"));
    tabs.SelectedIndex(3);
    EXPECT_EQ(log.entries, (std::vector<std::string>{"changed 64", "click"}));
    EXPECT_EQ(tabs.tab(3).caption, "Target order");

    // Three tabs make 1 to 3 the valid range, so 0 is refused as well as 4. A bad index raises 380
    // when it is to be selected and 381 when a tab is read.
    EXPECT_EQ(errorNumber([&] { tabs.SelectedIndex(0); }), 380);
    EXPECT_EQ(errorNumber([&] { tabs.SelectedIndex(4); }), 380);
    EXPECT_EQ(errorNumber([&] { tabs.tab(0); }), 381);
    EXPECT_EQ(errorNumber([&] { tabs.AddTab("again", "Stop"); }), ListFieldModel::KeyNotUnique);
    EXPECT_EQ(errorNumber([&] { tabs.IndexOfKey("none"); }), ListFieldModel::ElementNotFound);
    EXPECT_EQ(tabs.TabCount(), 3);
    EXPECT_EQ(tabs.SelectedIndex(), 3);
}

TEST(LeavingAField, ARefusedValueKeepsTheFocusAndItsTextAndAnAcceptedOneLetsGo) {
    TextFieldModel quantity;
    std::vector<int32_t> changes;
    auto c = quantity.Changed.connect([&](int32_t what) { changes.push_back(what); });
    EXPECT_TRUE(quantity.leave()); // no check: every value goes

    int checks = 0;
    // The check returns true to accept the value. It holds references to the field and the
    // counter, so both must live as long as leave() may run it.
    quantity.Validation([&] {
        ++checks;
        return quantity.Text() != "2.5" && !quantity.Text().empty();
    });
    quantity.Text("2.5");
    // Drops whatever the assignment reported, so that the next comparison sees only what leave()
    // raises.
    changes.clear();
    EXPECT_FALSE(quantity.leave());
    EXPECT_EQ(changes, (std::vector<int32_t>{uicommon::FieldChangeFocus})); // the view keeps the focus here
    EXPECT_EQ(quantity.Text(), "2.5");                                      // as typed

    quantity.Text("3");
    changes.clear();
    EXPECT_TRUE(quantity.leave());
    EXPECT_TRUE(changes.empty());
    // One run for each leave() since the check was set. Assigning Text does not run it, so code
    // can put a value in the field that the user could not leave.
    EXPECT_EQ(checks, 2);
}

// The executions summary's list: key, text and sub-items, sorted on a column's text.
class KeyedList : public ::testing::Test {
protected:
    // The quantities are chosen so that text order (10, 100, 9) differs from number order (9, 10,
    // 100).
    KeyedList() {
        for (const char* header : {"Exec id", "Quant", "Time"})
            list.AddColumn(header);
        add("e1", "9", "10:00");
        add("e2", "10", "09:00");
        add("e3", "100", "11:00");
    }
    // Cells are addressed by key and not by position, because with a sort in force the line can
    // move as soon as its text in the sorted column is written.
    void add(const char* key, const char* quantity, const char* time) {
        list.AddLine(key, key);
        list.Text(key, 2, quantity);
        list.Text(key, 3, time);
    }
    // Reads the lines in their shown order. Columns count from 1 in the model but texts is a
    // vector from 0, hence the minus one; c must be at least 1.
    std::vector<std::string> column(int32_t c) const {
        std::vector<std::string> texts;
        for (int32_t p = 0; p < list.LineCount(); ++p)
            texts.push_back(list.line(p).texts[static_cast<size_t>(c - 1)]);
        return texts;
    }
    ListViewModel list;
};

TEST_F(KeyedList, AHeaderClickSortsOnItsTextAscendingAndASecondReverses) {
    std::vector<int32_t> clicks;
    auto c = list.ColumnClick.connect([&](int32_t column) { clicks.push_back(column); });
    list.headerClick(2);
    EXPECT_EQ(column(2), (std::vector<std::string>{"10", "100", "9"})); // texts, not numbers
    list.headerClick(2);
    EXPECT_EQ(column(2), (std::vector<std::string>{"9", "100", "10"}));
    EXPECT_EQ(list.SortOrder(), ListViewModel::SortDescending);
    // Another column starts ascending whatever the order before.
    list.headerClick(3);
    EXPECT_EQ(list.SortKey(), 3);
    EXPECT_EQ(column(3), (std::vector<std::string>{"09:00", "10:00", "11:00"}));
    // ColumnClick is raised for every header click, also for the one that only reverses the order.
    EXPECT_EQ(clicks, (std::vector<int32_t>{2, 2, 3}));
}

TEST_F(KeyedList, ALineIsFoundByItsKeyAndARewriteTakesItsSortedPlace) {
    list.Sort(3, ListViewModel::SortDescending);
    EXPECT_EQ(column(1), (std::vector<std::string>{"e3", "e1", "e2"}));
    // Positions count from 0 in sorted order, so 2 is the last of three lines. The key is found
    // whatever its case.
    ASSERT_EQ(list.FindLine("E2"), 2);
    list.Text("e2", 3, "12:00"); // rewritten: now the latest
    EXPECT_EQ(column(1), (std::vector<std::string>{"e2", "e3", "e1"}));
    EXPECT_EQ(list.FindLine("e9"), -1);
    // The sort on column 3 is still descending, so the new line lands between 11:00 and 10:00
    // without a new call to Sort.
    add("e4", "1", "10:30");
    EXPECT_EQ(column(1), (std::vector<std::string>{"e2", "e3", "e4", "e1"}));
    // Equal texts keep the order of adding.
    add("e5", "1", "10:30");
    EXPECT_EQ(column(1), (std::vector<std::string>{"e2", "e3", "e4", "e5", "e1"}));

    // Keys differing only in case collide, and an empty key is refused with the same number.
    EXPECT_EQ(errorNumber([&] { list.AddLine("E1", "again"); }), ListFieldModel::KeyNotUnique);
    EXPECT_EQ(errorNumber([&] { list.AddLine("", "no key"); }), ListFieldModel::KeyNotUnique);
    EXPECT_EQ(errorNumber([&] { list.Text("e9", 2, "x"); }), ListFieldModel::ElementNotFound);
    EXPECT_EQ(errorNumber([&] { list.Text("e1", 4, "x"); }), 381);
    EXPECT_EQ(errorNumber([&] { list.headerClick(0); }), 381);
    // A column out of range raises 380 from Sort but 381 from headerClick and Text.
    EXPECT_EQ(errorNumber([&] { list.Sort(4, ListViewModel::SortAscending); }), 380);
    EXPECT_EQ(list.LineCount(), 5);

    list.Clear();
    EXPECT_EQ(list.LineCount(), 0);
    EXPECT_EQ(list.SortKey(), 3); // the sort setting stays
    add("e6", "2", "08:00");
    EXPECT_EQ(list.LineCount(), 1);
}

TEST(FieldToolTip, ATooltipChangeIsReportedOnce) {
    ListViewModel list;
    std::vector<int32_t> changes;
    auto c = list.Changed.connect([&](int32_t what) { changes.push_back(what); });
    list.ToolTipText("Filled orders");
    list.ToolTipText("Filled orders");
    EXPECT_EQ(list.ToolTipText(), "Filled orders");
    EXPECT_EQ(changes, (std::vector<int32_t>{uicommon::FieldChangeToolTip}));
}

} // namespace

namespace {

// The measurer gives fixed sizes, so the expected numbers do not depend on an installed font.
TEST(TextFit, FieldsTakeTheirTextsWidthAndALinesHeightWithTheRoomAroundInWholePixels) {
    using uicommon::FieldKind;
    using uicommon::fitHeight;
    using uicommon::fitWidth;
    const uicommon::FixedTextMeasurer measure(7, 100); // 7 twips a character: not whole pixels
    // 2 characters and the room around, rounded up to a multiple of 15 twips.
    struct Case {
        FieldKind kind;
        int32_t width;
        int32_t height;
    };
    // "ab" measures 14 twips. Each expected size includes the room its kind needs and is whole
    // pixels: a label's 165 twips are 11 pixels of 15.
    for (const Case c :
         {Case{FieldKind::Label, 165, 135}, Case{FieldKind::Button, 315, 225}, Case{FieldKind::TextBox, 135, 225},
          Case{FieldKind::List, 465, 225}, Case{FieldKind::CheckBox, 405, 165}}) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        EXPECT_EQ(fitWidth(measure, c.kind, "ab"), c.width);
        EXPECT_EQ(fitHeight(measure, c.kind), c.height);
    }
    // Several texts take the width of the widest, here the 42 twips of "Cancel" against the 14 of
    // "Ok". With no texts the width is 0, without even the room around.
    EXPECT_EQ(fitWidth(measure, FieldKind::Button, std::vector<std::string>{"Ok", "Cancel"}),
              fitWidth(measure, FieldKind::Button, "Cancel"));
    EXPECT_EQ(fitWidth(measure, FieldKind::Button, std::vector<std::string>{}), 0);

    ListFieldModel list;
    EXPECT_EQ(fitWidth(measure, list), 0);
    list.AddItem("Minutes");
    list.AddItem("Tick Movement");
    list.AddItem("Days");
    // The widest item counts wherever it stands in the list: 13 characters, 91 twips, between two
    // shorter ones.
    EXPECT_EQ(fitWidth(measure, list), fitWidth(measure, FieldKind::List, "Tick Movement"));
}

} // namespace
