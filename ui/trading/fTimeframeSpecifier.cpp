#include "ui/trading/fTimeframeSpecifier.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"

#include <utility>

namespace korvaneui {

fTimeframeSpecifier::fTimeframeSpecifier() : OkButton(2760, 120, 735, 375), CancelButton(2760, 600, 735, 375) {
    OkButton.Text("Ok");
    OkButton.Enabled(false);
    CancelButton.Text("Cancel");
    TimeframeSpecifier1.InitProperties();
    TimeframeSpecifier1.Resize(2535, 855);
    change_ = TimeframeSpecifier1.Change.connect([this] { OkButton.Enabled(TimeframeSpecifier1.isTimeframeValid()); });
}

void fTimeframeSpecifier::korvaneAPI(std::shared_ptr<korvane::KorvaneAPI> value) {
    TimeframeSpecifier1.korvaneAPI(std::move(value));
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
    cancelled_ = true;
    hide();
}

void fTimeframeSpecifier::hide() {
    if (!std::exchange(visible_, false)) return;
    Hidden();
}

} // namespace korvaneui
