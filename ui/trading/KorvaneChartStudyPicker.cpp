/*
 * Makes the shared study picker window on first demand and gives up ownership of it when it
 * closes.
 */
#include "ui/trading/KorvaneChartStudyPicker.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"

namespace korvaneui {

KorvaneChartStudyPicker& KorvaneChartStudyPicker::instance() {
    thread_local KorvaneChartStudyPicker hold;
    return hold;
}

StudyPickerWindow& KorvaneChartStudyPicker::obtain() {
    if (!window_) {
        if (!maker_)
            throw platform::Error(platform::errors::InvalidState, "KorvaneUI25.KorvaneChart:fStudyPicker",
                                  "No study picker window installed");
        window_ = maker_();
        // Stays set after closed() empties window_; reset() is what clears it.
        held_ = true;
    }
    return *window_;
}

std::unique_ptr<StudyPickerWindow> KorvaneChartStudyPicker::closed(const StudyPickerWindow* window) {
    // A window other than the held one, or a second call for the same one, gets null and changes
    // nothing.
    if (!window_ || window_.get() != window) return nullptr;
    return std::move(window_);
}

void KorvaneChartStudyPicker::reset() {
    window_.reset();
    maker_ = nullptr;
    held_ = false;
}

} // namespace korvaneui
