// The selection dialog: its window, the filter built from the formats, adding tick files through a
// scripted file-open dialog and tick streams through the specifier dialog, "Ok" and "Cancel", and the
// replay controller showing it modally through the installed maker.
#include "DialogFixture.h"

#include "api/replay/Tapemill.h"
#include "api/ticker/Tickers.h"
#include "platform/LibraryKeyInternal.h"
#include "testing/fakes/FakeTickfileProvider.h"
#include "ui/trading/TickfileSelectorDialogue.h"
#include "ui/trading/fTickfileSelector.h"
#include "ui/trading/fTickfileSpecifier.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>

namespace dialogtest {
namespace {

using korvaneui::fTickfileSelector;

const std::string Alpha = "urn:test:names.tickfileformats.Alpha";
const std::string Beta = "urn:test:names.tickfileformats.Beta";

class SelectorTest : public DialogTest {
protected:
    SelectorTest() {
        dialog.korvaneAPI(platform::libraryKey, root);
        dialog.fileOpenDialog(platform::libraryKey, files);
    }
    std::vector<std::string> rows() {
        std::vector<std::string> r;
        auto* list = child<QListWidget>(dialog, "TickFileList");
        for (int i = 0; i < list->count(); ++i)
            r.push_back(list->item(i)->text().toStdString());
        return r;
    }
    std::vector<std::string> ids() {
        std::vector<std::string> r;
        for (const auto& e : dialog.TickfileSpecifiers())
            r.push_back(e.tickfileFormatID);
        return r;
    }

