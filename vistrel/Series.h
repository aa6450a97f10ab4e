// What every series of a region shares: its layer, its place within the layer, the periods it places its
// objects by and the region it reports changes to. A series made by a region is drawn until the region
// removes it or the chart is cleared; after that it and its objects stay usable and draw nothing.
#pragma once
#include "platform/Object.h"
#include "vistrel/ChartPeriods.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace vistrel {

// library-only: the region side of a series. Values are those that count for the automatic scale; NaN
// stands for none (an object not yet set, a value not drawn).
class SeriesOwner {
public:
    // An object of period periodNumber changed, its extent going from [oldLow, oldHigh] to [newLow, newHigh].
    virtual void columnChanged(int32_t periodNumber, double oldLow, double oldHigh, double newLow, double newHigh,
                               bool inAutoscale) = 0;
    // Something that is not tied to one period changed (a line, a text, a style).
    virtual void regionChanged() = 0;

protected:
    ~SeriesOwner() = default;
};

class Series : public platform::Object {
public:
    int32_t layer() const { return layer_; }
    int32_t subLayer() const { return subLayer_; }
    // Still on its region's chart.
    bool attached() const { return owner_ != nullptr; }

    // library-only
    void attach(SeriesOwner* owner, std::shared_ptr<ChartPeriods> periods, int32_t layer, int32_t subLayer) {
        owner_ = owner;
        periods_ = std::move(periods);
        layer_ = layer;
        subLayer_ = subLayer;
    }
    void detach() { owner_ = nullptr; }

protected:
    SeriesOwner* owner_ = nullptr;
    std::shared_ptr<ChartPeriods> periods_;
    int32_t layer_ = 0;
    int32_t subLayer_ = 0;
};

// Records of one kind held by period number in one vector, growing at either end.
template <class Record> class PeriodStore {
public:
    Record* at(int32_t periodNumber) {
        if (periodNumber < base_ || periodNumber >= base_ + size()) return nullptr;
        Record& r = records_[static_cast<size_t>(periodNumber - base_)];
        return r.present ? &r : nullptr;
    }
    const Record* at(int32_t periodNumber) const { return const_cast<PeriodStore*>(this)->at(periodNumber); }
    Record& ensure(int32_t periodNumber) {
        if (records_.empty()) {
            base_ = periodNumber;
            records_.emplace_back();
        } else if (periodNumber < base_) {
            records_.insert(records_.begin(), static_cast<size_t>(base_ - periodNumber), Record{});
            base_ = periodNumber;
        } else if (periodNumber >= base_ + size()) {
            records_.resize(static_cast<size_t>(periodNumber - base_ + 1));
        }
        Record& r = records_[static_cast<size_t>(periodNumber - base_)];
        if (!r.present) {
            r.present = true;
            ++count_;
        }
        return r;
    }
    void reserve(size_t n) { records_.reserve(n); }
    int32_t count() const { return count_; }
    // The range of period numbers that may hold records; first > last when empty.
    int32_t firstPeriod() const { return base_; }
    int32_t lastPeriod() const { return base_ + size() - 1; }

private:
    int32_t size() const { return static_cast<int32_t>(records_.size()); }
    std::vector<Record> records_;
    int32_t base_ = 0;
    int32_t count_ = 0;
};

} // namespace vistrel
