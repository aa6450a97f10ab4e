// The window's own handlers: choosing and clearing tick files, the output format and folder, the
// timestamp boxes, the contract-details tab and its lookup.
#include "programs/tapemill/MainForm.h"

#include "api/common/EnumTexts.h"
#include "api/contracts/Contracts.h"
#include "api/core/KorvaneAPI.h"
#include "api/replay/Tapemill.h"
#include "api/ticker/Tickers.h"
#include "dataobjects/framework/CPathChooser.h"
#include "platform/Variant.h"

namespace tapemill {

// Hands a newly created tapemill to watch on each click, before the dialogue opens. mill_ is used
// without a null check right after, so it has to be set by the time watch returns. With the button
// disabled or a run in progress the call does nothing.
void MainForm::SelectTickfilesClick() {
    if (!SelectTickfilesButton.Enabled() || running_) return;
    trapped("SelectTickfilesButton_Click", [&] {
        watch(root_->Tickers()->createTapemill());
        mill_->ShowTickfileSelectionDialogue();
        QTServerText.Enabled(true);
        QTPortText.Enabled(true);
    });
}

void MainForm::ClearTickfileListClick() {
    if (!ClearTickfileListButton.Enabled() || running_) return;
    TickfileList.Clear();
    ClearTickfileListButton.Enabled(false);
    // mill_ may still be null here; the list and the buttons are reset all the same.
    if (mill_) mill_->ClearTickfileSpecifiers();
    ConvertButton.Enabled(false);
    StopButton.Enabled(false);
}

// The id is cleared first, so a text that matches no format leaves it empty instead of keeping the
// previous choice. Names are compared exactly, and of two equal names the first in outputFormats_
// wins.
void MainForm::outputFormatChosen() {
    outputFormatId_.clear();
    const std::string& chosen = FormatList.Text();
    for (const auto& f : outputFormats_) {
        if (f.name == chosen) {
            outputFormatId_ = f.FormalID;
            break;
        }
    }
}

void MainForm::OutputPathClick() {
    if (!OutputPathButton.Enabled() || !env_.folderRunner) return;
    scaffa::CPathChooser chooser(*env_.folderRunner, [this](const std::string& text, const std::string& title) {
        message(text, BoxIcon::None, title);
    });
    chooser.choose();
    OutputPathText.Text(chooser.path());
    // The box's change sets the output path; a text equal to the box's raises no change.
    outputPath_ = OutputPathText.Text();
}

// Reaches the seven fields through their common base, FieldModel. GetContractButton is not among
// them, so both option handlers set it themselves.
void MainForm::setContractFields(bool enabled) {
    for (uicommon::FieldModel* f : std::initializer_list<uicommon::FieldModel*>{
             &ShortNameText, &SymbolText, &TypeCombo, &ExpiryText, &ExchangeText, &StrikePriceText, &RightCombo})
        f->Enabled(enabled);
}

void MainForm::ContractInTickfileClick() {
    ContractInTickfileOption.Value(uicommon::CheckFieldModel::Checked);
    ContractFromServiceProviderOption.Value(uicommon::CheckFieldModel::Unchecked);
    GetContractButton.Enabled(false);
    ConvertButton.Enabled(false);
    setContractFields(false);
}

void MainForm::ContractFromServiceProviderClick() {
    ContractFromServiceProviderOption.Value(uicommon::CheckFieldModel::Checked);
    ContractInTickfileOption.Value(uicommon::CheckFieldModel::Unchecked);
    setContractFields(true);
    updateGetContractButton();
    // Focus is asked for last, after the box has been enabled: a disabled Qt widget cannot take
    // the keyboard focus.
    ShortNameText.SetFocus();
}

// Either text is enough: an empty short name with the symbol "ABC" enables the button. Only
// emptiness is tested, so a single blank counts as text.
void MainForm::updateGetContractButton() {
    GetContractButton.Enabled(!ShortNameText.Text().empty() || !SymbolText.Text().empty());
}

void MainForm::typeChosen() {
    switch (korvane::SecTypeFromString(TypeCombo.Text())) {
    case korvane::SecTypeStock:
    case korvane::SecTypeCash:
        ExpiryText.Enabled(false);
        StrikePriceText.Enabled(false);
        RightCombo.Enabled(false);
        break;
    case korvane::SecTypeFuture:
        ExpiryText.Enabled(true);
        StrikePriceText.Enabled(false);
        RightCombo.Enabled(false);
        break;
    case korvane::SecTypeOption:
    case korvane::SecTypeFuturesOption:
        ExpiryText.Enabled(true);
        StrikePriceText.Enabled(true);
        RightCombo.Enabled(true);
        break;
    // Any other type leaves the three boxes as they were.
    default:
        break;
    }
    updateGetContractButton();
}

void MainForm::GetContractClick() {
    if (!GetContractButton.Enabled()) return;
    trapped("GetContractButton_Click", [&] {
        // An empty strike box counts as 0, so only a filled one goes through CDbl. The conversion
        // runs inside the trapped body, together with the lookup it feeds.
        const double strike =
            StrikePriceText.Text().empty() ? 0 : platform::CDbl(platform::Variant(StrikePriceText.Text()));
        auto spec = root_->newContractSpecifier(ShortNameText.Text(), SymbolText.Text(), ExchangeText.Text(),
                                                korvane::SecTypeFromString(TypeCombo.Text()), "", ExpiryText.Text(),
                                                strike, korvane::OptionRightFromString(RightCombo.Text()));
        log("Requesting contract details");
        startLookup(root_->NewContracts(spec), false);
    });
}

} // namespace tapemill