    std::shared_ptr<ScriptedFileOpen> files = std::make_shared<ScriptedFileOpen>();
    fTickfileSelector dialog;
};

TEST_F(SelectorTest, TheWindowAndItsControlsAsLaidOut) {
    EXPECT_EQ(dialog.windowTitle(), "Select tickfiles to replay");
    EXPECT_EQ(dialog.size(), QSize(517, 215));
    EXPECT_EQ(child<QListWidget>(dialog, "TickFileList")->geometry(), QRect(8, 8, 417, 173));
    struct Case {
        const char* name;
        const char* caption;
        const char* tooltip;
        QRect place;
        bool enabled;
    } cases[] = {
        {"OkButton", "Ok", "", {464, 8, 49, 33}, false},
        {"CancelButton", "Cancel", "", {464, 48, 49, 33}, true},
        {"RemoveButton", "Remove", "", {464, 88, 49, 33}, false},
        {"ClearButton", "Clear", "", {464, 128, 49, 33}, false},
        {"Command1", "", "", {432, 48, 25, 33}, false},
        {"Command2", "", "", {432, 104, 25, 33}, false},
        {"AddTickfileButton", "Add tickfile...", "Add a tickfile", {208, 184, 105, 25}, false},
        {"AddTickerSpecButton", "Add tick stream...", "Add a ticker specification", {320, 184, 105, 25}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* b = child(dialog, c.name);
        EXPECT_EQ(b->text(), c.caption);
        EXPECT_EQ(b->toolTip(), c.tooltip);
        EXPECT_EQ(b->geometry(), c.place);
        EXPECT_EQ(b->isEnabled(), c.enabled);
    }
}

TEST_F(SelectorTest, TheFormatsGiveTheFilterAndEnableTheAddButtons) {
    struct Case {
        std::vector<korvanesp::TickfileFormatSpecifier> formats;
        std::string filter;
        QStringList nameFilters;
        bool streams;
    } cases[] = {
        {{fileFormat("Alpha", "atk"), streamFormat("Live"), fileFormat("Beta", "btk")},
         "Alpha tick files(*.atk)|*.atk|Beta tick files(*.btk)|*.btk|All files (*.*)|*.*",
         {"Alpha tick files(*.atk)", "Beta tick files(*.btk)", "All files (*)"},
         true},
        {{fileFormat("Alpha", "atk")},
         "Alpha tick files(*.atk)|*.atk|All files (*.*)|*.*",
         {"Alpha tick files(*.atk)", "All files (*)"},
         false},
        {{streamFormat("Live")}, "", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        fTickfileSelector d;
        d.SupportedTickfileFormats(c.formats);
        EXPECT_EQ(d.filterText(platform::libraryKey), c.filter);
        EXPECT_EQ(korvaneui::toNameFilters(d.filterText(platform::libraryKey)), c.nameFilters);
        EXPECT_TRUE(child(d, "AddTickfileButton")->isEnabled());
        EXPECT_EQ(child(d, "AddTickerSpecButton")->isEnabled(), c.streams);
        EXPECT_FALSE(child(d, "OkButton")->isEnabled());
    }
}

TEST_F(SelectorTest, AddingTickFilesListsThemAndFindsTheirFormats) {
    dialog.SupportedTickfileFormats({streamFormat("Live"), fileFormat("Alpha", "atk"), fileFormat("Beta", "btk")});
    files->answers = {std::string("/data/one.ATK"), std::string("/ticks\0b.btk\0a.atk\0c.xyz", 24), std::nullopt,
                      std::string("/data/one.ATK")};
    click(dialog, "AddTickfileButton");
    ASSERT_EQ(files->requests.size(), 1u);
    const auto& r = files->requests.front();
    EXPECT_EQ(r.title, "Open tickfile");
    EXPECT_EQ(r.filter, dialog.filterText(platform::libraryKey));
    EXPECT_EQ(r.filterIndex, 1);
    EXPECT_EQ(r.maxFileNameLength, 32767);
    EXPECT_TRUE(r.readOnlyTicked && r.multiSelect && r.pathMustExist && r.fileMustExist);
    EXPECT_EQ(rows(), (std::vector<std::string>{"/data/one.ATK"}));
    EXPECT_TRUE(child(dialog, "OkButton")->isEnabled());

    // Several names at once: sorted, each after the directory and a "/".
    click(dialog, "AddTickfileButton");
    EXPECT_EQ(rows(), (std::vector<std::string>{"/data/one.ATK", "/ticks/a.atk", "/ticks/b.btk", "/ticks/c.xyz"}));
    EXPECT_EQ(ids(), (std::vector<std::string>{Alpha, Alpha, Beta, ""}));
    EXPECT_EQ(child<QListWidget>(dialog, "TickFileList")->currentRow(), 3);

    click(dialog, "AddTickfileButton"); // cancelled
    files->fail = true;
    click(dialog, "AddTickfileButton"); // failed
    EXPECT_EQ(dialog.TickfileSpecifiers().size(), 4u);
    files->fail = false;
    click(dialog, "AddTickfileButton"); // the same file again
    const auto entries = dialog.TickfileSpecifiers();
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[4].filename, "/data/one.ATK");
    EXPECT_EQ(entries[4].tickfileFormatID, Alpha);
    EXPECT_EQ(entries[4].Contract, nullptr);
    EXPECT_EQ(entries[4].From, 0);
    EXPECT_FALSE(entries[4].EntireSession);
}

TEST_F(SelectorTest, TickStreamsThenTickFilesKeepTheOrderOfAddition) {
    addContracts();
    contracts->rows = {{"ESH6", 46098, 8, 0, 0}};
    dialog.SupportedTickfileFormats({fileFormat("Alpha", "atk"), streamFormat("Live"), streamFormat("Store")});
    files->answers = {std::string("/data/one.atk")};
    std::vector<std::string> offered;
    whenShown([&] {
        auto* spec = dialog.openSpecifierDialog(platform::libraryKey);
        ASSERT_NE(spec, nullptr);
        auto* format = child<QComboBox>(*spec, "FormatCombo");
        for (int i = 0; i < format->count(); ++i)
            offered.push_back(format->itemText(i).toStdString());
        child<QLineEdit>(*spec, "ShortNameText")->setText("ESH6");
        child<QLineEdit>(*spec, "FromText")->setText("3/2/2026");
        child<QLineEdit>(*spec, "ToText")->setText("3/3/2026");
        click(*spec, "OkButton");
    });
    click(dialog, "AddTickerSpecButton");
    EXPECT_EQ(dialog.openSpecifierDialog(platform::libraryKey), nullptr);
    EXPECT_EQ(offered, (std::vector<std::string>{"Live", "Store"}));
    click(dialog, "AddTickfileButton");

    const auto entries = dialog.TickfileSpecifiers();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].filename.rfind("Session 3/2/26 ", 0), 0u) << entries[0].filename;
    EXPECT_EQ(entries[0].tickfileFormatID, "urn:test:names.tickfileformats.Live");
    EXPECT_NE(entries[0].Contract, nullptr);
    EXPECT_TRUE(entries[0].EntireSession);
    EXPECT_EQ(entries[2].filename, "/data/one.atk");
    EXPECT_EQ(rows(), (std::vector<std::string>{entries[0].filename, entries[1].filename, "/data/one.atk"}));
}

TEST_F(SelectorTest, OkRaisesTheEventAndStaysOpenWhileCancelClosesAndDiscards) {
    dialog.SupportedTickfileFormats({fileFormat("Alpha", "atk")});
    files->answers = {std::string("/data/one.atk")};
    int selected = 0;
    auto connection = dialog.TickfilesSelected.connect([&] { ++selected; });
    dialog.show();
    click(dialog, "AddTickfileButton");
    click(dialog, "OkButton");
    EXPECT_EQ(selected, 1);
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(selected, 1);
    EXPECT_TRUE(dialog.TickfileSpecifiers().empty());
    EXPECT_TRUE(rows().empty());
    EXPECT_FALSE(child(dialog, "OkButton")->isEnabled());
}

TEST_F(SelectorTest, TheControllerShowsItModallyKeepsItAfterACancelAndReleasesItAfterAChoice) {
    auto provider = std::make_shared<testsupport::FakeTickfileProvider>(
        "files", std::vector{fileFormat("Alpha", "atk"), streamFormat("Live")});
    root->ServiceProviders()->add(provider);
    auto mill = root->Tickers()->createTapemill();
    int selected = 0;
    auto connection = mill->TickfilesSelected.connect([&] { ++selected; });
    korvaneui::installTickfileSelectionDialogue(files);

    fTickfileSelector* first = nullptr;
    QPointer<QWidget> window;
    whenShown([&] {
        first = dynamic_cast<fTickfileSelector*>(QApplication::activeModalWidget());
        ASSERT_NE(first, nullptr);
        window = first;
        EXPECT_TRUE(child(*first, "AddTickerSpecButton")->isEnabled());
        click(*first, "CancelButton");
    });
    mill->ShowTickfileSelectionDialogue();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(selected, 0);

    files->answers = {std::string("/data\0b.atk\0a.atk", 17)};
    fTickfileSelector* second = nullptr;
    whenShown([&] {
        second = dynamic_cast<fTickfileSelector*>(QApplication::activeModalWidget());
        ASSERT_NE(second, nullptr);
        click(*second, "AddTickfileButton");
        click(*second, "OkButton");
    });
    mill->ShowTickfileSelectionDialogue();
    EXPECT_EQ(second, first);
    EXPECT_EQ(selected, 1);
    ASSERT_EQ(mill->tickfileCount(platform::libraryKey), 2);
    EXPECT_EQ(mill->TickfileSpecifiers()[0].filename, "/data/a.atk");
    EXPECT_EQ(mill->TickfileSpecifiers()[1].tickfileFormatID, Alpha);
    EXPECT_TRUE(window.isNull()); // released with its window

    // The next request makes a new dialog, empty again.
    size_t rowsShown = 99;
    whenShown([&] {
        auto* third = dynamic_cast<fTickfileSelector*>(QApplication::activeModalWidget());
        ASSERT_NE(third, nullptr);
        rowsShown = third->TickfileSpecifiers().size();
        click(*third, "CancelButton");
    });
    mill->ShowTickfileSelectionDialogue();
    EXPECT_EQ(rowsShown, 0u);
    korvane::setTickfileSelectorMaker(nullptr);
}

} // namespace
} // namespace dialogtest
