// The selector window offscreen (or on a real display): columns and widths from the first row, items
// keyed "KEY" + key, "Show" and Enter report the selected row and leave the window open, "Cancel" and
// Escape report the cancel and close it, an empty list; and a picture of the filled window saved as a PNG
// into TK_SCREENSHOT_DIR, or "screenshots/" under the working folder.
#include "dataobjects/framework/ui/CEntitySelector.h"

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

QApplication& application() {
    static int argc = 1;
    static char name[] = "scaffaui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

struct Row : scaffa::IKeyedList {
    std::string k;
    std::vector<std::string> values;
    std::vector<std::pair<std::string, float>> columns;
    std::string key() const override { return k; }
    std::string value(int32_t i) const override {
        return i >= 1 && size_t(i) <= values.size() ? values[size_t(i - 1)] : std::string();
    }
    std::string valueHeading(int32_t i) const override {
        return i >= 1 && size_t(i) <= columns.size() ? columns[size_t(i - 1)].first : std::string();
    }
    float valueWidthPercent(int32_t i) const override {
        return i >= 1 && size_t(i) <= columns.size() ? columns[size_t(i - 1)].second : 0;
    }
};

struct Rows : scaffa::IKeyedLists {
    std::vector<std::shared_ptr<Row>> rows;
    std::shared_ptr<scaffa::IKeyedList> item(int32_t key) const override { return rows.at(size_t(key - 1)); }
    int32_t count() const override { return static_cast<int32_t>(rows.size()); }
    void remove(int32_t) override {}
    std::string keyToValue(int32_t, int32_t) const override { return {}; }
    int32_t numberOfValues() const override { return 3; }
    std::string valueHeading(int32_t) const override { return {}; }
    float valueWidthPercent(int32_t) const override { return 0; }
};

std::shared_ptr<Rows> accounts() {
    auto list = std::make_shared<Rows>();
    const std::vector<std::pair<std::string, float>> columns = {
        {"Account name", 50}, {"Balance", 0}, {"Currency code", 25}};
    for (const auto& [key, name, balance, currency] :
         std::vector<std::tuple<std::string, std::string, std::string, std::string>>{
             {"7", "Main", "25000", "USD"}, {"42", "Hedge", "-1.2345", "EUR"}, {"3", "Spare", "0", "GBP"}}) {
        auto r = std::make_shared<Row>();
        r->k = key;
        r->values = {name, balance, currency};
        r->columns = columns;
        list->rows.push_back(r);
    }
    return list;
}

class SelectorTest : public ::testing::Test {
protected:
    void SetUp() override { application(); }
    static QString folder() {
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
    EXPECT_EQ(selector.window().size(), QSize(505, 302));
    EXPECT_EQ(list.geometry(), QRect(16, 16, 417, 273));
    EXPECT_EQ(selector.window().ShowButton()->geometry(), QRect(440, 16, 57, 25));
    EXPECT_EQ(selector.window().CancelButton()->geometry(), QRect(440, 48, 57, 25));
    EXPECT_TRUE(selector.window().ShowButton()->isDefault());
    ASSERT_EQ(list.columnCount(), 3);
    EXPECT_EQ(list.headerItem()->text(0), "Account name");
    EXPECT_EQ(list.headerItem()->text(2), "Currency code");
    EXPECT_EQ(list.columnWidth(0), 417 * 50 / 100);
    EXPECT_EQ(list.columnWidth(1), 417 / 3) << "a 0% column of three gets a third";
    EXPECT_EQ(list.columnWidth(2), 417 * 25 / 100);
    ASSERT_EQ(list.topLevelItemCount(), 3);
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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&selector.window()));

    QTest::mouseClick(selector.window().ShowButton(), Qt::LeftButton);
    EXPECT_TRUE(events.empty()) << "nothing selected: nothing happens";

    QTreeWidget& list = *selector.window().ItemList();
    list.setCurrentItem(list.topLevelItem(1));
    QTest::mouseClick(selector.window().ShowButton(), Qt::LeftButton);
    EXPECT_EQ(events, (std::vector<std::string>{"selected 42"}));
    EXPECT_TRUE(selector.window().isVisible());
    QTest::keyClick(&selector.window(), Qt::Key_Return);
    EXPECT_EQ(events.back(), "selected 42") << "Enter is Show";

    QTest::mouseClick(selector.window().CancelButton(), Qt::LeftButton);
    EXPECT_EQ(events.back(), "cancelled");
    EXPECT_FALSE(selector.window().isVisible());

    selector.show();
    QTest::keyClick(&selector.window(), Qt::Key_Escape);
    EXPECT_EQ(events.size(), 3u + 1u);
    EXPECT_FALSE(selector.window().isVisible()) << "Escape is Cancel";
}

TEST_F(SelectorTest, AnEmptyListShowsNoColumnsAndLeavesShowDisabled) {
    scaffaui::CEntitySelector selector;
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
    selector.window().ItemList()->setCurrentItem(selector.window().ItemList()->topLevelItem(1));
    selector.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&selector.window()));
    QCoreApplication::processEvents();
    const QPixmap picture = selector.window().grab();
    ASSERT_FALSE(picture.isNull());
    ASSERT_TRUE(QDir().mkpath(folder()));
    const QString path = QDir(folder()).filePath("entity-selector.png");
    QFile::remove(path);
    ASSERT_TRUE(picture.save(path, "PNG")) << path.toStdString();
    std::printf("selector picture: %s\n", path.toStdString().c_str());
}

} // namespace
