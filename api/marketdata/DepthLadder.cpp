#include "api/marketdata/DepthLadder.h"

namespace korvane {

void DepthLadder::start() {
    cells_.assign(InitialCells, DepthCell{});
    last_ = -1;
}

void DepthLadder::growToFit() {
    // The last row in use must stay below the highest index, so that an insert always has a free row
    // to move into; a position far beyond the ladder grows it step by step until it fits.
    while (last_ >= highestIndex())
        cells_.resize(cells_.size() + GrowthCells);
}

} // namespace korvane
