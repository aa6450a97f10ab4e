// library-only: the last n input values of a windowed study (a moving average, a deviation), as a
// ring of doubles made once at initialise, so that taking a value costs no allocation and reading the
// oldest one is a single index.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace indicore::detail {

class ValueWindow {
public:
    void reset(int32_t size) {
        values_.assign(size > 0 ? static_cast<size_t>(size) : 0, 0.0);
        count_ = 0;
        newest_ = values_.size() - 1;
    }
    int32_t count() const { return static_cast<int32_t>(count_); }
    bool full() const { return count_ == values_.size(); }
    // The value that the next add drops when the window is full.
    double oldest() const { return values_[full() ? next() : 0]; }
    void add(double x) {
        newest_ = next();
        values_[newest_] = x;
        if (!full()) ++count_;
    }
    void replaceNewest(double x) { values_[newest_] = x; }

private:
    size_t next() const { return newest_ + 1 == values_.size() ? 0 : newest_ + 1; }

    std::vector<double> values_;
    size_t count_ = 0;
    size_t newest_ = 0;
};

} // namespace indicore::detail
