// The folder chooser's windows offscreen (or on a real display): the real dialogs run modally over a
// temporary folder and are driven with clicks and keys, and their captions hold at both font sizes, with
// pictures saved into TK_SCREENSHOT_DIR, or "screenshots/" under the working folder.
#include "dataobjects/framework/ui/PathChooserDialogs.h"
#include "ui/common/ErrorSink.h"
#include "ui/common/tests/support/CaptionCheck.h"
#include "ui/common/tests/support/TestApplication.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Gives each test a temporary folder of its own with one subfolder, "a", and removes it
// afterwards.
class PathChooserDialogsTest : public ::testing::Test {
protected:
    PathChooserDialogsTest() {
        // Comes first because Qt needs its application object before a widget is made.
        uicommontest::application("scaffaui_tests");
        std::string pattern = (fs::temp_directory_path() / "tkchooserui-XXXXXX").string();
        // mkdtemp writes the name it has made over the six X characters, so it needs a buffer it
        // may change.
        root = mkdtemp(pattern.data());
        fs::create_directory(root + "/a");
    }
    ~PathChooserDialogsTest() override { fs::remove_all(root); }

    // Runs step on the modal window shown next, once it is up.
    static void whenShown(std::function<void(QWidget&)> step) {
        // Has to be called before the modal call, which blocks its caller: the timer then fires
        // inside the dialog's own event loop. While no modal window is up, the step is queued
        // again for a later turn; if none ever appears, it does not run.
        QTimer::singleShot(0, [step = std::move(step)] {
            QWidget* window = QApplication::activeModalWidget();
            if (window == nullptr) {
                whenShown(step);
                return;
            }
            step(*window);
        });
    }

    std::string root;
};

TEST_F(PathChooserDialogsTest, RealWindowsChooseCancelAndMakeAFolder) {
    scaffaui::QtPathChooser qt;
    auto& chooser = qt.chooser();

    // The starting folder. After the cancel below path() is expected to be empty, so the start is
    // not handed back as if it had been chosen.
    chooser.path(root);
    whenShown([](QWidget& w) {
        auto& dialog = dynamic_cast<scaffaui::fPathChooserDialog&>(w);
        EXPECT_EQ(dialog.windowTitle(), "Choose folder");
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    chooser.choose();
    EXPECT_EQ(chooser.path(), "");

    // "New folder...", a name typed and OK; then the chooser's OK returns the new folder.
    whenShown([](QWidget& w) {
        auto& dialog = dynamic_cast<scaffaui::fPathChooserDialog&>(w);
        // Queued before the click on "New folder...", because that click runs the name dialog and
        // returns when it has ended.
        whenShown([](QWidget& n) {
            auto& name = dynamic_cast<scaffaui::fNewFolderDialog&>(n);
            EXPECT_EQ(name.windowTitle(), "Dialog Caption");
            QTest::keyClicks(name.NewFolderText(), "made");
            QTest::mouseClick(name.OKButton(), Qt::LeftButton);
        });
        QTest::mouseClick(dialog.NewFolderButton(), Qt::LeftButton);
        // Runs in a later turn of the chooser's loop, after the click has returned and the name
        // dialog is gone. The reference to dialog still holds, since choose() goes on until this
        // OK ends it.
        QTimer::singleShot(0, [&dialog] {
            const auto found = dialog.DirList()->findItems(QStringLiteral("made"), Qt::MatchContains);
            EXPECT_EQ(found.size(), 1);
            QTest::mouseClick(dialog.OKButton(), Qt::LeftButton);
        });
    });
    chooser.choose();
    EXPECT_TRUE(fs::is_directory(root + "/made"));
    // The cancel had emptied path(), yet the new folder is expected under root: the second
    // choose() starts there again.
    EXPECT_EQ(chooser.path(), root + "/made");

    // The close box cancels as well.
    whenShown([](QWidget& w) { w.close(); });
    chooser.choose();
    EXPECT_EQ(chooser.path(), "");
}

// Checks two windows at two scales, four combinations in all. The models are declared outside the
// factories because the dialogs keep references to them.
TEST_F(PathChooserDialogsTest, CaptionsFitAtBothFontSizes) {
    uicommon::ScriptedModalRunner runner;
    scaffa::fPathChooser chooserForm(runner, nullptr);
    chooserForm.path(root);
    scaffa::fNewFolder nameForm;
    // Holds factories and not finished dialogs, so that checkCaptions makes the window itself.
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<QWidget>()>>> windows{
        {"PathChooser", [&] { return std::make_unique<scaffaui::fPathChooserDialog>(chooserForm); }},
        {"NewFolder", [&] { return std::make_unique<scaffaui::fNewFolderDialog>(nameForm); }},
    };
    for (const auto& [name, make] : windows) {
        for (const double scale : {1.0, 1.5}) {
            const auto report = uicommontest::checkCaptions(make, scale, QString::fromLatin1(name));
            // A missing picture counts as a failure too, beside the caption problems reported
            // below.
            EXPECT_FALSE(report.screenshot.isEmpty()) << name << "@" << scale << "x";
            for (const auto& problem : report.problems)
                ADD_FAILURE() << name << "@" << scale << "x " << problem;
        }
    }
}

} // namespace

namespace {

// Keeps each failure as "source: description", so a test can look for a piece of the message.
class RecordingSink : public uicommon::ErrorSink {
public:
    void handlerFailed(std::string_view source, std::string_view description) noexcept override {
        failures.emplace_back(std::string(source) + ": " + std::string(description));
    }
    std::vector<std::string> failures;
};

// The dialog lists "a" while it exists; the folder is then removed behind its back, so the entry
// leads nowhere when it is opened.
TEST_F(PathChooserDialogsTest, FolderGoneBeforeItIsOpenedIsReportedAndTheListStays) {
    auto sink = std::make_shared<RecordingSink>();
    // The sink is shared by the whole program, so the one in place is kept and put back after the
    // action.
    auto before = uicommon::setErrorSink(sink);
    uicommon::ScriptedModalRunner runner;
    scaffa::fPathChooser form(runner, nullptr);
    form.path(root);
    scaffaui::fPathChooserDialog dialog(form);
    fs::remove(root + "/a");
    // The label is indented with spaces, so an exact match for "a" would not find it.
    const auto items = dialog.DirList()->findItems(QStringLiteral("a"), Qt::MatchEndsWith);
    ASSERT_EQ(items.size(), 1);
    // Raising the signal by hand stands for the double-click. The handler runs at once, so the
    // failure is recorded by the time this line is done.
    emit dialog.DirList()->itemActivated(items.front());
    uicommon::setErrorSink(before);
    // The model still shows root, and the error came to the sink instead of leaving the handler.
    EXPECT_EQ(form.DirList(), root);
    ASSERT_EQ(sink->failures.size(), 1U);
    EXPECT_NE(sink->failures.front().find("Path not found"), std::string::npos) << sink->failures.front();
}

} // namespace
