// The tick-file dialogs' captions at the default font and at one and a half times its size, with
// screenshots. Disabled until the dialogs measure their captions: run with
// --gtest_also_run_disabled_tests, each finding fails the test.
#include "DialogFixture.h"

#include "platform/LibraryKeyInternal.h"
#include "ui/common/tests/support/CaptionCheck.h"
#include "ui/trading/fTickfileSelector.h"
#include "ui/trading/fTickfileSpecifier.h"

namespace dialogtest {
namespace {

class CaptionSurvey : public DialogTest {};

TEST_F(CaptionSurvey, DISABLED_TickfileSpecifierFitsAtBothFontSizes) {
    for (const double scale : {1.0, 1.5}) {
        const auto report = uicommontest::checkCaptions(
            [&]() -> std::unique_ptr<QWidget> {
                auto dialog = std::make_unique<korvaneui::fTickfileSpecifier>();
                dialog->korvaneAPI(platform::libraryKey, root);
                dialog->SupportedTickfileFormats({streamFormat("Live"), streamFormat("Store")});
                return dialog;
            },
            scale, QStringLiteral("fTickfileSpecifier"));
        for (const auto& problem : report.problems)
            ADD_FAILURE() << "@" << scale << "x " << problem;
    }
}

TEST_F(CaptionSurvey, DISABLED_TickfileSelectorFitsAtBothFontSizes) {
    for (const double scale : {1.0, 1.5}) {
        const auto report = uicommontest::checkCaptions(
            [&]() -> std::unique_ptr<QWidget> {
                auto dialog = std::make_unique<korvaneui::fTickfileSelector>();
                dialog->korvaneAPI(platform::libraryKey, root);
                dialog->SupportedTickfileFormats({fileFormat("Alpha", "atk"), streamFormat("Live")});
                return dialog;
            },
            scale, QStringLiteral("fTickfileSelector"));
        for (const auto& problem : report.problems)
            ADD_FAILURE() << "@" << scale << "x " << problem;
    }
}

} // namespace
} // namespace dialogtest
