/*
 * Folds each value into a bar's prices, tick count and change flags, and splits the move from open
 * to close into a gain and a loss.
 */
#include "studies/framework/Bar.h"

#include "platform/Error.h"

namespace indicore {

double Bar::gain() const {
    const double d = closeValue_ - openValue_;
    return d >= 0 ? d : 0;
}

double Bar::loss() const {
    const double d = openValue_ - closeValue_;
    return d >= 0 ? d : 0;
}

void Bar::applyValue(double value) {
    // Checked first so that a refused value leaves every field as it was.
    if (tickVolume_ == std::numeric_limits<int32_t>::max())
        platform::raiseRuntimeError(platform::vberr::Overflow, "Indicore25.Bar::applyValue");

    // The flags describe the latest value alone.
    barChanged_ = openChanged_ = highChanged_ = lowChanged_ = closeChanged_ = false;
    if (blank_) {
        openValue_ = value;
        blank_ = false;
        barChanged_ = openChanged_ = true;
    }
    // An untouched high is the lowest double and an untouched low the highest, so a first value of
    // 5 sets both.
    if (value > highValue_) {
        highValue_ = value;
        barChanged_ = highChanged_ = true;
    }
    if (value < lowValue_) {
        lowValue_ = value;
        barChanged_ = lowChanged_ = true;
    }
    if (value != closeValue_) {
        closeValue_ = value;
        barChanged_ = closeChanged_ = true;
    }
    ++tickVolume_;
}

} // namespace indicore
