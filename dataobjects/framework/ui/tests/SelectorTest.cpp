// The selector window's view offscreen (or on a real display), bound to its model: columns and widths from
// the first row, items keyed "KEY" + key, "Show" and Enter report the selected row and leave the window
// open, "Cancel" and Escape report the cancel and close it, an empty list, the model's changes shown field
// by field, the captions at both font sizes; and a picture of the filled window saved as a PNG into
// TK_SCREENSHOT_DIR, or "screenshots/" under the working folder.
#include "dataobjects/framework/ui/CEntitySelector.h"
#include "dataobjects/framework/ui/tests/SelectorFixture.h"
#include "ui/common/tests/support/CaptionCheck.h"
#include "ui/common/tests/support/TestApplication.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using selectortest::accounts;
using selectortest::Rows;

// Drives the real window with mouse and key events and reads the widgets back, where the model's
// test calls the form directly. SetUp calls application() before a test makes its selector,
// because Qt needs its application object before the first widget. A selector gives access to both
// its form() and its window(), so a test can change one side and check the other. The window must
// be exposed before a test clicks in it or takes its picture.
QApplication& application() {
    return uicommontest::application("scaffaui_tests");
}

class SelectorTest : public ::testing::Test {
protected:
    void SetUp() override { application(); }
    static QString folder() {
        // A variable set to nothing counts as unset, since both read back as an empty string.
        const QString named = qEnvironmentVariable("TK_SCREENSHOT_DIR");
        return named.isEmpty() ? QDir::current().filePath(QStringLiteral("screenshots")) : named;
    }
};

TEST_F(SelectorTest, FillsColumnsFromTheFirstRowAndKeysItems) {
    scaffaui::CEntitySelector selector;
    selector.caption("Accounts");
    selector.summaries(accounts());
    QTreeWidget& list = *selector.window().ItemList();
    EXPECT_EQ(selector.window().windowTitle(), "Accounts");
    // The designed places, the list grown to hold its columns (their shares add up to 108% of it) and the
    // buttons moved on as far.
    const int columns = list.columnWidth(0) + list.columnWidth(1) + list.columnWidth(2);
    // The columns are 208 + 139 + 104 = 451 pixels wide. With a frame of one pixel on each side
    // the list needs 453, which is 36 more than the designed 417.
    const int grown = columns + 2 * list.frameWidth() - 417;
    ASSERT_GT(grown, 0);
    // Only the width grows. The buttons and the window's right edge move by the same amount, so
    // the gaps between them stay as designed, and the heights do not change.
    EXPECT_EQ(list.geometry(), QRect(16, 16, 417 + grown, 273));
    EXPECT_EQ(selector.window().ShowButton()->geometry(), QRect(440 + grown, 16, 57, 25));
    EXPECT_EQ(selector.window().CancelButton()->geometry(), QRect(440 + grown, 48, 57, 25));
    EXPECT_EQ(selector.window().size(), QSize(505 + grown, 302));
    EXPECT_TRUE(selector.window().ShowButton()->isDefault());
    ASSERT_EQ(list.columnCount(), 3);
    EXPECT_EQ(list.headerItem()->text(0), "Account name");
    EXPECT_EQ(list.headerItem()->text(2), "Currency code");
    // The shares are taken of the designed 417, not of the grown width, and whole-number division
    // drops the fraction: 208.5 becomes 208, and 104.25 becomes 104.
    EXPECT_EQ(list.columnWidth(0), 417 * 50 / 100);
    EXPECT_EQ(list.columnWidth(1), 417 / 3) << "a 0% column of three gets a third";
    EXPECT_EQ(list.columnWidth(2), 417 * 25 / 100);
    ASSERT_EQ(list.topLevelItemCount(), 3);
    // The prefixed key sits in the first column's user data, out of the user's sight. The item's
    // texts count from 0 where the row's values count from 1, so text(0) is value(1).
    EXPECT_EQ(list.topLevelItem(1)->data(0, Qt::UserRole).toString(), "KEY42");
    EXPECT_EQ(list.topLevelItem(1)->text(0), "Hedge");
    EXPECT_EQ(list.topLevelItem(1)->text(1), "-1.2345");
    EXPECT_EQ(list.topLevelItem(1)->text(2), "EUR");
    EXPECT_TRUE(selector.window().ShowButton()->isEnabled());
}

