// A reference that does not keep its target alive: children hold their owners this way so that the
// counted references form no cycle. Made only by createWeakReference(). Reading target() gives a new
// counted reference while the target lives and nothing once it has gone.
#pragma once
#include "platform/Object.h"
#include "platform/Passkey.h"

#include <memory>

namespace faintlink {

class WeakReference : public platform::Object {
public:
    std::shared_ptr<platform::Object> target() const { return targetPointer_.lock(); }

    // library-only
    explicit WeakReference(platform::Passkey<WeakReference>) {}

private:
    friend std::shared_ptr<WeakReference> createWeakReference(const std::shared_ptr<platform::Object>& target);
    static platform::Passkey<WeakReference> key() { return {}; }
    std::weak_ptr<platform::Object> targetPointer_; // never changes after initialise
};

std::shared_ptr<WeakReference> createWeakReference(const std::shared_ptr<platform::Object>& target);

} // namespace faintlink
