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

// One form serves both rounds: each new dialog fits it again from the designed places, so the
// round at 1.5 does not inherit sizes from the round at 1.0.
TEST_F(CaptionSurvey, TickfileSpecifierFitsAtBothFontSizes) {
    korvaneui::fTickfileSpecifier form;
    form.korvaneAPI(platform::libraryKey, root);
    form.SupportedTickfileFormats({streamFormat("Live"), streamFormat("Store")});
    // Fills the error line, which would otherwise be surveyed without a text.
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
    // A folder and two file names, parted by NUL characters. The s suffix keeps the full length;
    // as a plain C string the text would end after the folder.
    files->answers = {"/data/ticks\0ESH6-20260302.atk\0ESH6-20260303.atk"s};
    form.AddTickfileClick();
    // A tick stream's row, as long as the specifier makes them.
    addContracts();
    // Set before the script below presses "Ok", which looks the contract up. As fractions of a
    // day, 9.5 / 24 is 09:30 and 16.0 / 24 is 16:00.
    contracts->rows = {{"ESH6", platform::makeDate(2026, 3, 20), 8, 9.5 / 24, 16.0 / 24}};
    uicommon::ScriptedModalRunner specifiers;
    // Plays the user and must be queued before AddTickerSpecClick shows the dialog. The cast
    // relies on that dialog being the tick-file specifier.
    specifiers.then([](uicommon::ModalForm& f) {
        auto& spec = static_cast<korvaneui::fTickfileSpecifier&>(f);
        spec.SymbolText.Text("ES");
        spec.TypeCombo.pick(spec.TypeCombo.IndexOfText("Future"));
        spec.ExchangeText.Text("GLOBEX");
        spec.CurrencyText.Text("USD");
        spec.FromText.Text("3/2/2026");
        spec.OkClick();
    });
    form.specifierRunner(platform::libraryKey, &specifiers);
    form.AddTickerSpecClick();
    // Two picked files and one stream entry. Without all three the survey would miss a kind of
    // row, so the test stops here.
    ASSERT_EQ(form.TickfileSpecifiers().size(), 3u);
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
