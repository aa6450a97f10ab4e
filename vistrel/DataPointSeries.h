// A series of data points, one per period, held in one vector by period number; DataPoint is a light
// handle to one of them. A point reads 0 until it is set and is drawn only once set; a value that is not
// a finite number is kept but not drawn and stays out of the automatic scale. UI thread only.
#pragma once
#include "platform/Date.h"
#include "vistrel/ChartStyles.h"
#include "vistrel/Series.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vistrel {

class DataPointSeries;

struct DataPointRecord {
    double value = 0.0;
    int32_t upColor = NoColor;   // none: the style's colours
    int32_t downColor = NoColor; // none: the style's colours
    uint32_t style = 0;          // 0: the series' style
    bool present = false;
    bool set = false;
};

class DataPoint {
public:
    DataPoint() = default;
    DataPoint(std::shared_ptr<DataPointSeries> series, int32_t periodNumber)
        : series_(std::move(series)), period_(periodNumber) {}

    double value() const { return record().value; }
    void value(double v);
    // The point's own colours, over those of the style: upColor where the point lies above the one
    // before, downColor elsewhere.
    int32_t upColor() const { return record().upColor; }
    void upColor(int32_t colour);
    int32_t downColor() const { return record().downColor; }
    void downColor(int32_t colour);
    int32_t periodNumber() const { return period_; }
    bool valid() const { return series_ != nullptr; }

private:
    const DataPointRecord& record() const;
    std::shared_ptr<DataPointSeries> series_;
    int32_t period_ = 0;
};

class DataPointSeries : public Series, public std::enable_shared_from_this<DataPointSeries> {
public:
    explicit DataPointSeries(const DataPointStyle& style);

    // The point of the time's period, the period being made when there is none. flags: none is defined.
    DataPoint add(platform::Date timestamp, int32_t flags = 0, const std::shared_ptr<DataPointStyle>& style = nullptr);
    DataPoint item(int32_t periodNumber);
    int32_t count() const { return points_.count(); }
    std::shared_ptr<DataPointStyle> style() const { return styles_.front()->clone(); }

    // For renderers.
    const DataPointRecord* record(int32_t periodNumber) const { return points_.at(periodNumber); }
    const DataPointStyle& styleOf(const DataPointRecord& r) const { return *styles_[r.style]; }
    int32_t firstPeriod() const { return points_.firstPeriod(); }
    int32_t lastPeriod() const { return points_.lastPeriod(); }
    bool includeInAutoscale() const { return styles_.front()->includeInAutoscale(); }
    // Every style of the series, its own and those of single points, draws histograms.
    bool histogramsOnly() const { return histogramsOnly_; }

private:
    friend class DataPoint;
    void setValue(int32_t periodNumber, double v);
    void setColours(int32_t periodNumber, const int32_t* up, const int32_t* down);
    void report(int32_t periodNumber, double oldValue, double newValue);
    PeriodStore<DataPointRecord> points_;
    std::vector<std::shared_ptr<const DataPointStyle>> styles_;
    bool histogramsOnly_ = false;
};

} // namespace vistrel
