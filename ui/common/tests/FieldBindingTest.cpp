// The common field models bound to their Qt widgets, offscreen: a refused leave keeps the focus and
// swallows the click that caused it, and the check box, tab bar, list widget, keyed list and grid pictures
// follow their models both ways.
#include "ui/common/FieldBinding.h"
#include "ui/common/FieldModel.h"
#include "ui/common/GridWidget.h"
#include "ui/common/ListViewWidget.h"
#include "ui/common/tests/support/TestApplication.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace uicommon;

QApplication& application() {
    return uicommontest::application("uicommon_tests");
}

// Makes the application in its constructor, so that a fixture can have it ready before its widget
// members are built; constructing a QWidget without a QApplication aborts the program.
struct ApplicationFirst {
    ApplicationFirst() { application(); }
};

class FieldBindingTest : public ::testing::Test {
protected:
    // Called after the test has made its child widgets, since a child added to a window already
    // shown stays hidden until it is shown itself. Focus changes need an active window, hence the
    // wait.
    void showActive() {
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // Must stay ahead of window: members are built in the order of declaration. They are destroyed
    // in reverse, so the bindings go before the window and its child widgets.
    ApplicationFirst app;
    QWidget window;
    Bindings bindings;
};

TEST_F(FieldBindingTest, ARefusedLeaveKeepsTheFocusAndSwallowsTheClickThatCausedIt) {
    TextFieldModel quantity(120, 120, 1200, 300);
    TextFieldModel place(120, 600, 1200, 360);
    place.Text("Place");
    // Refuses an empty text and "2.5", and accepts everything else, such as the "2" left after two
    // backspaces below.
    quantity.Validation([&] { return !quantity.Text().empty() && quantity.Text() != "2.5"; });
    auto* edit = new QLineEdit(&window);
    auto* other = new QLineEdit(&window);
    // No model places this field, so it is moved away from the corner where a child widget starts.
    other->move(200, 10);
    auto* button = new QPushButton(&window);
    int placed = 0;
    bindLineEdit(bindings, quantity, edit, "test:quantity");
    bindButton(bindings, place, button, "test:place", [&] { ++placed; });
    bindValidation(quantity, edit, "test:quantity");
    showActive();

    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("2.5"));
    // The press would take the focus from the field, whose check refuses "2.5": the button's
    // action must not run, and the focus stays. Tab then tries the same leave from the keyboard.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(placed, 0);
    EXPECT_EQ(QApplication::focusWidget(), edit);
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_EQ(edit->text(), QStringLiteral("2.5")); // as typed

    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(quantity.Text(), "2");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(placed, 1);
    EXPECT_EQ(QApplication::focusWidget(), button);

    // A check that raises lets the focus go; the error ends in the sink, not in Qt.
    quantity.Validation([]() -> bool { throw std::runtime_error("broken check"); });
    // The button holds the focus after the accepted click, so the field must get it back before it
    // can be left again.
    edit->setFocus();
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), other);
}

TEST_F(FieldBindingTest, CheckBoxTabBarAndTooltipFollowTheirModelsBothWays) {
    CheckFieldModel hidden(120, 120, 1500, 300);
    hidden.Text("Hidden");
    hidden.ToolTipText("Not shown in the market's depth");
    TabStripModel pages(120, 600, 4500, 400);
    pages.AddTab("Entry order");
    pages.AddTab("Stop-loss order");
    auto* box = new QCheckBox(&window);
    auto* bar = new QTabBar(&window);
    bindCheckBox(bindings, hidden, box, "test:hidden");
    bindTabBar(bindings, pages, bar, "test:pages");
    showActive();
    EXPECT_EQ(box->text(), QStringLiteral("Hidden"));
    EXPECT_EQ(box->toolTip(), QStringLiteral("Not shown in the market's depth"));
    ASSERT_EQ(bar->count(), 2);
    EXPECT_EQ(bar->currentIndex(), 0);

    int clicks = 0;
    auto c = hidden.Click.connect([&] { ++clicks; });
    // Aimed near the left edge, where the box itself is drawn, at half the height.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    EXPECT_TRUE(hidden.isChecked());
    hidden.Value(CheckFieldModel::Unchecked);
    EXPECT_FALSE(box->isChecked());
    // One click from the user and one from setting the model's Value, which raises Click as well.
    EXPECT_EQ(clicks, 2);

    // The bar counts tabs from 0 and the model from 1, so the bar's tab 1 is the model's 2, and
    // selecting 1 in the model shows the bar's 0.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(pages.SelectedIndex(), 2);
    pages.SelectedIndex(1);
    EXPECT_EQ(bar->currentIndex(), 0);
    pages.AddTab("Target order");
    EXPECT_EQ(bar->count(), 3);
    // Adding a tab must leave the selected one as it was.
    EXPECT_EQ(bar->currentIndex(), 0);
}

