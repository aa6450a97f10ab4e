// One side of a ticker's depth book: row i is the provider's depth row at position i (0 the best price).
// Kept by the ticker whatever depth events its clients want; the cells that an update changes are handed
// to a callback as (price, size), size 0 meaning the price left the book. The ladder itself never
// allocates once it has room for the deepest row in use.
#pragma once
#include "api/marketdata/MarketDepthListener.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

struct DepthCell {
    double price = 0;
    int32_t size = 0;
    std::string marketMaker; // never set from level-2 updates, which leave the ladder alone
};

class DepthLadder {
public:
    static constexpr int32_t InitialCells = 21;
    static constexpr int32_t GrowthCells = 10;

    // Empty, with room for 21 rows.
    void start();
    bool started() const { return !cells_.empty(); }
    int32_t lastPosition() const { return last_; }
    int32_t highestIndex() const { return static_cast<int32_t>(cells_.size()) - 1; }
    const DepthCell& cell(int32_t index) const { return cells_[static_cast<size_t>(index)]; }

    // Applies an insert, update or delete at the position; any other operation changes
    // nothing. best is the price the quote shows for this side (a delete at row 0 keeps it on show).
    // Returns False, changing nothing, for a negative position or a ladder never started.
    template <class Notify>
    bool apply(int32_t position, DOMOperations operation, double price, int32_t size, double best, Notify&& notify);

private:
    void growToFit();
    DepthCell& row(int32_t i) { return cells_[static_cast<size_t>(i)]; }

    std::vector<DepthCell> cells_;
    int32_t last_ = -1;
};

template <class Notify>
bool DepthLadder::apply(int32_t p, DOMOperations operation, double price, int32_t size, double best, Notify&& notify) {
    if (p < 0 || !started()) return false;
    if (operation < DOMInsert || operation > DOMDelete) return true;
    if (operation == DOMInsert)
        last_ = p > last_ ? p : last_ + 1;
    else if (p > last_)
        last_ = p;
    growToFit();
    switch (operation) {
    case DOMInsert: // insert: the rows from p move one place further from the top
        for (int32_t i = last_; i > p; --i) {
            row(i).price = row(i - 1).price;
            row(i).size = row(i - 1).size;
        }
        row(p).price = price;
        row(p).size = size;
        if (p != 0) notify(price, size);
        break;
    case DOMUpdate: { // update
        const double old = row(p).price;
        if (old != 0 && old != price) {
            const bool stillShown = p == 0 ? row(1).price == old : (row(p + 1).price == old || row(p - 1).price == old);
            if (!stillShown) notify(old, 0);
        }
        row(p).price = price;
        row(p).size = size;
        if (p != 0) notify(price, size);
        break;
    }
    case DOMDelete: // delete: the rows below p move one place up
        if (!(p == 0 && row(0).price == best)) notify(row(p).price, 0);
        for (int32_t i = p; i < last_; ++i) {
            row(i).price = row(i + 1).price;
            row(i).size = row(i + 1).size;
        }
        row(last_).price = 0;
        row(last_).size = 0;
        --last_;
        break;
    default: // refused above
        break;
    }
    return true;
}

} // namespace korvane
