/*
 * Sets up a replay over one value cache and advances it by a single row on each run. The factory
 * fills in the task but does not start it. Setup settles the target, the input name and the first
 * position; run then moves that position up to the cache's end and finishes.
 */
#include "studies/framework/CacheReplayTask.h"

#include "platform/Error.h"
#include "runtime/TaskContext.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyDefinition.h"
#include "studies/framework/StudyValueCache.h"

namespace indicore {

std::shared_ptr<CacheReplayTask> CreateCacheReplayTask(const std::shared_ptr<StudyValueCache>& valueCache,
                                                       const std::shared_ptr<platform::Object>& target,
                                                       const std::shared_ptr<Study>& sourceStudy,
                                                       int32_t numberOfValuesToReplay,
                                                       TaskDiscriminators discriminator) {
    // The constructor is private, so make_shared could not reach it; this friend function can.
    std::shared_ptr<CacheReplayTask> task(new CacheReplayTask());
    task->initialise(valueCache, target, sourceStudy, numberOfValuesToReplay, discriminator);
    return task;
}

void CacheReplayTask::initialise(const std::shared_ptr<StudyValueCache>& valueCache,
                                 const std::shared_ptr<platform::Object>& target,
                                 const std::shared_ptr<Study>& sourceStudy, int32_t numberOfValuesToReplay,
                                 TaskDiscriminators discriminator) {
    cache_ = valueCache;
    sourceStudy_ = sourceStudy;
    valueName_ = valueCache->valueName();
    valueNames_ = {valueName_};
    discriminator_ = discriminator;
    target_.initialise(target);
    int32_t n = numberOfValuesToReplay;
    // A study receives the values under its first input's name, a listener under the cache's value
    // name.
    if (target_.isStudy) {
        notifyName_ = target_.study->StudyDefinition()->StudyInputDefinitions()->Item(1)->name();
        notifyNames_ = {notifyName_};
        n = target_.resolveCount(n);
    }
    startAtNewest(n, cache_->count());
}

void CacheReplayTask::run() {
    if (cache_->count() == 0 || nextPosition_ > cache_->count()) {
        finish();
        return;
    }
    // An empty row is not delivered, but still uses up a step.
    StudyValue row = cache_->getStudyValue(nextPosition_);
    if (!row.value.isEmpty()) {
        StudyValueEvent ev = replayEvent(std::move(row));
        if (target_.isStudy)
            target_.deliverToStudy(ev, notifyName_);
        else
            target_.deliverToListener(ev, valueName_);
    }
    ++nextPosition_;
    // The count is read again after delivery: with 5 rows, position 6 finishes, unless delivering
    // row 5 added a sixth.
    if (nextPosition_ > cache_->count()) finish();
}

} // namespace indicore