TEST_F(FieldBindingTest, AListWidgetFollowsItsModelAndTheUsersPickReachesIt) {
    ListFieldModel studies(120, 120, 3000, 1500);
    for (const char* t : {"MACD", "<b>Swing</b>", "Stochastic"})
        studies.AddItem(t);
    auto* list = new QListWidget(&window);
    bindListWidget(bindings, studies, list, "test:studies");
    showActive();
    ASSERT_EQ(list->count(), 3);
    // Tags in an entry are plain characters and must arrive as written.
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("<b>Swing</b>"));
    EXPECT_TRUE(list->selectedItems().isEmpty());

    std::vector<int32_t> picked;
    auto c = studies.Click.connect([&] { picked.push_back(studies.ListIndex()); });
    // List and model both count from 0 here, so the third row is reported as 2.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
    EXPECT_EQ(picked, (std::vector<int32_t>{2}));
    // The model's own changes reach the widget and click nothing.
    studies.ListIndex(0);
    EXPECT_EQ(list->currentRow(), 0);
    // Removes the selected entry: the selection must vanish rather than pass to the entry that
    // moves up into its place.
    studies.RemoveItem(0);
    EXPECT_EQ(list->count(), 2);
    EXPECT_TRUE(list->selectedItems().isEmpty());
    studies.Enabled(false);
    EXPECT_FALSE(list->isEnabled());
    EXPECT_EQ(picked.size(), 1u);
}

TEST_F(FieldBindingTest, AHeaderClickOnTheListSortsThroughTheModel) {
    ListViewModel list;
    list.AddColumn("Exec id", 1500);
    list.AddColumn("Quant", 900);
    list.ToolTipText("Filled orders");
    // The comma runs AddLine first and then yields the quantity as the text to set; Text raises an
    // error for a key not yet held.
    for (const auto& [key, quantity] : {std::pair{"e1", "9"}, {"e2", "10"}})
        list.Text(key, 2, (list.AddLine(key, key), quantity));
    auto* view = new ListViewWidget(list, &window);
    view->resize(300, 200);
    showActive();
    EXPECT_EQ(view->toolTip(), QStringLiteral("Filled orders"));
    EXPECT_EQ(view->headerItem()->text(1), QStringLiteral("Quant"));
    // 1500 twips at 15 to a pixel make 100 pixels.
    EXPECT_EQ(view->columnWidth(0), 100);

    auto* header = view->header();
    // Ten pixels into the second section, clear of the edge where a press would resize the column.
    const QPoint quant(header->sectionViewportPosition(1) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, quant);
    EXPECT_EQ(list.SortKey(), 2);
    // The lines were added as 9, then 10. Texts are compared as text, so ascending order puts "10"
    // on top; the second click reverses it.
    EXPECT_EQ(view->topLevelItem(0)->text(1), QStringLiteral("10"));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, quant);
    EXPECT_EQ(view->topLevelItem(0)->text(1), QStringLiteral("9"));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
}

TEST_F(FieldBindingTest, EveryGridViewKnowsTheNodePictures) {
    GridModel grid(2, 2);
    GridWidget view(grid);
    // The test registers no pictures, so the view must bring both. Their images are compared,
    // since two different pointers could still hold the same drawing.
    const QPixmap* expand = view.tableModel().picture(GridPictureExpand);
    const QPixmap* contract = view.tableModel().picture(GridPictureContract);
    ASSERT_NE(expand, nullptr);
    ASSERT_NE(contract, nullptr);
    EXPECT_NE(expand->toImage(), contract->toImage());
}

} // namespace
