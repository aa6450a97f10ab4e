/*
 * Looks values up by their distance from the newest, leaving the slot arithmetic to the shared
 * ring core.
 */
#include "dataobjects/base/cCyclicCache.h"

namespace fundara {

std::shared_ptr<cCyclicCache> createCyclicCache() {
    return std::make_shared<cCyclicCache>(cCyclicCache::key());
}

void cCyclicCache::updateValue(const platform::Variant& value, int16_t ref) {
    if (auto slot = core_.slotOf(ref, "updateValue")) core_.slot(*slot) = value;
}

platform::Variant cCyclicCache::getValue(int16_t ref) const {
    // With size 3, a fourth value lands in slot 0; ref 1 then gives (0 + 3 - 1) % 3 = 2, the third
    // value.
    if (auto slot = core_.slotOf(ref, "getValue")) return core_.slot(*slot);
    return {};
}

} // namespace fundara
