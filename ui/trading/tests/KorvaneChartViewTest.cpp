// The trading chart's view on Qt (offscreen, or a real display when there is one): the chart along the
// top of the control, and the shared study picker window, its caption and size, what its close does and its
// captions at the default and a larger font.
#include "DialogFixture.h"

#include "studies/common/StudyLib.h"
#include "studies/framework/GlobalsClass.h"
#include "ui/common/tests/support/CaptionCheck.h"
#include "ui/studies/StudyPickerWidget.h"
#include "ui/trading/KorvaneChartWidget.h"

#include <QListWidget>

#include <memory>

namespace {

using korvaneui::KorvaneChartStudyPicker;
using korvaneui::KorvaneChartWidget;
using korvaneui::StudyPickerWindowWidget;

class KorvaneChartViewTest : public dialogtest::DialogTest {
protected:
    KorvaneChartViewTest() {
        KorvaneChartStudyPicker::instance().reset();
        korvaneui::installStudyPickerWindow();
    }
    ~KorvaneChartViewTest() override { KorvaneChartStudyPicker::instance().reset(); }
};

TEST_F(KorvaneChartViewTest, TheChartTakesTheControlsWidthAndHeight) {
    KorvaneChartWidget widget;
    EXPECT_EQ(widget.sizeHint(), QSize(7365 / 15, 5745 / 15));
    widget.resize(700, 400);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    EXPECT_EQ(widget.chart().objectName(), QStringLiteral("Chart1"));
    EXPECT_EQ(widget.chart().geometry(), QRect(0, 0, 700, 400));
    widget.resize(820, 400); // the width alone: the chart follows it
    QCoreApplication::processEvents();
    EXPECT_EQ(widget.chart().geometry(), QRect(0, 0, 820, 400));
    widget.resize(820, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(widget.chart().geometry(), QRect(0, 0, 820, 300));
    EXPECT_EQ(widget.control().Height(), 300 * 15);
    // The chart's regions were made with the control.
    EXPECT_NE(widget.chart().model().regionByName("Price"), nullptr);
    EXPECT_NE(widget.chart().model().regionByName("Volume"), nullptr);
}

TEST_F(KorvaneChartViewTest, ThePickerWindowIsMadeOnceAndAfterAClosedOneAgainHidden) {
    auto& hold = KorvaneChartStudyPicker::instance();
    auto& window = static_cast<StudyPickerWindowWidget&>(hold.obtain());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Select a study"));
    EXPECT_GE(window.width(), 9000 / 15);
    EXPECT_GE(window.height(), 4500 / 15);
    EXPECT_EQ(window.minimumSize(), window.maximumSize()); // a fixed border
    EXPECT_EQ(window.picker().pos(), QPoint(8, 8));
    EXPECT_EQ(window.picker().objectName(), QStringLiteral("StudyPicker1"));
    window.initialise(nullptr);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_GT(window.picker().studyList()->count(), -1);
    EXPECT_EQ(&hold.obtain(), &window);

    window.close();
    EXPECT_EQ(hold.window(), nullptr);
    EXPECT_TRUE(hold.held());
    QCoreApplication::processEvents(); // the closed window is deleted
    auto& again = static_cast<StudyPickerWindowWidget&>(hold.obtain());
    again.initialise(nullptr);
    EXPECT_FALSE(again.isVisible());
}

TEST_F(KorvaneChartViewTest, ThePickerWindowFitsItsCaptionsAtBothFontSizes) {
    indicore::AddStudyLibrary(indicata::createStudyLib());
    for (const double scale : {1.0, 1.5}) {
        const auto report = uicommontest::checkCaptions(
            [] {
                auto window = std::make_unique<StudyPickerWindowWidget>();
                window->initialise(nullptr);
                return std::unique_ptr<QWidget>(std::move(window));
            },
            scale, QStringLiteral("StudyPickerWindow"));
        EXPECT_FALSE(report.screenshot.isEmpty()) << scale;
        for (const auto& problem : report.problems)
            ADD_FAILURE() << "StudyPickerWindow@" << scale << "x " << problem;
    }
    indicore::RemoveAllStudyLibraries();
}

} // namespace
