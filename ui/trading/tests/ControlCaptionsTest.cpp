// The trading controls' captions, list texts and buttons at the default font and at one and a half times its
// size: every finding of the caption check fails the test. Each window is saved as <name>@<scale>x.png.
#include "DialogFixture.h"

#include "testing/fakes/FakeBarDataProvider.h"
#include "ui/common/tests/support/CaptionCheck.h"
#include "ui/trading/ContractSpecifierBuilderWidget.h"
#include "ui/trading/TimeframeSelectorWidget.h"
#include "ui/trading/TimeframeSpecifierWidget.h"
#include "ui/trading/fTimeframeSpecifierDialog.h"

#include <QComboBox>
#include <QLineEdit>

#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace velmora;

// Builds each trading control and the timeframe dialog through a factory and measures it at two
// font scales. The constructor fills a fake bar provider and adds it to the shared root before a
// test body runs, so a control that is handed root finds the units there. expectFit passes the
// factory to the caption check and then to expectTallEnough, which builds a window of its own, so
// a factory must return a new, fully set up widget whenever it is called.
class ControlCaptions : public dialogtest::DialogTest {
protected:
    // Offers ten units with the lengths 0 to 1000 each, 10010 periods in all. The list is complete
    // before the provider is added to root.
    ControlCaptions() {
        for (auto units :
             {TimePeriodSeconds, TimePeriodMinutes, TimePeriodHours, TimePeriodDays, TimePeriodWeeks, TimePeriodMonths,
              TimePeriodYears, TimePeriodVolume, TimePeriodTickVolume, TimePeriodTickMovement})
            for (int32_t length = 0; length <= 1000; ++length)
                bars->periods.push_back({length, units});
        root->ServiceProviders()->add(bars);
    }

    // Findings are added as non-fatal failures, so one run reports those of both scales. A check
    // that yields no screenshot fails as well, even when it found no problem.
    static void expectFit(const std::function<std::unique_ptr<QWidget>()>& make, const char* name) {
        for (const double scale : {1.0, 1.5}) {
            const auto report = uicommontest::checkCaptions(make, scale, QString::fromLatin1(name));
            EXPECT_FALSE(report.screenshot.isEmpty()) << name << "@" << scale << "x";
            for (const auto& problem : report.problems)
                ADD_FAILURE() << name << "@" << scale << "x " << problem;
            expectTallEnough(make, scale, name);
        }
    }

    // A text field or list lower than the style draws one for its font cuts its text at the top and bottom.
    static void expectTallEnough(const std::function<std::unique_ptr<QWidget>()>& make, double scale,
                                 const char* name) {
        // The application font has to be scaled before make() runs, so that the widget is built
        // with it: 10 points become 15 at scale 1.5. The inner block destroys the window before
        // the old font is put back.
        const QFont before = QApplication::font();
        QFont scaled = before;
        scaled.setPointSizeF(before.pointSizeF() * scale);
        QApplication::setFont(scaled);
        {
            const std::unique_ptr<QWidget> window = make();
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
            std::vector<QWidget*> fields;
            // An editable list holds a QLineEdit of its own. That one is left out, because the
            // list around it is measured as a whole below.
            for (auto* edit : window->findChildren<QLineEdit*>())
                if (qobject_cast<QComboBox*>(edit->parentWidget()) == nullptr) fields.push_back(edit);
            for (auto* combo : window->findChildren<QComboBox*>())
                fields.push_back(combo);
            for (const QWidget* field : fields)
                EXPECT_GE(field->height(), field->sizeHint().height())
                    << name << "@" << scale << "x " << field->objectName().toStdString() << " is too low";
        }
        QApplication::setFont(before);
    }

    std::shared_ptr<testsupport::FakeBarDataProvider> bars = std::make_shared<testsupport::FakeBarDataProvider>("bars");
};

TEST_F(ControlCaptions, ContractSpecBuilderFitsAtBothFontSizes) {
    expectFit(
        [&]() -> std::unique_ptr<QWidget> {
            auto builder = std::make_unique<korvaneui::ContractSpecBuilderWidget>();
            builder->control().korvaneAPI(root);
            // The longest type shown, so that the check measures it in the list's box.
            builder->control().TypeCombo.pick(builder->control().TypeCombo.IndexOfText("Futures Option"));
            builder->control().StrikePriceText.Text("4250.5");
            return builder;
        },
        "ContractSpecBuilder");
}

TEST_F(ControlCaptions, TimeframeSpecifierFitsAtBothFontSizes) {
    expectFit(
        [&]() -> std::unique_ptr<QWidget> {
            auto specifier = std::make_unique<korvaneui::TimeframeSpecifierWidget>();
            specifier->control().korvaneAPI(root);
            return specifier;
        },
        "TimeframeSpecifier");
}

TEST_F(ControlCaptions, TimeframeSelectorFitsAtBothFontSizes) {
    expectFit(
        [&]() -> std::unique_ptr<QWidget> {
            auto selector = std::make_unique<korvaneui::TimeframeSelectorWidget>();
            selector->control().korvaneAPI(root);
            return selector;
        },
        "TimeframeSelector");
}

TEST_F(ControlCaptions, TimeframeDialogFitsAtBothFontSizes) {
    // One form serves the dialogs of both scales. It is declared outside the factory so that it
    // outlives them.
    korvaneui::fTimeframeSpecifier form;
    form.korvaneAPI(root);
    expectFit(
        [&]() -> std::unique_ptr<QWidget> { return std::make_unique<korvaneui::fTimeframeSpecifierDialog>(form); },
        "fTimeframeSpecifier");
}

} // namespace
