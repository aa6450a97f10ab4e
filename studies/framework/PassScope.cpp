#include "studies/framework/PassScope.h"

#include <utility>
#include <vector>

namespace indicore {

namespace {
std::vector<std::shared_ptr<const void>>& held() {
    static thread_local std::vector<std::shared_ptr<const void>> objects;
    return objects;
}
} // namespace

void PassScope::holdUntilPassEnds(std::shared_ptr<const void> object) {
    if (!object) return;
    if (!state_.inPass) return; // let go here, at once
    held().push_back(std::move(object));
    state_.holding = true;
}

void PassScope::releaseHeld() {
    // A destructor run here may start a delivery of its own, which lets go of what it is handed itself.
    state_.holding = false;
    auto objects = std::move(held());
    held().clear();
    objects.clear();
}

} // namespace indicore
