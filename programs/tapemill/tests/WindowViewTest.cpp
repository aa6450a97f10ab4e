// The window's Qt view over its form: widgets follow their fields and what the user does reaches the form;
// every caption fits at the default font and at one and a half times it; on a display server, the real
// window grabbed from the screen.
#include "programs/tapemill/MainWindow.h"
#include "programs/tapemill/tests/TapemillFixture.h"

#include "ui/common/tests/support/CaptionCheck.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>

namespace {

// Made once, on the first call, and kept until the process ends. QApplication holds on to argc by
// reference and to the argv array for its whole life, so all of them are static; locals would
// leave it reading dead stack memory.
QApplication& application() {
    static int argc = 1;
    static char name[] = "tapemill_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Joins the form that TapemillTest's start() sets up with a window built over it. Tests call
// start() first, since each window here is constructed from *form.
class WindowView : public tapemilltest::TapemillTest {
protected:
    // Runs before the suite's first test, because Qt allows no widget to be constructed until a
    // QApplication exists.
    static void SetUpTestSuite() { application(); }

    // Looks a widget up by its object name and type. The search is recursive, so widgets on a page
    // that is not showing are found as well. It reads the window member, which must be set
    // beforehand.
    template <class W> W* child(const char* name) const {
        auto* w = window->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // A window as a user sees it after a conversion of the sample: files listed, a format chosen, a log.
    std::unique_ptr<tapemill::MainWindow> filledWindow() {
        // The window comes before the field values, so the values set below have to reach widgets
        // that already exist.
        auto w = std::make_unique<tapemill::MainWindow>(*form);
        form->TickfileList.AddItem("/home/trader/tickfiles/KXM7-20070413-083000.tck");
        form->FormatList.pick(form->FormatList.IndexOfText("Korvane V4"));
        form->OutputPathText.Text("/home/trader/converted");
        form->ReplayContractLabel.Text("Symbol:   KX\r\nType:     Future\r\nExpiry:   200706\r\nExchange: GLOBEX");
        form->ReplayProgressLabel.Text("2007-04-13 10:15:00  Processed 2750 events");
        // The bar starts hidden, as the first test checks, so it is shown here to take part in the
        // layout.
        form->ReplayProgressBar.Visible(true);
        form->ReplayProgressBar.Value(50);
        form->log("Tickfile conversion started");
        form->log("Converting /home/trader/tickfiles/KXM7-20070413-083000.tck");
        w->resize(w->sizeHint());
        return w;
    }

    // As a member of the derived fixture, it is destroyed before the members of TapemillTest.
    std::unique_ptr<tapemill::MainWindow> window;
};

TEST_F(WindowView, TheWidgetsFollowTheirFieldsAndPassTheUsersActionsOn) {
    ASSERT_TRUE(start(""));
    window = std::make_unique<tapemill::MainWindow>(*form);
    window->show();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Korvane Tapemill Version 2.5"));
    EXPECT_FALSE(child<QPushButton>("ConvertButton")->isEnabled());
    EXPECT_EQ(child<QPushButton>("ConvertButton")->toolTip(), QStringLiteral("Start tickfile conversion"));
    EXPECT_FALSE(child<QLineEdit>("AdjustSecondsStartText")->isEnabled());
    // isHidden() tells of the widget's own hidden state. isVisible() would also be false for a
    // widget whose page or window is not showing.
    EXPECT_TRUE(child<QProgressBar>("ReplayProgressBar")->isHidden());
    EXPECT_EQ(child<QLineEdit>("QTPortText")->text(), QStringLiteral("16240"));
    EXPECT_EQ(child<QListWidget>("FormatList")->count(), form->FormatList.ListCount());
    EXPECT_TRUE(child<QRadioButton>("ContractInTickfileOption")->isChecked());

    // Rows in the widget and in the form's list share one index, so the form's lookup gives the
    // row to select.
    child<QListWidget>("FormatList")->setCurrentRow(form->FormatList.IndexOfText("Korvane V4"));
    EXPECT_EQ(form->outputFormatId(), "urn:tradingkit:names.tickfileformats.KorvaneV4");
    auto* path = child<QLineEdit>("OutputPathText");
    path->setFocus();
    // Key events go through the line edit's own input handling and raise textEdited, which
    // setText() would not.
    QTest::keyClicks(path, "/out");
    EXPECT_EQ(form->outputPath(), "/out");
    // A round trip: the click changes the form, and the form then enables the line edit that was
    // disabled at the start.
    child<QCheckBox>("AdjustTimestampsCheck")->click();
    EXPECT_TRUE(child<QLineEdit>("AdjustSecondsStartText")->isEnabled());

    // The log: the newest line at the caret, nothing selected.
    form->log("one");
    form->log("two");
    auto* status = child<QPlainTextEdit>("StatusText");
    EXPECT_EQ(status->toPlainText(), QStringLiteral("14:30:15  one\n14:30:15  two"));
    EXPECT_TRUE(status->isReadOnly());
    // Each line has 13 characters (8 for the time, 2 spaces, 3 letters), so with the line break
    // the caret must stand at 27.
    EXPECT_EQ(status->textCursor().position(), status->toPlainText().size());
    EXPECT_FALSE(status->textCursor().hasSelection());

    // The contract tab.
    QTest::mouseClick(window->tabs(), Qt::LeftButton, {}, window->tabs()->tabRect(1).center());
    // The form counts tabs from 1, Qt's tab bar and page stack from 0: a click on tab 1 gives 2 in
    // the form and page 1.
    EXPECT_EQ(form->Tabs.SelectedIndex(), 2);
    EXPECT_EQ(window->pages()->currentIndex(), 1);
    child<QRadioButton>("ContractFromServiceProviderOption")->click();
    EXPECT_TRUE(form->ContractFromServiceProviderOption.isChecked());
    EXPECT_TRUE(child<QLineEdit>("SymbolText")->isEnabled());
    EXPECT_FALSE(child<QRadioButton>("ContractInTickfileOption")->isChecked());
    auto* symbol = child<QLineEdit>("SymbolText");
    symbol->setFocus();
    QTest::keyClicks(symbol, "KX");
    EXPECT_TRUE(child<QPushButton>("GetContractButton")->isEnabled());
    auto* type = child<QComboBox>("TypeCombo");
    type->setCurrentIndex(0);
    // Qt raises activated only for a choice by the user, not for setCurrentIndex(), so the test
    // raises it itself. The combo box still stands at 0 at that moment; the 3 travels in the
    // signal alone.
    emit type->activated(3); // "Futures Option"
    EXPECT_TRUE(child<QLineEdit>("StrikePriceText")->isEnabled());
    QTest::mouseClick(child<QPushButton>("GetContractButton"), Qt::LeftButton);
    EXPECT_NE(child<QPlainTextEdit>("ContractDetailsText")->toPlainText(), QString());
}

TEST_F(WindowView, EveryCaptionFitsAtBothFontSizes) {
    for (const double scale : {1.0, 1.5}) {
        for (int tab = 1; tab <= 3; ++tab) {
            const auto report = uicommontest::checkCaptions(
                [&]() -> std::unique_ptr<QWidget> {
                    // EXPECT, because the ASSERT macros return without a value and cannot be used
                    // in a lambda that returns a window. The form is started anew for each window
                    // that is built.
                    EXPECT_TRUE(start(""));
                    form->Tabs.select(tab);
                    return filledWindow();
                },
                scale, QStringLiteral("Tapemill-tab%1").arg(tab));
            EXPECT_FALSE(report.screenshot.isEmpty()) << scale;
            for (const auto& problem : report.problems)
                ADD_FAILURE() << "Tapemill tab " << tab << " @" << scale << "x " << problem;
        }
    }
}

// On a display server (xvfb-run), the window as a real one, grabbed from the screen.
TEST_F(WindowView, ARealWindowOnTheScreen) {
    // On another platform plugin, such as offscreen, the test is skipped and does not count as
    // failed.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "no display server";
    ASSERT_TRUE(start(""));
    window = filledWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Exposed means only that the window system has shown the window. The further 200 ms keep
    // events running so that painting can finish before the grab.
    QTest::qWait(200);
    const QPixmap picture = window->screen()->grabWindow(window->winId());
    ASSERT_FALSE(picture.isNull());
    const QString named = qEnvironmentVariable("TK_SCREENSHOT_DIR");
    const QString dir = named.isEmpty() ? QDir::current().filePath(QStringLiteral("screenshots")) : named;
    // mkpath() also succeeds when the directory exists, and save() below would not create a
    // missing one.
    ASSERT_TRUE(QDir().mkpath(dir));
    EXPECT_TRUE(picture.save(QDir(dir).filePath(QStringLiteral("Tapemill-window.png")), "PNG"));
}

} // namespace
