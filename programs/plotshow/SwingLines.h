// Zig-zag lines between swing highs and lows at least a minimum number of ticks apart, drawn as the prices
// come. The current line runs from the last swing's end to the latest extreme; while it is shorter than
// the minimum it is tentative: it follows the price both ways while the price stays beyond the previous
// swing's end, and a price back at that end abandons it (hidden, kept as the one spare, reused by the next
// new swing) so that the previous swing resumes. Lines are never removed. User-interface thread only.
#pragma once
#include "vistrel/ChartRegion.h"
#include "vistrel/LineSeries.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace plotshow {

class SwingLines {
public:
    // Starts with a hidden line from (0, 0) to (0, minimum swing), an established up-swing, so the first
    // price extends it and the first visible line starts at the first swing high.
    SwingLines(std::shared_ptr<vistrel::ChartRegion> region, std::shared_ptr<vistrel::LineSeries> lines,
               double minSwingTicks, double tickSize);

    // One price at one period.
    void update(int32_t periodNumber, double price);

    const vistrel::ChartLine& current() const { return current_; }
    const std::optional<vistrel::ChartLine>& previous() const { return previous_; }
    const std::optional<vistrel::ChartLine>& spare() const { return spare_; }
    bool swingingUp() const { return swingingUp_; }
    const std::shared_ptr<vistrel::LineSeries>& lines() const { return lines_; }

private:
    vistrel::ChartPoint point(double x, double y) const;
    void startNewSwing(const vistrel::ChartPoint& p);
    void abandon(const vistrel::ChartPoint& p);

    std::shared_ptr<vistrel::ChartRegion> region_;
    std::shared_ptr<vistrel::LineSeries> lines_;
    double minSwing_;
    vistrel::ChartLine current_;
    std::optional<vistrel::ChartLine> previous_;
    std::optional<vistrel::ChartLine> spare_;
    bool swingingUp_ = true;
};

} // namespace plotshow
