#include "studies/framework/ReplayTaskBase.h"

#include "platform/Error.h"
#include "runtime/TaskContext.h"

namespace indicore {

std::string ReplayTaskBase::taskName() const {
    if (!context_) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, sourceName_);
    return context_->name();
}

void ReplayTaskBase::finish() {
    // A task stepped by hand, without a scheduler, has no context to tell.
    if (!context_) return;
    // The context lets go of the task inside finish; keep the context until the call returns.
    auto context = context_;
    context->finish();
    context_.reset();
}

} // namespace indicore
