// A ring buffer of the most recent values of a series, newest first, so that a study can look back a
// bounded number of values without growing memory. ref counts back from the newest value (0). A size not
// above the current one keeps the values; a larger one empties the cache. Sizes up to 16384 are safe for
// every position; beyond that, reading back far enough raises 6 "Overflow" (the contract's positions are
// 16-bit). A negative ref counts as one beyond the values held. Made by createCyclicCache(); one thread.
#pragma once
#include "dataobjects/base/CyclicCacheCore.h"
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "platform/Variant.h"

#include <cstdint>
#include <memory>

namespace fundara {

class cCyclicCache : public platform::Object {
public:
    explicit cCyclicCache(platform::Passkey<cCyclicCache>) {}

    void size(int16_t value) { core_.size(value); }
    int16_t size() const { return core_.size(); }
    // Ignored while the size is 0.
    void addValue(const platform::Variant& value) { core_.addValue(value); }
    // Replaces the value ref steps back; does nothing when the cache holds fewer values.
    void updateValue(const platform::Variant& value, int16_t ref = 0);
    // Empty when the cache holds fewer values.
    platform::Variant getValue(int16_t ref = 0) const;

private:
    static platform::Passkey<cCyclicCache> key() { return {}; }
    friend std::shared_ptr<cCyclicCache> createCyclicCache();

    detail::CyclicCacheCore<platform::Variant> core_{"cCyclicCache"};
};

std::shared_ptr<cCyclicCache> createCyclicCache();

} // namespace fundara
