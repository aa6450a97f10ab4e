// The configurer's Qt view offscreen: it mirrors the model's rows, forwards clicks and keys to it, shows
// library texts as plain text, and draws; the pictures go to TK_SCREENSHOT_DIR or "screenshots/".
#include "ui/studies/StudyConfigurerWidget.h"
#include "ui/studies/fSimpleColorPickerDialog.h"
#include "ui/studies/fStudyConfigurerDialog.h"
#include "ui/studies/tests/ConfigurerFixture.h"

#include "ui/common/tests/support/TestApplication.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace indicataui;
using namespace indicatauitest;

namespace {

QApplication& application() {
    return uicommontest::application("indicataui_tests");
}

// The setup base is constructed before the fixture's own constructor body, so the shared
// configurer and services exist by the time the application is asked for, and both exist before a
// test body makes its first widget.
class StudyConfigurerViewTest : public ::testing::Test, public ConfigurerSetup {
protected:
    // Qt aborts when a QWidget is constructed without a QApplication, so the application is
    // obtained here rather than in each test.
    StudyConfigurerViewTest() { application(); }

    // The assertions here return from this helper only. A failed save marks the test as failed,
    // but the calling test goes on with its next line.
    void save(QWidget& window, const char* fileName) {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Delivers the pending layout and paint events, so that the grab shows the settled window.
        QCoreApplication::processEvents();
        const QPixmap picture = window.grab();
        ASSERT_FALSE(picture.isNull());
        // An unset variable and an empty one both give an empty string, and both fall back to
        // "screenshots" below the working directory.
        const QString named = qEnvironmentVariable("TK_SCREENSHOT_DIR");
        const QString dir = named.isEmpty() ? QDir::current().filePath(QStringLiteral("screenshots")) : named;
        // mkpath also succeeds when the directory is already there, so repeated runs overwrite the
        // earlier pictures.
        ASSERT_TRUE(QDir().mkpath(dir));
        ASSERT_TRUE(picture.save(QDir(dir).filePath(QString::fromLatin1(fileName)), "PNG"));
    }
};

TEST_F(StudyConfigurerViewTest, TheViewFollowsTheRowsAndShowsNamesAsPlainText) {
    auto def = definition("<b>Bold</b>", {"Price"}, {{"<i>V</i>"}, {"L", indicore::ValueModeLine}});
    addParameter(*def, "Periods", indicore::ParameterTypeInteger);
    // The view is made before the model has a study, so the row widgets looked up below must come
    // from the view following initialise, not from its constructor.
    StudyConfigurerWidget view(configurer);
    initialise(def);
    const auto& f = configurer.form();
    auto* name = qobject_cast<QLabel*>(view.view(f.ValueNameLabel[0]));
    ASSERT_NE(name, nullptr);
    // With Qt's default automatic format the label would treat the name as markup and show an
    // italic V.
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_EQ(name->text(), QStringLiteral("<i>V</i>"));
    // A tooltip has no plain text setting, and Qt guesses its format from the content. The name
    // must therefore arrive escaped, or its tags would be interpreted.
    EXPECT_TRUE(name->toolTip().contains(QStringLiteral("&lt;i&gt;V&lt;/i&gt; value")))
        << name->toolTip().toStdString();
    ASSERT_NE(view.view(f.ValueNameLabel[1]), nullptr);
    // The expected geometry is 600 / 15 = 40 pixels, measured from the top of the label's parent.
    // The same division gives the width of the periods box below.
    EXPECT_EQ(view.view(f.ValueNameLabel[1])->geometry().top(), 600 / 15);
    auto* periods = qobject_cast<QLineEdit*>(view.view(f.ParameterValueText[0]));
    ASSERT_NE(periods, nullptr);
    EXPECT_EQ(periods->width(), 600 / 15);
    auto* mode = qobject_cast<QComboBox*>(view.view(f.DisplayModeCombo[1]));
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->currentText(), QStringLiteral("Plain"));
    save(view, "study-configurer-offscreen.png");
}

