// One open-high-low-close bar of a bar series. Made and fed only by Bars; clients read it. A bar is shared
// by the series' bar cache and by whoever holds it, and keeps changing while it is the series' current bar.
// Used on the user-interface thread only.
#pragma once
#include "platform/Date.h"
#include "platform/Object.h"
#include "platform/Passkey.h"

#include <cstdint>
#include <limits>

namespace indicore {

class Bars;

class Bar : public platform::Object {
    // Only the library makes one; make_shared can still call the constructor.
    static platform::Passkey<Bar> key() { return {}; }

public:
    explicit Bar(platform::Passkey<Bar>) {}

    bool barChanged() const { return barChanged_; }
    int32_t barNumber() const { return barNumber_; }
    bool Blank() const { return blank_; }
    double closeValue() const { return closeValue_; }
    bool closeChanged() const { return closeChanged_; }
    platform::Date datetime() const { return datetime_; }
    double gain() const;
    double highValue() const { return highValue_; }
    bool highChanged() const { return highChanged_; }
    bool IsDownBar() const { return closeValue_ < openValue_; }
    bool IsUpBar() const { return closeValue_ > openValue_; }
    double loss() const;
    double lowValue() const { return lowValue_; }
    bool lowChanged() const { return lowChanged_; }
    double openValue() const { return openValue_; }
    bool openChanged() const { return openChanged_; }
    int32_t tickVolume() const { return tickVolume_; }

private:
    friend class Bars;

    // library-only
    void setBarNumber(int32_t value) { barNumber_ = value; }
    void setDatetime(platform::Date value) { datetime_ = value; }
    void setTickVolume(int32_t value) { tickVolume_ = value; }
    // Raises 6 "Overflow", leaving the bar unchanged, when the tick volume is already the largest Long.
    void applyValue(double value);

    static constexpr double kMax = std::numeric_limits<double>::max();

    bool barChanged_ = false;
    int32_t barNumber_ = 0;
    double openValue_ = kMax;
    bool openChanged_ = false;
    double highValue_ = -kMax;
    bool highChanged_ = false;
    double lowValue_ = kMax;
    bool lowChanged_ = false;
    double closeValue_ = kMax;
    bool closeChanged_ = false;
    int32_t tickVolume_ = 0;
    platform::Date datetime_ = 0;
    bool blank_ = true;
};

} // namespace indicore
