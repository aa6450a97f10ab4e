/*
 * Joins a timeframe specifier with two buttons and keeps them in step: "Ok" follows the validity
 * of the entry, and the layout follows the specifier's size and the measured captions. Activate
 * starts a showing and forgets an earlier cancel; either button ends it through hide, which raises
 * Hidden. The result is read afterwards with timeframeDesignator, which depends on how the last
 * showing ended.
 */
#include "ui/trading/fTimeframeSpecifier.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "ui/common/TextFit.h"

#include <algorithm>
#include <utility>

namespace korvaneui {

namespace {

// The room between the specifier and the buttons, and between the two buttons, as designed.
constexpr int32_t kButtonsLeft = fTimeframeSpecifier::Margin + fTimeframeSpecifier::SpecifierWidth + 105;
constexpr int32_t kCancelTop = 600;
// In twips: the buttons start at 120 + 2535 + 105 = 2760, the gap between them is 600 - 120 - 375
// = 105, and the right margin is 3585 - 2760 - 735 = 90.
constexpr int32_t kButtonGap = kCancelTop - fTimeframeSpecifier::Margin - fTimeframeSpecifier::ButtonHeight;
constexpr int32_t kRightMargin = fTimeframeSpecifier::DialogWidth - kButtonsLeft - fTimeframeSpecifier::ButtonWidth;

} // namespace

fTimeframeSpecifier::fTimeframeSpecifier()
    : OkButton(kButtonsLeft, Margin, ButtonWidth, ButtonHeight),
      CancelButton(kButtonsLeft, kCancelTop, ButtonWidth, ButtonHeight) {
    OkButton.Text("Ok");
    OkButton.Enabled(false);
    CancelButton.Text("Cancel");
    TimeframeSpecifier1.InitProperties();
    TimeframeSpecifier1.Resize(SpecifierWidth, SpecifierHeight);
    // Connected after the set-up above, so "Ok" stays disabled until a later Change or korvaneAPI
    // enables it.
    change_ = TimeframeSpecifier1.Change.connect([this] { OkButton.Enabled(TimeframeSpecifier1.isTimeframeValid()); });
    fitted_ = TimeframeSpecifier1.Fitted.connect([this] { fit(); });
}

void fTimeframeSpecifier::textMeasurer(std::shared_ptr<const TextMeasurer> measurer) {
    // Stored before the specifier gets it, because a Fitted from the specifier leads to fit(),
    // which does nothing while measurer_ is null.
    measurer_ = measurer;
    TimeframeSpecifier1.textMeasurer(std::move(measurer));
    fit();
}

void fTimeframeSpecifier::fit() {
    if (!measurer_) return;
    const TextMeasurer& m = *measurer_;
    // The specifier takes what its own design grew by, so that it keeps the room it was given here.
    const int32_t specifierWidth = SpecifierWidth + TimeframeSpecifier1.designWidth() - TimeframeSpecifier::DesignWidth;
    const int32_t specifierHeight =
        SpecifierHeight + TimeframeSpecifier1.designHeight() - TimeframeSpecifier::DesignHeight;
    const int32_t specifierWidthBefore = TimeframeSpecifier1.Width();
    const int32_t specifierHeightBefore = TimeframeSpecifier1.Height();
    TimeframeSpecifier1.Resize(specifierWidth, specifierHeight);
    const int32_t buttonWidth =
        std::max(ButtonWidth, fitWidth(m, FieldKind::Button, {OkButton.Text(), CancelButton.Text()}));
    const int32_t buttonHeight = std::max(ButtonHeight, fitHeight(m, FieldKind::Button));
    // Uses the width the specifier reports after Resize, not the one asked for. A specifier 200
    // twips wider moves the buttons from 2760 to 2960.
    const int32_t buttonsLeft = kButtonsLeft + TimeframeSpecifier1.Width() - SpecifierWidth;
    // Keeps the gap when the buttons grow: at a height of 450, "Cancel" starts at 120 + 450 + 105
    // = 675 instead of 600.
    const int32_t cancelTop = std::max(kCancelTop, Margin + buttonHeight + kButtonGap);
    OkButton.Move(buttonsLeft, Margin, buttonWidth, buttonHeight);
    CancelButton.Move(buttonsLeft, cancelTop, buttonWidth, buttonHeight);
    const int32_t width = buttonsLeft + buttonWidth + kRightMargin;
    const int32_t height = std::max(Margin + TimeframeSpecifier1.Height() + Margin, cancelTop + buttonHeight + Margin);
    // A repeated fit with the same numbers raises nothing. The new size is stored before Fitted
    // goes out, since listeners read Width() and Height().
    const bool changed = width != width_ || height != height_ || TimeframeSpecifier1.Width() != specifierWidthBefore ||
                         TimeframeSpecifier1.Height() != specifierHeightBefore;
    width_ = width;
    height_ = height;
    if (changed) Fitted();
}

void fTimeframeSpecifier::korvaneAPI(std::shared_ptr<korvane::KorvaneAPI> value) {
    TimeframeSpecifier1.korvaneAPI(std::move(value));
    // This only switches "Ok" on; switching it off is left to the Change handler.
    if (TimeframeSpecifier1.isTimeframeValid()) OkButton.Enabled(true);
}

velmora::TimeframeDesignator fTimeframeSpecifier::timeframeDesignator() const {
    if (cancelled_)
        throw platform::Error(platform::errors::InvalidState, "KorvaneUI25.fTimeframeSpecifier:timeframeDesignator",
                              "Cancelled by user");
    return TimeframeSpecifier1.timeframeDesignator();
}

void fTimeframeSpecifier::Activate() {
    visible_ = true;
    cancelled_ = false;
    TimeframeSpecifier1.TimeframeLengthText.SetFocus();
}

void fTimeframeSpecifier::OkClick() {
    if (!OkButton.Enabled()) return;
    hide();
}

void fTimeframeSpecifier::CancelClick() {
    // Set before hide(), so that a listener of Hidden already finds cancelled() true.
    cancelled_ = true;
    hide();
}

void fTimeframeSpecifier::hide() {
    // Hidden is raised at most once for each showing, and Visible() is already false when it is.
    if (!std::exchange(visible_, false)) return;
    Hidden();
}

} // namespace korvaneui