TEST_F(StudyConfigurerViewTest, ValueRowsBelowTheFrameScrollIntoView) {
    std::vector<ValueSpec> values;
    for (int i = 1; i <= 12; ++i)
        values.push_back({"Value " + std::to_string(i), indicore::ValueModeLine});
    StudyConfigurerWidget view(configurer);
    initialise(definition("Many", {"Price"}, values));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const auto& f = configurer.form();
    QWidget* last = view.view(f.ValueNameLabel[11]);
    ASSERT_NE(last, nullptr);
    QScrollArea* scroll = nullptr;
    // Climbs from the label through its parents until the cast succeeds, and ends with a null
    // scroll if the top is reached without finding a scroll area.
    for (QWidget* w = last; w != nullptr && scroll == nullptr; w = w->parentWidget())
        scroll = qobject_cast<QScrollArea*>(w);
    ASSERT_NE(scroll, nullptr) << "the value rows scroll";
    // Maps the widget into viewport coordinates and asks for its whole rectangle, so a row that is
    // cut off at the edge counts as not shown.
    const auto shown = [&](QWidget* w) {
        const QRect r(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
        return scroll->viewport()->rect().contains(r);
    };
    EXPECT_TRUE(shown(view.view(f.ValueNameLabel[0])));
    EXPECT_FALSE(shown(last)) << "twelve rows are more than the frame holds";
    // Scrolls to the button of the twelfth row, then requires the name label of that row to be
    // visible too, so the row can be read as a whole.
    scroll->ensureWidgetVisible(view.view(f.AdvancedButton[11]));
    EXPECT_TRUE(shown(last));
    EXPECT_TRUE(shown(view.view(f.AdvancedButton[11])));
}

TEST_F(StudyConfigurerViewTest, ClicksAndKeysReachTheModel) {
    StudyConfigurerWidget view(configurer);
    initialise(definition("S", {"Price"}, {{"V"}}));
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    const auto& f = configurer.form();
    // The answer is queued before the click because mouseClick delivers its events directly: the
    // colour request has been made and answered by the time it returns.
    services->colors.push_back(0x00112233u);
    QTest::mouseClick(view.view(f.UpColorLabel[0]), Qt::LeftButton);
    ASSERT_EQ(services->colorCalls.size(), 1u);
    EXPECT_TRUE(services->colorCalls[0].allowNoColor);
    EXPECT_EQ(f.UpColorLabel[0].backColor, 0x00112233u);
    auto* thickness = qobject_cast<QLineEdit*>(view.view(f.ThicknessText[0]));
    ASSERT_NE(thickness, nullptr);
    thickness->setFocus();
    thickness->setCursorPosition(1);
    // Only the digit gets through. With the caret after the leading 1, the keys a, minus and point
    // are dropped and 7 makes "17". The backspace that follows is refused as well, so the text
    // stays "17".
    QTest::keyClicks(thickness, QStringLiteral("a-.7"));
    QTest::keyClick(thickness, Qt::Key_Backspace);
    EXPECT_EQ(f.ThicknessText[0].text, "17");
    auto* include = qobject_cast<QCheckBox*>(view.view(f.IncludeCheck[0]));
    // Clicks near the left edge, where the check indicator is. The default position is the middle
    // of the widget, which can lie outside the area a wide check box reacts to.
    QTest::mouseClick(include, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(f.IncludeCheck[0].checked, Checked);
    auto* mode = qobject_cast<QComboBox*>(view.view(f.DisplayModeCombo[0]));
    // Leaving a list without a choice is refused: the focus comes back.
    mode->setCurrentIndex(-1);
    // A change of index made in code does not emit the combo's activated signal, so the model's
    // own selection is set to none by hand to match the widget.
    configurer.form().DisplayModeCombo[0].selected = -1;
    mode->setFocus();
    // Events are processed after each change of focus, so that anything the focus change posts has
    // run before the next step.
    QApplication::processEvents();
    thickness->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), mode);
    // The signal is emitted directly because Qt raises it for a user's choice only. The model then
    // refills the style list, and the view's combo must have the same three entries.
    mode->activated(3); // "Histogram", as a user's choice
    EXPECT_EQ(f.StyleCombo[0].entries.front().text, "Medium");
    EXPECT_EQ(qobject_cast<QComboBox*>(view.view(f.StyleCombo[0]))->count(), 3);
}

