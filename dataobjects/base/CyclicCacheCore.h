// The ring of cCyclicCache and CCyclicObjectCache: a fixed number of slots holding the newest values,
// positions reckoned back from the newest. The sizes and positions are 16-bit integers of the contract:
// a position computation that leaves them (newest + size from 32768 on, a ref of 32767) raises 6
// "Overflow" instead of wrapping. A negative ref counts as one beyond the values held.
#pragma once
#include "platform/Error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fundara::detail {

template <class T> class CyclicCacheCore {
public:
    explicit CyclicCacheCore(const char* className) : className_(className) {}

    int16_t size() const { return size_; }

    // A cache never shrinks: a size not above the current one changes nothing and keeps the values; a
    // larger one starts again with empty slots.
    void size(int16_t value) {
        if (value <= size_) return;
        std::vector<T> fresh(static_cast<size_t>(value));
        slots_ = std::move(fresh);
        size_ = value;
        newest_ = -1;
        count_ = 0;
    }

    void addValue(T value) {
        if (size_ <= 0) return;
        if (count_ < size_) {
            ++newest_;
            ++count_;
        } else {
            newest_ = static_cast<int16_t>((newest_ + 1) % size_);
        }
        slots_[static_cast<size_t>(newest_)] = std::move(value);
    }

    // The slot `ref` steps back from the newest, or none when the cache holds fewer values.
    std::optional<size_t> slotOf(int16_t ref, const char* member) const {
        if (ref < 0) return std::nullopt;
        if (ref == INT16_MAX) overflow(member); // ref + 1 is no 16-bit integer
        if (count_ < ref + 1) return std::nullopt;
        if (newest_ + size_ > INT16_MAX) overflow(member);
        return static_cast<size_t>((newest_ + size_ - ref) % size_);
    }

    T& slot(size_t index) { return slots_[index]; }
    const T& slot(size_t index) const { return slots_[index]; }

private:
    [[noreturn]] void overflow(const char* member) const {
        platform::raiseRuntimeError(platform::vberr::Overflow, std::string("Fundara.") + className_ + "::" + member);
    }

    const char* className_;
    int16_t size_ = 0;
    std::vector<T> slots_;
    int16_t newest_ = -1;
    int16_t count_ = 0;
};

} // namespace fundara::detail
