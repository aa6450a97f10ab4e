// A series of lines held in one vector in order of addition; ChartLine is a light handle to one. The
// series' color, lineStyle and thickness are taken by each line when it is added, so changing them
// reaches only the lines added afterwards; the series' other settings (arrowheads, extensions, autoscale)
// apply to every line drawn with the series' style. UI thread only.
#pragma once
#include "vistrel/ChartPoint.h"
#include "vistrel/ChartStyles.h"
#include "vistrel/Series.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vistrel {

class LineSeries;

struct LineRecord {
    ChartPoint point1;
    ChartPoint point2;
    int32_t color = 0;
    int32_t lineStyle = LineSolid;
    int32_t thickness = 1;
    uint32_t style = 0; // 0: the series' style
    bool hidden = false;
    bool placed = false; // both ends set: drawn
    bool placed1 = false;
    bool placed2 = false;
};

class ChartLine {
public:
    ChartLine() = default;
    ChartLine(std::shared_ptr<LineSeries> series, size_t index) : series_(std::move(series)), index_(index) {}

    ChartPoint point1() const { return record().point1; }
    void point1(const ChartPoint& p);
    ChartPoint point2() const { return record().point2; }
    void point2(const ChartPoint& p);
    bool hidden() const { return record().hidden; }
    void hidden(bool value);
    int32_t color() const { return record().color; }
    void color(int32_t value);
    int32_t thickness() const { return record().thickness; }
    void thickness(int32_t value);
    int32_t lineStyle() const { return record().lineStyle; }
    void lineStyle(int32_t value);
    bool valid() const { return series_ != nullptr; }
    friend bool operator==(const ChartLine& a, const ChartLine& b) {
        return a.series_ == b.series_ && a.index_ == b.index_;
    }

private:
    const LineRecord& record() const;
    LineRecord* edit();
    std::shared_ptr<LineSeries> series_;
    size_t index_ = 0;
};

class LineSeries : public Series, public std::enable_shared_from_this<LineSeries> {
public:
    explicit LineSeries(const LineStyle& style);

    // A new line with the series' present look, or with the look of the style given. flags: none is defined.
    ChartLine add(int32_t flags = 0, const std::shared_ptr<LineStyle>& style = nullptr);
    int32_t count() const { return static_cast<int32_t>(lines_.size()); }

    int32_t color() const { return own_->color(); }
    void color(int32_t value) { own_->color(value); }
    int32_t lineStyle() const { return own_->lineStyle(); }
    void lineStyle(int32_t value) { own_->lineStyle(value); }
    int32_t thickness() const { return own_->thickness(); }
    void thickness(int32_t value) { own_->thickness(value); }
    bool includeInAutoscale() const { return own_->includeInAutoscale(); }
    void includeInAutoscale(bool value);
    bool extendBefore() const { return own_->extendBefore(); }
    void extendBefore(bool value);
    bool extendAfter() const { return own_->extendAfter(); }
    void extendAfter(bool value);
    std::shared_ptr<LineStyle> style() const { return own_->clone(); }

    // For renderers.
    const std::vector<LineRecord>& records() const { return lines_; }
    const LineStyle& styleOf(const LineRecord& r) const { return r.style == 0 ? *own_ : *styles_[r.style]; }

private:
    friend class ChartLine;
    void changed() {
        if (owner_) owner_->regionChanged();
    }
    std::vector<LineRecord> lines_;
    std::shared_ptr<LineStyle> own_;                       // the series' style, which its setters change
    std::vector<std::shared_ptr<const LineStyle>> styles_; // [0] unused: the series' own
};

} // namespace vistrel
