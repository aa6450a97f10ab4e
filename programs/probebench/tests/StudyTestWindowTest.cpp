// The harness's window on Qt: its start, the rules that enable its buttons as the user types and clicks,
// the library set by identifier, the tick box's key filter, the file dialog and the message boxes, which
// show file names and error texts as plain text.
#include "WindowFixture.h"

#include "studies/common/StudyLib.h"
#include "ui/common/GridWidget.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <fstream>

using namespace probetest;

namespace {

// Runs check on the modal window that the next call opens, then closes it.
void onNextModal(std::function<void(QWidget*)> check) {
    // A modal call does not return until its dialog closes, so the check cannot simply follow it.
    // The zero timer fires once an event loop runs, which is then the dialog's own. onNextModal
    // therefore has to be called before the dialog opens, and the variables that check refers to
    // have to live until it closes.
    QTimer::singleShot(0, [check = std::move(check)] {
        // This is null if no modal window is open. The checks cast it and assert the result, so
        // that case fails the test instead of crashing it.
        QWidget* modal = QApplication::activeModalWidget();
        check(modal);
        // Reached even when an assertion in check fails, since that returns from check alone.
        // Without the reject the modal call would go on blocking the test.
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    });
}

TEST_F(WindowTest, TheWindowStartsWithNothingToTest) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Korvane Study Test Harness"));
    EXPECT_EQ(form().Caption(), "Korvane Study Test Harness");
    EXPECT_FALSE(window->testButton()->isEnabled());
    EXPECT_EQ(window->testButton()->text(), QStringLiteral("Test"));
    EXPECT_TRUE(window->testButton()->font().bold());
    EXPECT_EQ(window->testButton()->font().pointSize(), 12);
    EXPECT_EQ(window->testButton()->toolTip(), QStringLiteral("Test the study"));
    ASSERT_EQ(window->tabs()->count(), 3);
    EXPECT_EQ(window->tabs()->currentIndex(), 0);
    EXPECT_EQ(window->tabs()->tabText(0), QStringLiteral("&Test data and results"));
    EXPECT_EQ(window->tabs()->tabText(1), QStringLiteral("Study setup"));
    EXPECT_EQ(window->tabs()->tabText(2), QStringLiteral("&Chart"));
    EXPECT_TRUE(window->findFileButton()->isEnabled());
    // The path cannot be typed; it comes from the file dialog.
    EXPECT_TRUE(window->fileText()->isReadOnly());
    EXPECT_EQ(window->tickText()->text(), QStringLiteral("0.0"));
    EXPECT_FALSE(window->setButton()->isEnabled());
    EXPECT_FALSE(window->studiesCombo()->isEnabled());
    EXPECT_EQ(window->studiesCombo()->count(), 0);
    EXPECT_FALSE(form().AddLibButton.Enabled());
    EXPECT_FALSE(form().RemoveLibButton.Enabled());
    EXPECT_FALSE(form().studyLibrary());
    // Only the common library is registered; the chart shows its two empty regions.
    EXPECT_EQ(indicore::availableStudies().size(), 17u);
    // The size is asserted because the region at index 1 is read next.
    ASSERT_EQ(window->chart().model().regions().size(), 2u);
    EXPECT_EQ(window->chart().model().regions()[1]->name(), "$volume");
    EXPECT_EQ(window->grid()->model()->columnCount(), 6);
    EXPECT_TRUE(services.messages.empty());
    EXPECT_GE(window->layoutScale(), 1.0);
}