TEST_F(SelectorTest, ShowReportsTheKeyAndStaysOpenCancelClosesIt) {
    scaffaui::CEntitySelector selector;
    selector.summaries(accounts());
    std::vector<std::string> events;
    auto c1 = selector.evObjectSelected.connect([&](const std::string& key) { events.push_back("selected " + key); });
    auto c2 = selector.evUserCancelled.connect([&] { events.push_back("cancelled"); });
    selector.show();
    // Waits until the window system shows the window, and ends the test here if it does not in
    // time.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&selector.window()));

    QTest::mouseClick(selector.window().ShowButton(), Qt::LeftButton);
    EXPECT_TRUE(events.empty()) << "nothing selected: nothing happens";

    QTreeWidget& list = *selector.window().ItemList();
    // Done on the widget, not on the model: the click that follows reports "42" only if the view
    // has passed its selection on.
    list.setCurrentItem(list.topLevelItem(1));
    QTest::mouseClick(selector.window().ShowButton(), Qt::LeftButton);
    EXPECT_EQ(events, (std::vector<std::string>{"selected 42"}));
    EXPECT_TRUE(selector.window().isVisible());
    // The key goes to the window, not to a button, as it would for a user who has just picked a
    // row.
    QTest::keyClick(&selector.window(), Qt::Key_Return);
    EXPECT_EQ(events.back(), "selected 42") << "Enter is Show";

    QTest::mouseClick(selector.window().CancelButton(), Qt::LeftButton);
    EXPECT_EQ(events.back(), "cancelled");
    EXPECT_FALSE(selector.window().isVisible());

    selector.show();
    QTest::keyClick(&selector.window(), Qt::Key_Escape);
    // Three events came before: two "selected 42" and the button's "cancelled". Escape adds the
    // fourth.
    EXPECT_EQ(events.size(), 3u + 1u);
    EXPECT_FALSE(selector.window().isVisible()) << "Escape is Cancel";
}

TEST_F(SelectorTest, AnEmptyListShowsNoColumnsAndLeavesShowDisabled) {
    scaffaui::CEntitySelector selector;
    // Filled first, so that three columns and three rows have to be taken away again.
    selector.summaries(accounts());
    selector.summaries(std::make_shared<Rows>());
    EXPECT_EQ(selector.window().ItemList()->columnCount(), 0);
    EXPECT_EQ(selector.window().ItemList()->topLevelItemCount(), 0);
    EXPECT_FALSE(selector.window().ShowButton()->isEnabled());
}

TEST_F(SelectorTest, SavesAPictureOfTheFilledWindow) {
    scaffaui::CEntitySelector selector;
    selector.caption("Select an account");
    selector.summaries(accounts());
    // Selected before the window is shown, so that the picture includes a highlighted row.
    selector.window().ItemList()->setCurrentItem(selector.window().ItemList()->topLevelItem(1));
    selector.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&selector.window()));
    // Lets layout and paint events still waiting run before the window is grabbed.
    QCoreApplication::processEvents();
    const QPixmap picture = selector.window().grab();
    ASSERT_FALSE(picture.isNull());
    // mkpath also succeeds when the folder is already there.
    ASSERT_TRUE(QDir().mkpath(folder()));
    const QString path = QDir(folder()).filePath("entity-selector.png");
    // An older picture goes first, so that one found afterwards comes from this run. The result is
    // ignored because there may be none to remove.
    QFile::remove(path);
    ASSERT_TRUE(picture.save(path, "PNG")) << path.toStdString();
    std::printf("selector picture: %s\n", path.toStdString().c_str());
}

TEST_F(SelectorTest, TheModelsChangesReachTheViewAndTheUsersSelectionTheModel) {
    scaffaui::CEntitySelector selector;
    auto& form = selector.form();
    auto& window = selector.window();
    QTreeWidget& list = *window.ItemList();
    form.summaries(accounts());
    form.caption("Accounts");
    EXPECT_EQ(window.windowTitle(), "Accounts");

    // From model to view first, then back: row 2 chosen in the form becomes the current item, and
    // item 0 chosen in the list becomes the form's row.
    form.selectRow(2);
    EXPECT_EQ(list.currentItem(), list.topLevelItem(2));
    list.setCurrentItem(list.topLevelItem(0));
    EXPECT_EQ(form.selectedRow(), 0);
    // The rows are equal to the old ones, yet the selection goes: it belongs to the list that was
    // replaced, not to a position or key.
    form.summaries(accounts());
    EXPECT_EQ(form.selectedRow(), -1);
    EXPECT_TRUE(list.selectedItems().isEmpty()) << "a new list selects nothing";

    EXPECT_FALSE(window.isVisible());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The close box hides the window as the model knows it: showing it again shows it.
    window.close();
    // The close came from the window, so this checks that the model was told. The show() below
    // then starts from a hidden form.
    EXPECT_FALSE(form.visible());
    selector.show();
    EXPECT_TRUE(window.isVisible());
    // A change to one button's field has to reach its widget without the list being filled again.
    form.ShowButton.Enabled(false);
    EXPECT_FALSE(window.ShowButton()->isEnabled());
}

TEST_F(SelectorTest, CaptionsHeadingsAndButtonsFitAtBothFontSizes) {
    for (const double scale : {1.0, 1.5}) {
        // A new form for each scale, so nothing carries over from the smaller font. It is declared
        // outside the callback because the window made there is bound to it.
        scaffaui::fSelector form;
        form.caption("Select an account");
        form.summaries(accounts());
        const auto report = uicommontest::checkCaptions(
            [&]() -> std::unique_ptr<QWidget> {
                // The helper gets a way to make the window, not a finished one. The font is
                // compared right after construction, with whatever the application's font is at
                // that moment.
                auto window = std::make_unique<scaffaui::fSelectorDialog>(form);
                EXPECT_EQ(window->font(), QApplication::font()) << "the window follows the application's font";
                return window;
            },
            scale, QStringLiteral("EntitySelector"));
        // ADD_FAILURE does not end the test, so one run lists all reported problems, each with its
        // scale.
        for (const auto& problem : report.problems)
            ADD_FAILURE() << "@" << scale << "x " << problem;
    }
}

} // namespace
