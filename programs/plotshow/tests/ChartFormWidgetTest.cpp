/*
 * Tests the real window on a Qt event loop: widgets are found by object name and worked with
 * simulated keys and clicks, and the outcome is read from the chart's model and the collected
 * messages. The fixture supplies the application, the loop and a window with seeded draws. The
 * cases cover the path from the boxes to the form, the layout of chart and panel, and captions at
 * two font sizes.
 */
#include "programs/plotshow/ChartFormWidget.h"

#include "platform/QtLoop.h"
#include "programs/plotshow/tests/Draws.h"
#include "testing/ThreadState.h"
#include "ui/common/tests/support/CaptionCheck.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace plotshow;

namespace {

// Qt allows one QApplication per process, so the tests share this one, made on first use and not
// deleted. argc and argv are static because QApplication keeps referring to them for as long as it
// lives.
QApplication& application() {
    static int argc = 1;
    static char name[] = "plotshow_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class ChartFormWidgetTest : public ::testing::Test {
protected:
    // Declared first, so the application exists before the loop and any widget are made.
    QApplication& app = application();
    platform::QtLoop loop;
    testsupport::ThreadStateGuard threadState;
    std::vector<std::string> messages;

    // The callback captures the fixture, so a window must not outlive the test that made it.
    std::unique_ptr<ChartFormWidget> make() {
        return std::make_unique<ChartFormWidget>([this](const std::string& m) { messages.push_back(m); },
                                                 plotshow::testing::seeded(7));
    }
    // Finds a widget by its object name, which makes those names part of what the tests depend on:
    // renaming one in the window fails here, with the name in the message.
    template <class W> static W* child(QWidget& w, const char* name) {
        auto* c = w.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
};

TEST_F(ChartFormWidgetTest, TheBoxesAndButtonsDriveTheForm) {
    auto w = make();
    w->show();
    EXPECT_EQ(w->windowTitle().toStdString(), "Vistrel Demo Version 2.5");
    EXPECT_EQ(child<QLineEdit>(*w, "InitialNumBarsText")->text().toStdString(), "150");
    EXPECT_EQ(child<QLineEdit>(*w, "SessionStartTimeText")->text().toStdString(), "09:30");
    EXPECT_EQ(child<QLineEdit>(*w, "TickSizeText")->text().toStdString(), "0.25");

    // A refused box: the message, and nothing built.
    auto* bars = child<QLineEdit>(*w, "InitialNumBarsText");
    // Selected so that the typed key replaces the default; otherwise it would be added to the 150
    // already there and the message would quote another text.
    bars->selectAll();
    QTest::keyClicks(bars, "x");
    QTest::mouseClick(child<QPushButton>(*w, "LoadButton"), Qt::LeftButton);
    EXPECT_EQ(messages, std::vector<std::string>{"Initial number of bars must be a whole number of at least 41: \"x\""});
    EXPECT_TRUE(w->chart().model().regions().empty());

    bars->selectAll();
    QTest::keyClicks(bars, "60");
    QTest::mouseClick(child<QPushButton>(*w, "LoadButton"), Qt::LeftButton);
    EXPECT_EQ(w->chart().model().regions().size(), 3u);
    // Exactly 60, with no live bar added: the first live tick comes 5 s after Load.
    EXPECT_EQ(w->chart().model().periods()->count(), 60);
    EXPECT_FALSE(child<QPushButton>(*w, "LoadButton")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(*w, "ClearButton")->isEnabled());
    QTest::mouseClick(child<QPushButton>(*w, "ClearButton"), Qt::LeftButton);
    EXPECT_TRUE(w->chart().model().regions().empty());
    EXPECT_TRUE(child<QPushButton>(*w, "LoadButton")->isEnabled());
}

// QRect::bottom() is top + height - 1, the last row inside the rectangle. Hence the panel ends at
// height() - 1, and the chart's bottom + 1 is the panel's top when the two touch without a gap.
TEST_F(ChartFormWidgetTest, ThePanelSitsBelowTheChartAndKeepsItsHeight) {
    auto w = make();
    w->show();
    w->resize(900, 700);
    // Lets pending layout and resize events run before the geometry is read.
    QApplication::processEvents();
    EXPECT_EQ(w->panel().geometry().bottom(), w->height() - 1);
    EXPECT_EQ(w->chart().geometry().bottom() + 1, w->panel().geometry().top());
    const int chartHeight = w->chart().height();
    w->resize(900, 40); // too short for the panel: the chart keeps its height
    QApplication::processEvents();
    EXPECT_EQ(w->chart().height(), chartHeight);
}

TEST_F(ChartFormWidgetTest, TheWindowFitsItsCaptionsAtBothFontSizes) {
    for (const double scale : {1.0, 1.5}) {
        const auto report = uicommontest::checkCaptions(
            [&]() -> std::unique_ptr<QWidget> {
                auto w = make();
                // Loaded first, so the captions are checked with a chart on show and the buttons
                // in their loaded state.
                w->form().LoadButton_Click();
                return w;
            },
            scale, QStringLiteral("Plotshow"));
        EXPECT_FALSE(report.screenshot.isEmpty()) << scale;
        // Each problem is added as a failure that does not end the test, so one run lists them all
        // for both scales.
        for (const auto& problem : report.problems)
            ADD_FAILURE() << "Plotshow@" << scale << "x " << problem;
    }
}

} // namespace
