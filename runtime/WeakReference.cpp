/*
 * Makes the reference through the passkey, then fills in its target, which it does not count.
 */
#include "runtime/WeakReference.h"

namespace faintlink {

std::shared_ptr<WeakReference> createWeakReference(const std::shared_ptr<platform::Object>& target) {
    auto reference = std::make_shared<WeakReference>(WeakReference::key());
    reference->targetPointer_ = target;
    return reference;
}

} // namespace faintlink
