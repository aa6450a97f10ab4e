/*
 * Reads and overwrites held object references by first asking the shared ring core for a slot;
 * when the core gives none, a write is dropped and a read yields a null pointer.
 */
#include "dataobjects/base/CCyclicObjectCache.h"

namespace fundara {

std::shared_ptr<CCyclicObjectCache> createCyclicObjectCache() {
    return std::make_shared<CCyclicObjectCache>(CCyclicObjectCache::key());
}

void CCyclicObjectCache::updateValue(const std::shared_ptr<platform::Object>& value, int16_t ref) {
    if (auto slot = core_.slotOf(ref, "updateValue")) core_.slot(*slot) = value;
}

std::shared_ptr<platform::Object> CCyclicObjectCache::getValue(int16_t ref) const {
    if (auto slot = core_.slotOf(ref, "getValue")) return core_.slot(*slot);
    return nullptr;
}

} // namespace fundara
