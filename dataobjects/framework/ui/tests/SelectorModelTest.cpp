// The selector's model without Qt: columns from the first row, rows keyed by their own keys, the designed
// places, "Show" and Enter report the selected row and leave the window open, "Cancel" and Escape report
// the cancel and hide it, the close box hides it without a report, and an empty list.
#include "dataobjects/framework/ui/fSelector.h"
#include "dataobjects/framework/ui/tests/SelectorFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using scaffaui::fSelector;
using selectortest::accounts;

// Drives the form by direct calls and checks its state and what it reports. Recorder writes both
// signals into one vector, so a test can check the order and number of reports together. The
// vector is declared before the connections, so it exists before a handler can write to it and
// goes after them. The handlers hold the Recorder's own address, so it must stay where it was
// made, and each test declares it after its form.
struct Recorder {
    explicit Recorder(fSelector& form)
        : selected(
              form.evObjectSelected.connect([this](const std::string& key) { events.push_back("selected " + key); })),
          cancelled(form.evUserCancelled.connect([this] { events.push_back("cancelled"); })) {}
    std::vector<std::string> events;
    platform::Connection selected;
    platform::Connection cancelled;
};

TEST(SelectorModel, TakesTheColumnsFromTheFirstRowAndKeepsEachRowsKey) {
    fSelector form;
    EXPECT_FALSE(form.visible());
    EXPECT_FALSE(form.ShowButton.Enabled());
    EXPECT_EQ(form.ShowButton.Text(), "Show");
    EXPECT_EQ(form.CancelButton.Text(), "Cancel");
    // Fifteen of these units make one pixel of the window: 6255 / 15 = 417 wide and 4095 / 15 =
    // 273 high, the sizes the view's test expects.
    EXPECT_EQ((std::vector<int32_t>{form.ItemList.Left(), form.ItemList.Top(), form.ItemList.Width(),
                                    form.ItemList.Height()}),
              (std::vector<int32_t>{240, 240, 6255, 4095}));
    EXPECT_EQ((std::vector<int32_t>{form.CancelButton.Left(), form.CancelButton.Top(), form.CancelButton.Width(),
                                    form.CancelButton.Height()}),
              (std::vector<int32_t>{6600, 720, 855, 375}));

    std::vector<int32_t> changes;
    // Connected before the list is filled, so that the filling itself is counted.
    auto c = form.ItemList.Changed.connect([&](int32_t what) { changes.push_back(what); });
    form.summaries(accounts());
    ASSERT_EQ(form.columns().size(), 3u);
    EXPECT_EQ(form.columns()[0].heading, "Account name");
    EXPECT_EQ(form.columns()[0].widthPercent, 50);
    EXPECT_EQ(form.columns()[1].widthPercent, 0);
    EXPECT_EQ(form.columns()[2].heading, "Currency code");
    ASSERT_EQ(form.rows().size(), 3u);
    EXPECT_EQ(form.rows()[1].key, "42");
    EXPECT_EQ(form.rows()[1].values, (std::vector<std::string>{"Hedge", "-1.2345", "EUR"}));
    EXPECT_TRUE(form.ShowButton.Enabled());
    EXPECT_EQ(form.selectedRow(), -1);
    // Filling raises one change for the items and none for the selection, which was -1 before and
    // still is.
    EXPECT_EQ(changes, (std::vector<int32_t>{uicommon::FieldChangeItems}));

    // Rows count from 0 here, so 2 is the last of three. The count goes from 1 to 2 with this
    // call, stays at 2 with the repeat, and reaches 3 when row 3 clears the selection.
    form.selectRow(2);
    form.selectRow(2);
    form.selectRow(3); // past the end: none
    EXPECT_EQ(form.selectedRow(), -1);
    EXPECT_EQ(changes.size(), 3u) << "a selection that stays raises nothing";
}

TEST(SelectorModel, ShowReportsTheSelectedKeyAndStaysOpenCancelAndEscapeHideIt) {
    fSelector form;
    form.summaries(accounts());
    Recorder r(form);
    form.show();
    EXPECT_TRUE(form.visible());

    // The button is enabled as soon as there are rows, so a click without a selection is possible
    // and has to be harmless.
    form.showClick();
    form.enter();
    EXPECT_TRUE(r.events.empty()) << "nothing selected: nothing happens";

    form.selectRow(1);
    form.showClick();
    EXPECT_EQ(r.events, (std::vector<std::string>{"selected 42"}));
    EXPECT_TRUE(form.visible());
    form.enter();
    EXPECT_EQ(r.events.back(), "selected 42") << "Enter is Show";

    form.cancelClick();
    EXPECT_EQ(r.events.back(), "cancelled");
    EXPECT_FALSE(form.visible());

    form.show();
    form.escape();
    // Two "selected 42" and two "cancelled". The total matters because back() reads the same after
    // a repeat: had Enter reported nothing, this would be 3.
    EXPECT_EQ(r.events.size(), 4u);
    EXPECT_FALSE(form.visible()) << "Escape is Cancel";

    form.show();
    form.closedByFrame();
    EXPECT_FALSE(form.visible());
    EXPECT_EQ(r.events.size(), 4u) << "the close box reports nothing";
}

TEST(SelectorModel, AnEmptyListHasNoColumnsAndLeavesShowAndEnterDisabled) {
    // Two ways to be empty: a list without rows, then a null pointer. Both must leave the form in
    // the same state.
    for (const bool none : {false, true}) {
        fSelector form;
        // Filled and selected first, so the test proves that old columns, rows and selection are
        // cleared, not just that a new form starts without them.
        form.summaries(accounts());
        form.selectRow(0);
        form.summaries(none ? nullptr : std::make_shared<selectortest::Rows>());
        Recorder r(form);
        EXPECT_TRUE(form.columns().empty());
        EXPECT_TRUE(form.rows().empty());
        EXPECT_EQ(form.selectedRow(), -1);
        EXPECT_FALSE(form.ShowButton.Enabled());
        form.enter();
        form.showClick();
        EXPECT_TRUE(r.events.empty());
    }
}

TEST(SelectorModel, AHandlerThatRefillsTheListStillGetsTheKeyItWasGiven) {
    fSelector form;
    form.summaries(accounts());
    form.selectRow(1);
    std::string seen;
    auto c = form.evObjectSelected.connect([&](const std::string& key) {
        // The rows are replaced while the report is still running, and the key is read only
        // afterwards. A key passed as a reference into the old rows would be dangling by then.
        form.summaries(std::make_shared<selectortest::Rows>());
        seen = key;
    });
    form.showClick();
    EXPECT_EQ(seen, "42");
}

} // namespace
