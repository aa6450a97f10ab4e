// The tick-file dialogs' captions at the default font and at one and a half times its size, with
// screenshots: each finding fails the test.
#include "DialogFixture.h"

#include "platform/LibraryKeyInternal.h"
#include "ui/common/tests/support/CaptionCheck.h"
#include "ui/trading/fTickfileSelector.h"
#include "ui/trading/fTickfileSelectorDialog.h"
#include "ui/trading/fTickfileSpecifier.h"
#include "ui/trading/fTickfileSpecifierDialog.h"

namespace dialogtest {
namespace {

using namespace std::string_literals;

class CaptionSurvey : public DialogTest {};

TEST_F(CaptionSurvey, TickfileSpecifierFitsAtBothFontSizes) {
    korvaneui::fTickfileSpecifier form;
    form.korvaneAPI(platform::libraryKey, root);
    form.SupportedTickfileFormats({streamFormat("Live"), streamFormat("Store")});
    form.ErrorLabel.Text("More than one contract meets this specification");
    for (const double scale : {1.0, 1.5}) {
        const auto report = uicommontest::checkCaptions(
            [&]() -> std::unique_ptr<QWidget> { return std::make_unique<korvaneui::fTickfileSpecifierDialog>(form); },
            scale, QStringLiteral("fTickfileSpecifier"));
        for (const auto& problem : report.problems)
            ADD_FAILURE() << "@" << scale << "x " << problem;
        EXPECT_FALSE(report.screenshot.isEmpty());
    }
}

TEST_F(CaptionSurvey, TickfileSelectorFitsAtBothFontSizes) {
    korvaneui::fTickfileSelector form;
    auto files = std::make_shared<ScriptedFileOpen>();
    form.korvaneAPI(platform::libraryKey, root);
    form.fileOpenDialog(platform::libraryKey, files);
    form.SupportedTickfileFormats({fileFormat("Alpha", "atk"), streamFormat("Live")});
    files->answers = {"/data/ticks\0ESH6-20260302.atk\0ESH6-20260303.atk"s};
    form.AddTickfileClick();
    for (const double scale : {1.0, 1.5}) {
        const auto report = uicommontest::checkCaptions(
            [&]() -> std::unique_ptr<QWidget> { return std::make_unique<korvaneui::fTickfileSelectorDialog>(form); },
            scale, QStringLiteral("fTickfileSelector"));
        for (const auto& problem : report.problems)
            ADD_FAILURE() << "@" << scale << "x " << problem;
        EXPECT_FALSE(report.screenshot.isEmpty());
    }
}

} // namespace
} // namespace dialogtest
