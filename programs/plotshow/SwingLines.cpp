/*
 * Turns a stream of prices into a zig-zag of lines. For each price, update moves the current
 * line's end, starts a line the other way, or drops a tentative line and takes up the previous
 * one. The lines change places between current_, previous_ and spare_ in startNewSwing and
 * abandon.
 */
#include "programs/plotshow/SwingLines.h"

#include "vistrel/ChartEnums.h"

#include <utility>

namespace plotshow {

SwingLines::SwingLines(std::shared_ptr<vistrel::ChartRegion> region, std::shared_ptr<vistrel::LineSeries> lines,
                       double minSwingTicks, double tickSize)
    : region_(std::move(region)), lines_(std::move(lines)), minSwing_(minSwingTicks * tickSize) {
    current_ = lines_->add(0, nullptr);
    current_.point1(point(0, 0));
    current_.point2(point(0, tickSize * minSwingTicks));
    current_.hidden(true);
}

vistrel::ChartPoint SwingLines::point(double x, double y) const {
    return region_->newPoint(x, y, vistrel::CoordsLogical, vistrel::CoordsLogical);
}

void SwingLines::startNewSwing(const vistrel::ChartPoint& p) {
    previous_ = current_;
    if (spare_) {
        current_ = *spare_;
        current_.hidden(false);
        spare_.reset();
    } else {
        current_ = lines_->add(0, nullptr);
    }
    const vistrel::ChartPoint from = previous_->point2();
    current_.point1(point(from.x(), from.y()));
    current_.point2(p);
    swingingUp_ = !swingingUp_;
}

void SwingLines::abandon(const vistrel::ChartPoint& p) {
    current_.hidden(true);
    // No spare is overwritten here: a tentative line comes only from startNewSwing, which leaves
    // spare_ empty.
    spare_ = current_;
    current_ = previous_.value();
    current_.point2(p);
    swingingUp_ = !swingingUp_;
}

// With a minimum of 2.5, a swing turning down from 100 is tentative at 99: 99.5 moves its end, 100
// abandons it, 97.5 establishes it. The tentative branches can rely on previous_, because the
// constructor's line already has the minimum length and only startNewSwing makes a shorter one.
void SwingLines::update(int32_t periodNumber, double price) {
    const vistrel::ChartPoint p = point(periodNumber, price);
    const double start = current_.point1().y();
    const double end = current_.point2().y();
    if (swingingUp_) {
        if (end - start >= minSwing_) {
            if (price >= end) current_.point2(p);
            else startNewSwing(p);
        } else if (price > previous_.value().point2().y()) {
            current_.point2(p);
        } else {
            abandon(p);
        }
    } else {
        if (start - end >= minSwing_) {
            if (price <= end) current_.point2(p);
            else startNewSwing(p);
        } else if (price < previous_.value().point2().y()) {
            current_.point2(p);
        } else {
            abandon(p);
        }
    }
}

} // namespace plotshow
