#include "studies/framework/ReplayTaskBase.h"

#include "platform/Error.h"
#include "runtime/TaskContext.h"
#include "studies/framework/Study.h"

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

void ReplayTaskBase::startAtNewest(int32_t n, int32_t count) {
    if (n > count || n == ReplayAll) n = count;
    nextPosition_ = count - n + 1;
}

StudyValueEvent ReplayTaskBase::replayEvent(StudyValue&& row) const {
    StudyValueEvent ev;
    ev.source = sourceStudy_;
    ev.value = std::move(row.value);
    ev.timestamp = row.timestamp;
    ev.barNumber = row.barNumber;
    ev.barStartTime = row.barStartTime;
    return ev;
}

} // namespace indicore