TEST_F(WindowTest, TestIsEnabledOnceAStudyIsChosenAndDataAreLoadedInEitherOrder) {
    // Each order gets a window of its own, since data left from the first order would already be
    // there when the second begins.
    for (const bool studyFirst : {true, false}) {
        // The program has one window: the next one starts on fresh thread state.
        window.reset();
        // The new window is made only after the reset, because its start registers the common
        // library, and a registry that still held that name would refuse it.
        resetStudyState();
        window = makeWindow();
        EXPECT_FALSE(window->setButton()->isEnabled());
        // Typed into the widget, so that enabling Set is tested along the whole way from key to
        // button and not on the model alone.
        QTest::keyClicks(window->libraryText(), QStringLiteral("Indicata.StudyLib"));
        EXPECT_TRUE(window->setButton()->isEnabled());
        QTest::mouseClick(window->setButton(), Qt::LeftButton);
        EXPECT_TRUE(window->studiesCombo()->isEnabled());
        if (studyFirst) {
            choose("Simple Moving Average");
            EXPECT_FALSE(window->testButton()->isEnabled());
            load(data + "/volumes.kvd");
        } else {
            load(data + "/volumes.kvd");
            EXPECT_FALSE(window->testButton()->isEnabled());
            choose("Simple Moving Average");
        }
        EXPECT_TRUE(window->testButton()->isEnabled()) << studyFirst;
        EXPECT_TRUE(services.messages.empty()) << services.messages.front();
    }
}

TEST_F(WindowTest, TheCommonLibraryListsItsSeventeenStudiesAndAWrongIdentifierLeavesNone) {
    setLibrary(indicata::StudyLibProgId);
    const auto names = indicata::createStudyLib()->getImplementedStudyNames();
    ASSERT_EQ(names.size(), 17u);
    ASSERT_EQ(window->studiesCombo()->count(), 17);
    // The entries have to match the library's own order one by one, not just in number.
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(window->studiesCombo()->itemText(i).toStdString(), names[static_cast<size_t>(i)]);
    // A valid choice comes first, so that the first wrong identifier has a library and a study to
    // drop.
    choose("Simple Moving Average");
    EXPECT_TRUE(form().studyChosen());

    // A path or an unknown identifier creates nothing.
    for (const char* id : {"x.y", "/tmp/libstudies.so"}) {
        services.messages.clear();
        setLibrary(id);
        ASSERT_EQ(services.messages.size(), 1u) << id;
        EXPECT_EQ(services.messages[0], std::string(id) + " is not a valid Study Library");
        EXPECT_EQ(window->studiesCombo()->count(), 0);
        EXPECT_FALSE(window->studiesCombo()->isEnabled());
        EXPECT_FALSE(form().studyChosen());
        EXPECT_FALSE(form().studyLibrary());
    }
    // The earlier library is no longer used: the next environment has the common library alone.
    form().addStudyLibraries();
    EXPECT_EQ(indicore::availableStudies().size(), 17u);
}

TEST_F(WindowTest, AddingAnEntrySelectsItAndEnablesRemove) {
    QTest::keyClicks(window->libToAddText(), QStringLiteral("Probebench.TestLib"));
    EXPECT_TRUE(form().AddLibButton.Enabled());
    // Adding moves the text into the list and empties the box, which disables Add again. The new
    // entry is selected, at index 0 because the list counts from zero, and that enables Remove.
    form().AddLibButton_Click();
    EXPECT_EQ(form().SpList.ListCount(), 1);
    EXPECT_EQ(form().SpList.ListIndex(), 0);
    EXPECT_TRUE(form().RemoveLibButton.Enabled());
    EXPECT_EQ(form().LibToAddText.Text(), "");
    EXPECT_FALSE(form().AddLibButton.Enabled());
    form().RemoveLibButton_Click();
    EXPECT_EQ(form().SpList.ListCount(), 0);
    EXPECT_FALSE(form().RemoveLibButton.Enabled());
}

