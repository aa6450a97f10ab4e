#include "runtime/WeakReference.h"

namespace faintlink {

std::shared_ptr<WeakReference> createWeakReference(const std::shared_ptr<platform::Object>& target) {
    auto reference = std::make_shared<WeakReference>();
    reference->initialise(target);
    return reference;
}

} // namespace faintlink
