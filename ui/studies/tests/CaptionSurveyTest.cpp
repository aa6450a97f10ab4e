// The study windows' captions at the default font and at one and a half times its size, with screenshots:
// each finding fails the test. The configurer is laid out for two studies of the common library, one
// with more value rows than its frame holds.
#include "studies/common/StudyLib.h"
#include "ui/studies/StudyConfigurerWidget.h"
#include "vistrel/ChartModel.h"

// Qt after the library headers, whose members may be named like its keywords.
#include "ui/common/tests/support/CaptionCheck.h"
#include "ui/common/tests/support/TestApplication.h"

#include <gtest/gtest.h>

namespace {

TEST(StudyConfigurerCaptions, FitAtBothFontSizes) {
    uicommontest::application("indicataui_tests");
    auto library = std::make_shared<indicata::StudyLib>();
    std::vector<std::string> regions{"Price", "Volume"};
    for (const char* study : {"Constant time bars", "MACD"})
        for (const double scale : {1.0, 1.5}) {
            auto services = std::make_shared<indicataui::QtConfigurerServices>();
            indicataui::StudyConfigurer configurer(services);
            const auto report = uicommontest::checkCaptions(
                [&]() -> std::unique_ptr<QWidget> {
                    auto window = std::make_unique<indicataui::StudyConfigurerWidget>(configurer);
                    services->owner(window.get());
                    configurer.initialise(std::make_shared<vistrel::ChartModel>(), library->getStudyDefinition(study),
                                          "", regions, std::make_shared<plotkit::StudyConfigurations>(), nullptr,
                                          library->getStudyDefaultParameters(study));
                    return window;
                },
                scale, QString::fromLatin1("StudyConfigurer-%1").arg(QString::fromLatin1(study).replace(' ', '-')));
            for (const auto& problem : report.problems)
                ADD_FAILURE() << study << " @" << scale << "x " << problem;
        }
}

} // namespace