TEST_F(WindowTest, TheTickBoxTakesAKeyOnlyWhenItsTextStaysANumber) {
    auto* box = window->tickText();
    box->setFocus();
    // The caret goes to the front, so that the place where the key is inserted differs from the
    // place where it is checked.
    box->setCursorPosition(0);
    QTest::keyClick(box, Qt::Key_5);
    // Checked at the text's end, whatever the caret: "0.05" is a number, so the key goes in where the caret is.
    EXPECT_EQ(box->text(), QStringLiteral("50.0"));
    // Checked as "50.0a", which is no number, so the key is dropped.
    QTest::keyClick(box, Qt::Key_A);
    EXPECT_EQ(box->text(), QStringLiteral("50.0"));
    box->end(false);
    // "50.0" has four characters, so the fifth backspace meets an empty box and has to leave it
    // empty. Deleting is not held to the number rule: the box may end up with no number in it.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(box->text(), QStringLiteral(""));
    EXPECT_EQ(form().MinimumPriceTickText.Text(), "");
    // The model's rule alone.
    struct Case {
        const char* text;
        int32_t key;
        bool passes;
    };
    // 8 and 13 are the ASCII codes of backspace and return, which pass although they add no digit.
    // The other keys are judged by the text they would make: "0.05" passes, while "0.0a", "0.0."
    // and "1e" do not.
    const Case cases[] = {{"0.0", '5', true}, {"0.0", 'a', false}, {"0.0", 8, true}, {"", 8, true},
                          {"0.0", 13, true},  {"0.0", '.', false}, {"1", 'e', false}};
    for (const auto& c : cases) {
        form().MinimumPriceTickText.Text(c.text);
        // The handler takes the key by reference and sets it to 0 to refuse it, so it is given a
        // copy and the constant case stays intact.
        int32_t key = c.key;
        form().MinimumPriceTickText_KeyPress(key);
        EXPECT_EQ(key != 0, c.passes) << c.text << " + " << c.key;
    }
}

TEST_F(WindowTest, TheFileDialogAsksForAnExistingBarDataFile) {
    load(data + "/volumes.kvd");
    ASSERT_EQ(services.dialogs.size(), 1u);
    EXPECT_EQ(services.dialogs[0], "Open test data file Korvane bar data files (*.kvd)|*.kvd");
    EXPECT_EQ(window->fileText()->text().toStdString(), data + "/volumes.kvd");
    // A cancel changes nothing.
    services.nextFile.reset();
    QTest::mouseClick(window->findFileButton(), Qt::LeftButton);
    EXPECT_EQ(window->fileText()->text().toStdString(), data + "/volumes.kvd");

    // The filter is made of label and pattern pairs split by bars. This label already has its
    // pattern in brackets, so the pattern is not added a second time.
    EXPECT_EQ(probebench::qtFileFilter("Korvane bar data files (*.kvd)|*.kvd"), "Korvane bar data files (*.kvd)");
    // Four parts make two pairs. Each pattern goes in brackets after its label, and ";;" joins the
    // pairs, as Qt's file dialogs expect.
    EXPECT_EQ(probebench::qtFileFilter("Bars|*.kvd|All|*"), "Bars (*.kvd);;All (*)");
    // These are the Qt services and not the fixture's recording ones, so an actual QFileDialog
    // opens.
    probebench::QtFormServices qt(window.get());
    QString title;
    QStringList filters;
    // Starts at a value other than the expected one, so that the comparison fails if the check
    // does not run.
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    onNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_TRUE(dialog);
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        mode = dialog->fileMode();
    });
    // This call blocks until the timer set above rejects the dialog, and a rejected dialog gives
    // no file.
    EXPECT_FALSE(qt.chooseFile(probebench::FileDialogTitle, probebench::FileDialogFilter));
    EXPECT_EQ(title, QStringLiteral("Open test data file"));
    EXPECT_EQ(filters, QStringList{QStringLiteral("Korvane bar data files (*.kvd)")});
    EXPECT_EQ(mode, QFileDialog::ExistingFile);
}

TEST_F(WindowTest, AFileNamedLikeMarkupIsShownAsItIsNamed) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The name contains a tag; a box that read it as rich text would swallow the tag and show the
    // rest in bold.
    const std::string path = dir.filePath(QStringLiteral("<b>x.kvd")).toStdString();
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the load opens it. The x is in the field of the low price and causes the type
    // mismatch.
    std::ofstream(path) << "2007-04-13 09:30,1450,1451,x,1450.5,10\n";
    services.realBoxes = true;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QString boxTitle;
    onNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_TRUE(box);
        text = box->text();
        format = box->textFormat();
        boxTitle = box->windowTitle();
    });
    load(path);
    // Under Qt::AutoText, the default, Qt decides from the text itself whether it is markup, so
    // the format has to be set for file names to be shown literally.
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(text.toStdString(), "Can't load data file: " + path + "\r\nError 13: Type mismatch");
    EXPECT_EQ(boxTitle, QStringLiteral("Korvane Study Test Harness"));
    // The file box shows the chosen path even though the load failed.
    EXPECT_EQ(window->fileText()->text().toStdString(), path);
}

} // namespace