// The user is typing in the periods box when the model changes another field: the box is the same widget
// afterwards, with its focus, its caret and what was typed, and the other field's widget shows the change.
TEST_F(StudyConfigurerViewTest, TypingSurvivesAChangeTheModelMakesElsewhere) {
    auto secondBase = definition("Halves", {}, {{"Mid", indicore::ValueModeNone, indicore::ValueTypeReal, true}});
    addConfigured("halves-1", secondBase);
    // Both variants have the same parameter and the same first value row. Only the row "W"
    // differs, so nothing in the definition calls for a new periods box.
    const auto study = [](bool withSecondValue) {
        std::vector<ValueSpec> values{{"V", indicore::ValueModeLine}};
        if (withSecondValue) values.push_back({"W", indicore::ValueModeLine});
        auto def = definition("S", {"Price"}, values);
        addParameter(*def, "Periods", indicore::ParameterTypeInteger);
        return def;
    };
    // Supplies the stored value of the periods parameter. The case that initialises again passes
    // "124", which is what has been typed by then, so the model's text and the box's text agree
    // after the change.
    const auto periods = [](const char* value) {
        auto params = knobbox::createParameters();
        params->setParameterValue("Periods", value);
        return params;
    };
    // One change to try: the text that identifies it in a failure, the action on the model, and
    // the check that the affected widget has followed.
    struct Case {
        const char* change;
        std::function<void()> make;
        std::function<void(StudyConfigurerWidget&)> shown;
    };
    // This is a reference to the configurer's form, so the lambdas below read the rows as they are
    // when they run, including after another initialise.
    const auto& f = configurer.form();
    const std::vector<Case> cases{
        {"a value row's colour",
         [&] {
             services->fontAnswer = std::make_unique<FontChoice>();
             services->fontAnswer->color = 0x00123456u;
             configurer.fontButtonClick(0);
         },
         [&](StudyConfigurerWidget& view) {
             // The red part is in the lowest byte of the model's colour: 0x00123456 gives red
             // 0x56, green 0x34 and blue 0x12.
             EXPECT_EQ(view.view(f.ColorLabel[0])->palette().color(QPalette::Window), QColor(0x56, 0x34, 0x12));
         }},
        {"a base study chosen",
         [&] {
             // The choice is made on the model, not in the view's combo, so the focus has no
             // reason to leave the periods box.
             configurer.form().BaseStudiesCombo.select(1);
             configurer.baseStudiesClick();
         },
         [&](StudyConfigurerWidget& view) {
             auto* input = qobject_cast<QComboBox*>(view.view(f.InputValueCombo[0]));
             ASSERT_NE(input, nullptr);
             EXPECT_EQ(input->currentText(), QStringLiteral("Mid"));
         }},
        {"a value row added below", [&] { initialise(study(true), nullptr, periods("124")); },
         [&](StudyConfigurerWidget& view) {
             ASSERT_NE(view.view(f.ValueNameLabel[1]), nullptr);
             EXPECT_TRUE(view.view(f.ValueNameLabel[1])->isVisibleTo(&view));
             EXPECT_EQ(qobject_cast<QLabel*>(view.view(f.ValueNameLabel[1]))->text(), QStringLiteral("W"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // Each case starts again from one value row, periods "14" and a new view, so no case
        // depends on what the one before it left behind.
        initialise(study(false), nullptr, periods("14"));
        StudyConfigurerWidget view(configurer);
        view.show();
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        // A QPointer becomes null when its widget is destroyed, so a box that was replaced is
        // noticed even if the new one has the same address.
        const QPointer<QLineEdit> edit = qobject_cast<QLineEdit*>(view.view(f.ParameterValueText[0]));
        ASSERT_FALSE(edit.isNull());
        ASSERT_EQ(edit->text(), QStringLiteral("14"));
        edit->setFocus();
        // With the caret between the digits of "14", typing 2 gives "124" and moves the caret to
        // 2. A box refilled by the view would normally lose that position, which is why it is
        // checked after the change.
        edit->setCursorPosition(1);
        QTest::keyClick(edit.data(), Qt::Key_2);
        ASSERT_EQ(f.ParameterValueText[0].text, "124");

        c.make();
        QApplication::processEvents();

        ASSERT_FALSE(edit.isNull()) << "the box was made again";
        EXPECT_EQ(view.view(f.ParameterValueText[0]), edit.data());
        EXPECT_EQ(QApplication::focusWidget(), edit.data());
        EXPECT_EQ(edit->text(), QStringLiteral("124"));
        EXPECT_EQ(edit->cursorPosition(), 2);
        c.shown(view);
    }
}

// A layout with fewer rows drops the widgets of the rows gone and keeps the others, bound to their elements
// where these now are: a click on a kept cell reaches the model, and a later row added gets a widget anew.
TEST_F(StudyConfigurerViewTest, RowsGoneTakeTheirWidgetsAndTheRestStayBound) {
    // Names the rows from zero, so values(3) gives V0, V1 and V2, and a smaller count keeps the
    // leading names.
    const auto values = [](int count) {
        std::vector<ValueSpec> out;
        for (int i = 0; i < count; ++i)
            out.push_back({"V" + std::to_string(i), indicore::ValueModeLine});
        return out;
    };
    initialise(definition("S", {"Price"}, values(3)));
    StudyConfigurerWidget view(configurer);
    const auto& f = configurer.form();
    const QPointer<QWidget> kept = view.view(f.ColorLabel[0]);
    const QPointer<QWidget> gone = view.view(f.ColorLabel[2]);
    ASSERT_FALSE(gone.isNull());

    // Goes from three rows to one. The test processes no events before checking, so the dropped
    // widget has to be destroyed within this call and not left for the event loop.
    initialise(definition("S", {"Price"}, values(1)));
    EXPECT_TRUE(gone.isNull());
    ASSERT_FALSE(kept.isNull()) << "the first row was made again";
    EXPECT_EQ(view.view(f.ColorLabel[0]), kept.data());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    services->colors.push_back(0x00445566u);
    QTest::mouseClick(kept.data(), Qt::LeftButton);
    EXPECT_EQ(f.ColorLabel[0].backColor, 0x00445566u);
    // Read back from the kept widget: 0x00445566 has red 0x66, green 0x55 and blue 0x44.
    EXPECT_EQ(kept->palette().color(QPalette::Window), QColor(0x66, 0x55, 0x44));

    initialise(definition("S", {"Price"}, values(2)));
    auto* again = qobject_cast<QLabel*>(view.view(f.ValueNameLabel[1]));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->text(), QStringLiteral("V1"));
    // The view is already on screen here. Qt keeps a child added to a visible parent hidden until
    // it is shown explicitly, so this covers that step for the new row.
    EXPECT_TRUE(again->isVisible());
}

} // namespace

namespace {

TEST_F(StudyConfigurerViewTest, TheDialogsDrawAndTheirButtonsReachTheModels) {
    // This fixture does not reset the dialogs' shared state for its tests, so the test does it
    // before making a dialog.
    resetStudyDialogState();
    fSimpleColorPicker picker;
    picker.initialColor(0x000080FFu);
    picker.noColorEnabled(true);
    auto pickerView = makeColorPickerView(picker, nullptr);
    save(*pickerView, "simple-color-picker.png");
    picker.Activate();
    // Only establishes that a push button sits directly in the view. The one to click is picked by
    // its text in the loop below.
    auto* noColor = pickerView->findChild<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(noColor, nullptr);
    for (auto* button : pickerView->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("No color")) button->click();
    EXPECT_EQ(picker.selectedColor(), NoColorMarker);
    pickerView->hide();

    fStudyConfigurer dialog(services);
    std::vector<std::string> events;
    auto added = dialog.AddStudyConfiguration.connect([&](const auto& c) { events.push_back("Add " + c->name()); });
    dialog.initialise(chart, definition("Study <b>X</b>", {"Price"}, {{"V"}, {"W", indicore::ValueModeLine}}), "",
                      regions, configured, nullptr, knobbox::createParameters());
    auto dialogView = makeConfigurerDialogView(dialog, nullptr);
    save(*dialogView, "configure-a-study.png");
    EXPECT_EQ(dialogView->windowTitle(), QStringLiteral("Study <b>X</b>"));
    dialog.Activate();
    // A button's text includes the ampersand that marks its shortcut letter, so the comparison has
    // to include it.
    for (auto* button : dialogView->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("&Add to chart")) button->click();
    // Comparing the whole list also shows that the click raised the event once, with the study's
    // name unescaped.
    EXPECT_EQ(events, (std::vector<std::string>{"Add Study <b>X</b>"}));
}

} // namespace
