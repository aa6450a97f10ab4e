// The picker's Qt view offscreen: it mirrors the model's lists and buttons in plain text, places its
// controls from twips, and forwards list selections and clicks to the model.
#include "ui/studies/StudyPickerWidget.h"
#include "ui/studies/tests/PickerFixture.h"

#include "ui/common/tests/support/TestApplication.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

using namespace indicataui;
using namespace indicatauitest;

namespace {

// Qt requires a QApplication before the first widget is constructed, so this must run ahead of any
// view.
QApplication& application() {
    return uicommontest::application("indicataui_tests");
}

class StudyPickerViewTest : public PickerTest {
protected:
    // The fixture is built before the test body runs, so the application exists by the time a body
    // constructs its view.
    StudyPickerViewTest() { application(); }
};

// Reads the texts from top to bottom, so comparing the result with the model's entries checks
// their order as well as their content.
std::vector<std::string> rows(const QListWidget& list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list.count(); ++i)
        texts.push_back(list.item(i)->text().toStdString());
    return texts;
}

} // namespace

TEST_F(StudyPickerViewTest, TheViewMirrorsTheModelAndForwardsTheUsersChoices) {
    auto a = addSma(barStudy, "Close", "Price");
    StudyPickerWidget view;
    EXPECT_EQ(view.studyList()->count(), 0);
    EXPECT_FALSE(view.addButton()->isEnabled());
    view.invoke("initialise", manager);
    auto& model = view.picker();
    std::vector<std::string> available;
    for (const auto& e : model.form().StudyList.items())
        available.push_back(e.text);
    EXPECT_EQ(rows(*view.studyList()), available);
    EXPECT_EQ(rows(*view.chartStudiesList()), keysOnChart());
    for (auto* b : {view.addButton(), view.removeButton(), view.configureButton(), view.changeButton()})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    // The designed place and size, right of the studies list, which is as wide as its longest line.
    const QRect list = view.studyList()->geometry();
    // Twips become pixels at 15 to one, so the list's corner lies at (8, 24).
    EXPECT_EQ(list.topLeft(), QPoint(120 / 15, 360 / 15));
    EXPECT_GE(list.width(), 3135 / 15);
    // At the designed list width of 209 pixels the button's left edge is 8 + 216 = 224, which is
    // 3360 / 15. A list 20 pixels wider moves it to 244, so the gap between the two stays the
    // same.
    EXPECT_EQ(view.addButton()->geometry(),
              QRect(list.left() + (3360 - 120) / 15 + list.width() - 3135 / 15, 1080 / 15, 375 / 15, 375 / 15));
    EXPECT_EQ(view.changeButton()->text(), QStringLiteral("Change"));
    EXPECT_TRUE(view.descriptionText()->isReadOnly());
    for (auto* label : view.findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);

    const auto stochastic = static_cast<int32_t>(
        std::find(available.begin(), available.end(), "Stochastic  (" + kLibrary + ")") - available.begin());
    // A failed search yields the list's size as the index, so the test stops here instead of
    // selecting a row that doesn't exist.
    ASSERT_LT(stochastic, static_cast<int32_t>(available.size()));
    view.studyList()->setCurrentRow(stochastic);
    EXPECT_EQ(model.form().StudyList.ListIndex(), stochastic);
    EXPECT_TRUE(model.form().AddButton.Enabled());
    // An index of -1 means no selection: choosing an available study leaves nothing chosen among
    // the chart's studies.
    EXPECT_EQ(model.form().ChartStudiesList.ListIndex(), -1);
    EXPECT_TRUE(view.addButton()->isEnabled());
    EXPECT_TRUE(view.configureButton()->isEnabled());
    EXPECT_EQ(view.descriptionText()->toPlainText().toStdString(),
              indicore::getStudyDefinition("Stochastic", kLibrary)->description());

    const auto keys = keysOnChart();
    view.chartStudiesList()->setCurrentRow(
        static_cast<int32_t>(std::find(keys.begin(), keys.end(), a->instanceFullyQualifiedName()) - keys.begin()));
    EXPECT_TRUE(view.removeButton()->isEnabled());
    EXPECT_FALSE(view.addButton()->isEnabled());
    // The reverse of the earlier check: a choice among the chart's studies clears the one in the
    // studies list, so that add and remove aren't both offered.
    EXPECT_TRUE(view.studyList()->selectedItems().isEmpty());
    view.removeButton()->click();
    EXPECT_FALSE(onChart(a));
    EXPECT_EQ(rows(*view.chartStudiesList()), keysOnChart());
    EXPECT_FALSE(view.removeButton()->isEnabled());

    // A study added by other code appears in the view too.
    auto b = addSma(barStudy, "Close", "Price", "8");
    EXPECT_EQ(rows(*view.chartStudiesList()).back(), b->instanceFullyQualifiedName());
}

namespace {

// Presses the button of that text in the modal dialog once it is shown, after noting the texts its labels show.
void pressInDialog(const QString& text, QStringList* shown = nullptr) {
    // Must be called before the click that opens the dialog, because that click doesn't return
    // until the dialog closes. The zero timer waits for an event loop, which here is the dialog's
    // own. The list behind shown must live until then.
    QTimer::singleShot(0, [text, shown] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        if (shown)
            for (auto* label : dialog->findChildren<QLabel*>())
                if (label->isVisible()) shown->push_back(label->text());
        for (auto* b : dialog->findChildren<QPushButton*>())
            if (b->text() == text) {
                // Return at once, since the click may close the dialog whose children the loop is
                // walking.
                b->click();
                return;
            }
        ADD_FAILURE() << "no button " << text.toStdString();
        // Closes the dialog after a missing button, so the test fails instead of waiting forever
        // in the modal loop.
        dialog->reject();
    });
}

} // namespace

TEST_F(StudyPickerViewTest, EachConfiguringShowsADialogOfItsOwn) {
    StudyPickerWidget view;
    view.invoke("initialise", manager);
    const auto& entries = view.picker().form().StudyList.items();
    // Gives the position of the study's display text among the entries, or the number of entries
    // when there is none.
    auto row = [&entries](const std::string& name) {
        return static_cast<int>(std::find_if(entries.begin(), entries.end(),
                                             [&](const uicommon::ListFieldModel::Item& e) {
                                                 return e.text == name + "  (" + kLibrary + ")";
                                             }) -
                                entries.begin());
    };
    const auto before = manager->StudyConfigurations()->count();
    view.studyList()->setCurrentRow(row(kSma));
    pressInDialog(QStringLiteral("&Add to chart"));
    view.configureButton()->click();
    // Stops the test if nothing was added, since the next line reads the last study on the chart.
    ASSERT_EQ(manager->StudyConfigurations()->count(), before + 1);
    EXPECT_EQ(lastOnChart()->name(), kSma);
    EXPECT_EQ(rows(*view.chartStudiesList()), keysOnChart());
    // The next dialog, likely built where the first one stood, is shown by a view of its own.
    view.studyList()->setCurrentRow(row("Stochastic"));
    QStringList shown;
    pressInDialog(QStringLiteral("Cancel"), &shown);
    view.configureButton()->click();
    // A label of the stochastic's own parameters proves that the second dialog isn't still showing
    // the moving average's view.
    EXPECT_TRUE(shown.contains(QStringLiteral("%K periods"))) << shown.join(QLatin1Char('|')).toStdString();
    // Cancelling adds nothing, so the count still includes just the one study from the first
    // dialog.
    EXPECT_EQ(manager->StudyConfigurations()->count(), before + 1);
}
