/*
 * Widens columns in three passes. First each column's growth is the largest shortfall of its
 * texts, then the growths are summed from left to right into shifts, then every piece is placed.
 * Both loops over the pieces use the same column and room, so widths and shifts agree.
 */
#include "ui/studies/ColumnFit.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace indicataui {

namespace {

int32_t scaled(int32_t value, double scale) {
    return static_cast<int32_t>(std::lround(static_cast<double>(value) * scale));
}

} // namespace

FitResult fitColumns(const std::vector<int32_t>& columnLefts, const std::vector<FitPiece>& pieces,
                     double verticalScale) {
    std::vector<int32_t> lefts = columnLefts;
    std::sort(lefts.begin(), lefts.end());
    if (lefts.empty()) lefts.push_back(0);
    const auto columnOf = [&lefts](int32_t left) {
        // With lefts 0, 1000 and 2000, a piece at 1000 belongs to column 1 and one at 999 to
        // column 0.
        const auto after = std::upper_bound(lefts.begin(), lefts.end(), left);
        return after == lefts.begin() ? size_t{0} : static_cast<size_t>(std::distance(lefts.begin(), after) - 1);
    };
    // The room a piece with a text has: its width, up to where the next column begins.
    const auto room = [&lefts](const FitPiece& p, size_t column) {
        if (column + 1 >= lefts.size()) return p.width;
        return std::max<int32_t>(0, std::min(p.width, lefts[column + 1] - p.left));
    };
    std::vector<int32_t> growth(lefts.size(), 0);
    for (const auto& p : pieces) {
        if (p.needed <= 0) continue;
        const size_t column = columnOf(p.left);
        // A 1200 wide piece at 0 needing 1300 before a column at 1000 has room 1000, so growth is
        // 300.
        growth[column] = std::max(growth[column], p.needed - room(p, column));
    }
    std::vector<int32_t> shift(lefts.size(), 0);
    for (size_t i = 1; i < lefts.size(); ++i)
        shift[i] = shift[i - 1] + growth[i - 1];

    FitResult result;
    result.places.reserve(pieces.size());
    for (const auto& p : pieces) {
        const size_t column = columnOf(p.left);
        const int32_t width = p.needed > 0 ? std::max(p.needed, room(p, column)) : p.width;
        result.places.push_back(
            {p.left + shift[column], scaled(p.top, verticalScale), width, scaled(p.height, verticalScale)});
    }
    result.growth = shift.back() + growth.back();
    return result;
}

double rowScale(int32_t textHeight, int32_t rowTwips) {
    // A row height of zero or less gives no usable ratio.
    if (rowTwips <= 0 || textHeight <= rowTwips) return 1.0;
    return static_cast<double>(textHeight) / static_cast<double>(rowTwips);
}

} // namespace indicataui
