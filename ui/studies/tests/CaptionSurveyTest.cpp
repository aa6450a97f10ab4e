// The study windows' captions at the default font and at one and a half times its size, with screenshots:
// each finding fails the test. The configurer is laid out for two studies of the common library, one
// with more value rows than its frame holds.
#include "studies/common/StudyLib.h"
#include "ui/studies/StudyConfigurerWidget.h"
#include "ui/studies/StudyPickerWidget.h"
#include "ui/studies/fSimpleColorPickerDialog.h"
#include "ui/studies/fStudyConfigurerDialog.h"
#include "ui/studies/tests/PickerFixture.h"
#include "vistrel/ChartModel.h"

// Qt after the library headers, whose members may be named like its keywords.
#include "ui/common/tests/support/CaptionCheck.h"
#include "ui/common/tests/support/TestApplication.h"

#include <gtest/gtest.h>

namespace {

// A window follows the application's font: a larger one makes it larger, never a face of its own.
template <typename W> W follows(W window) {
    // An expectation and not an assertion, because gtest's fatal assertions cannot be used in a
    // function that returns a value. The window is handed on, so the check can wrap a builder's
    // return.
    EXPECT_EQ(window->font(), QApplication::font()) << window->metaObject()->className();
    return window;
}

TEST(StudyConfigurerCaptions, FitAtBothFontSizes) {
    // Qt needs its application object before the first widget is made.
    uicommontest::application("indicataui_tests");
    auto library = std::make_shared<indicata::StudyLib>();
    std::vector<std::string> regions{"Price", "Volume"};
    for (const char* study : {"Constant time bars", "MACD"})
        for (const double scale : {1.0, 1.5}) {
            // Services and configurer are made anew for each study and scale, outside the builder,
            // so they are still there while the returned window is surveyed.
            auto services = std::make_shared<indicataui::QtConfigurerServices>();
            indicataui::StudyConfigurer configurer(services);
            // The name passed last has its blanks replaced, as in
            // "StudyConfigurer-Constant-time-bars", and is the same for both scales.
            const auto report = uicommontest::checkCaptions(
                [&]() -> std::unique_ptr<QWidget> {
                    auto window = std::make_unique<indicataui::StudyConfigurerWidget>(configurer);
                    // Moving the unique_ptr out of the builder does not move the window itself, so
                    // this pointer stays right after the return.
                    services->owner(window.get());
                    configurer.initialise(std::make_shared<vistrel::ChartModel>(), library->getStudyDefinition(study),
                                          "", regions, std::make_shared<plotkit::StudyConfigurations>(), nullptr,
                                          library->getStudyDefaultParameters(study));
                    return follows(std::move(window));
                },
                scale, QString::fromLatin1("StudyConfigurer-%1").arg(QString::fromLatin1(study).replace(' ', '-')));
            // Recorded without ending the test, so a single run lists the problems of all four
            // combinations of study and scale.
            for (const auto& problem : report.problems)
                ADD_FAILURE() << study << " @" << scale << "x " << problem;
        }
}

} // namespace

namespace {

using indicatauitest::PickerTest;

TEST(StudyDialogCaptions, TheColourPickerAndTheConfigureDialogFitAtBothFontSizes) {
    uicommontest::application("indicataui_tests");
    // The dialogs' shared state is reset here and again at the end, so that neither earlier tests
    // affect this one nor this one later tests.
    indicataui::resetStudyDialogState();
    auto library = std::make_shared<indicata::StudyLib>();
    std::vector<std::string> regions{"Price", "Volume"};
    for (const double scale : {1.0, 1.5}) {
        indicataui::fSimpleColorPicker picker;
        // Both values are set before the view is built, since it reads them from the picker when
        // it is shown.
        picker.initialColor(0x000080FFu);
        picker.noColorEnabled(true);
        for (const auto& problem :
             uicommontest::checkCaptions([&] { return follows(indicataui::makeColorPickerView(picker, nullptr)); },
                                         scale, QStringLiteral("fSimpleColorPicker"))
                 .problems)
            ADD_FAILURE() << "colour picker @" << scale << "x " << problem;

        auto services = std::make_shared<indicataui::QtConfigurerServices>();
        // Declared outside the builder because the view keeps a reference to it for as long as it
        // lives.
        indicataui::fStudyConfigurer dialog(services);
        dialog.initialise(std::make_shared<vistrel::ChartModel>(), library->getStudyDefinition("MACD"), "", regions,
                          std::make_shared<plotkit::StudyConfigurations>(), nullptr,
                          library->getStudyDefaultParameters("MACD"));
        for (const auto& problem :
             uicommontest::checkCaptions([&] { return follows(indicataui::makeConfigurerDialogView(dialog, nullptr)); },
                                         scale, QStringLiteral("ConfigureAStudy"))
                 .problems)
            ADD_FAILURE() << "configure dialog @" << scale << "x " << problem;
    }
    indicataui::resetStudyDialogState();
}

// TEST_F takes the suite's name from the fixture class, so this empty class gives the caption test
// a suite name of its own while it keeps the setup of PickerTest.
class StudyPickerCaptions : public PickerTest {};

TEST_F(StudyPickerCaptions, FitAtBothFontSizes) {
    uicommontest::application("indicataui_tests");
    // Puts a second study on the chart beside the fixture's bars, so the list of chart studies has
    // more than one line to fit.
    addSma(barStudy, "Close", "Price");
    for (const double scale : {1.0, 1.5}) {
        const auto report = uicommontest::checkCaptions(
            [&]() -> std::unique_ptr<QWidget> {
                // The widget brings its own StudyPicker with its own Qt services; from the fixture
                // it uses only the manager and the studies on it, not the scripted picker.
                auto view = std::make_unique<indicataui::StudyPickerWidget>();
                view->invoke("initialise", manager);
                return follows(std::move(view));
            },
            scale, QStringLiteral("StudyPicker"));
        for (const auto& problem : report.problems)
            ADD_FAILURE() << "@" << scale << "x " << problem;
    }
}

} // namespace
