// A series of bars, one per period, held in one vector by period number; ChartBar is a light handle to
// one of them. The series keeps a copy of the style it was given; a style given to add is copied for that
// bar alone. UI thread only.
#pragma once
#include "platform/Date.h"
#include "vistrel/ChartStyles.h"
#include "vistrel/Series.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vistrel {

class BarSeries;

// One bar as the renderer reads it. A bar without a tick is not drawn.
struct BarRecord {
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
    int32_t color = NoColor; // none: the style's colours
    uint32_t style = 0;      // 0: the series' style
    bool present = false;
    bool opened = false;
};

class ChartBar {
public:
    ChartBar() = default;
    ChartBar(std::shared_ptr<BarSeries> series, int32_t periodNumber)
        : series_(std::move(series)), period_(periodNumber) {}

    // The first price opens the bar; each one is the close and widens high and low. A price that is not
    // a finite number is not drawn: it leaves the bar as it was.
    void tick(double price);
    double openValue() const { return record().open; }
    double highValue() const { return record().high; }
    double lowValue() const { return record().low; }
    double closeValue() const { return record().close; }
    int32_t color() const { return record().color; }
    void color(int32_t value);
    int32_t periodNumber() const { return period_; }
    bool valid() const { return series_ != nullptr; }

private:
    const BarRecord& record() const;
    std::shared_ptr<BarSeries> series_;
    int32_t period_ = 0;
};

class BarSeries : public Series, public std::enable_shared_from_this<BarSeries> {
public:
    explicit BarSeries(const BarStyle& style);

    // The bar of the time's period, the period being made when there is none; the same bar again for a
    // time of the same period. flags: none is defined; kept for callers that pass 0.
    ChartBar add(platform::Date timestamp, int32_t flags = 0, const std::shared_ptr<BarStyle>& style = nullptr);
    // The bar of that period; fails when the series has none there.
    ChartBar item(int32_t periodNumber);
    int32_t count() const { return bars_.count(); }
    // A copy of the series' style.
    std::shared_ptr<BarStyle> style() const { return styles_.front()->clone(); }

    // For renderers.
    const BarRecord* record(int32_t periodNumber) const { return bars_.at(periodNumber); }
    const BarStyle& styleOf(const BarRecord& r) const { return *styles_[r.style]; }
    int32_t firstPeriod() const { return bars_.firstPeriod(); }
    int32_t lastPeriod() const { return bars_.lastPeriod(); }
    bool includeInAutoscale() const { return styles_.front()->includeInAutoscale(); }
    void reserve(size_t periods) { bars_.reserve(periods); }

private:
    friend class ChartBar;
    void tick(int32_t periodNumber, double price);
    void setColor(int32_t periodNumber, int32_t value);
    PeriodStore<BarRecord> bars_;
    std::vector<std::shared_ptr<const BarStyle>> styles_;
};

} // namespace vistrel
