/*
 * A ChartLine changes its record in the series' vector by index and then has the whole region
 * repainted and rescaled. Records are only ever appended, so an index stays good while the vector
 * grows, whereas a pointer from edit() must not be kept across add(). A handle without a series
 * reads an empty record and drops writes.
 */
#include "vistrel/LineSeries.h"

namespace vistrel {

namespace {
const LineRecord& emptyLine() {
    static const LineRecord none;
    return none;
}
} // namespace

const LineRecord& ChartLine::record() const {
    return series_ ? series_->lines_[index_] : emptyLine();
}
LineRecord* ChartLine::edit() {
    return series_ ? &series_->lines_[index_] : nullptr;
}
void ChartLine::point1(const ChartPoint& p) {
    if (LineRecord* r = edit()) {
        r->point1 = p;
        r->placed1 = true;
        // The ends may be set in either order; the line counts as placed once both have been.
        r->placed = r->placed1 && r->placed2;
        series_->changed();
    }
}
void ChartLine::point2(const ChartPoint& p) {
    if (LineRecord* r = edit()) {
        r->point2 = p;
        r->placed2 = true;
        r->placed = r->placed1 && r->placed2;
        series_->changed();
    }
}
void ChartLine::hidden(bool value) {
    if (LineRecord* r = edit()) {
        r->hidden = value;
        series_->changed();
    }
}
void ChartLine::color(int32_t value) {
    if (LineRecord* r = edit()) {
        r->color = value;
        series_->changed();
    }
}
void ChartLine::thickness(int32_t value) {
    if (LineRecord* r = edit()) {
        r->thickness = value;
        series_->changed();
    }
}
void ChartLine::lineStyle(int32_t value) {
    if (LineRecord* r = edit()) {
        r->lineStyle = value;
        series_->changed();
    }
}

LineSeries::LineSeries(const LineStyle& style) : own_(style.clone()) {
    // Keeps slot 0 occupied, so that the first style given to add() gets index 1 and index 0 can
    // go on meaning own_.
    styles_.push_back(nullptr);
}

// No change is reported here, since a line without its ends is not drawn; the first setter called
// on it does that.
ChartLine LineSeries::add(int32_t /*flags*/, const std::shared_ptr<LineStyle>& style) {
    LineRecord r;
    const LineStyle& look = style ? *style : *own_;
    r.color = look.color();
    r.lineStyle = look.lineStyle();
    r.thickness = look.thickness();
    if (style) {
        styles_.push_back(style->clone());
        r.style = static_cast<uint32_t>(styles_.size() - 1);
    }
    lines_.push_back(r);
    return ChartLine(shared_from_this(), lines_.size() - 1);
}

void LineSeries::includeInAutoscale(bool value) {
    own_->includeInAutoscale(value);
    changed();
}
void LineSeries::extendBefore(bool value) {
    own_->extendBefore(value);
    changed();
}
void LineSeries::extendAfter(bool value) {
    own_->extendAfter(value);
    changed();
}

} // namespace vistrel
