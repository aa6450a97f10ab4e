// What changed since the widget last painted, kept by the chart model for the widget to read once a frame:
// everything, the time axis, and per region the whole band, its value axis and a range of period columns.
#pragma once
#include <algorithm>
#include <cstdint>

namespace vistrel {

struct RegionDamage {
    bool whole = false;
    bool axis = false; // the value axis: scale labels and the last value's label
    int32_t firstPeriod = 1;
    int32_t lastPeriod = 0; // first > last: no columns

    bool any() const { return whole || axis || firstPeriod <= lastPeriod; }
    void addColumn(int32_t periodNumber) {
        if (firstPeriod > lastPeriod) {
            firstPeriod = lastPeriod = periodNumber;
        } else {
            firstPeriod = std::min(firstPeriod, periodNumber);
            lastPeriod = std::max(lastPeriod, periodNumber);
        }
    }
    void clear() { *this = RegionDamage{}; }
};

// A rectangle of the chart's view in pixels, left and top inclusive.
struct PixelRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

} // namespace vistrel
