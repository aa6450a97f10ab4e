/*
 * Replays a study's cached values to another study or to a listener, one cache position per run.
 * Each run reads every requested name at the current position, delivers those that hold a value
 * and moves on by one, finishing once it is past the last cached position. Errors leave run with
 * the stage reached added to their source.
 */
#include "studies/framework/StudyValueReplayTask.h"

#include "platform/Error.h"
#include "runtime/TaskContext.h"
#include "studies/framework/Study.h"

namespace indicore {

std::shared_ptr<StudyValueReplayTask>
StudyValueReplayTask::create(platform::LibraryKey, const std::shared_ptr<platform::Object>& target,
                             const std::shared_ptr<Study>& sourceStudy, const std::vector<std::string>& readNames,
                             const std::vector<std::string>& deliveryNames, int32_t numberOfValuesToReplay,
                             const std::vector<std::string>& valueNames, const std::vector<std::string>& notifyNames,
                             TaskDiscriminators discriminator) {
    std::shared_ptr<StudyValueReplayTask> task(new StudyValueReplayTask());
    task->sourceStudy_ = sourceStudy;
    task->readNames_ = readNames;
    task->deliveryNames_ = deliveryNames;
    task->valueNames_ = valueNames;
    task->notifyNames_ = notifyNames;
    task->valueName_ = valueNames.empty() ? std::string() : valueNames[0];
    task->notifyName_ = notifyNames.empty() ? std::string() : notifyNames[0];
    task->discriminator_ = discriminator;
    task->target_.initialise(target);
    // The target resolves the count, so initialise must come first; sourceStudy is dereferenced
    // here and must not be null.
    task->startAtNewest(task->target_.resolveCount(numberOfValuesToReplay), sourceStudy->numberOfCachedValues());
    return task;
}

void StudyValueReplayTask::run() {
    try {
        step();
    } catch (const platform::Error& e) {
        // The documented source: the member, a point and the stage reached.
        throw platform::Error(
            e.number(),
            platform::chainSource("Indicore.StudyValueReplayTask::Task_run." + std::to_string(stage_), e.source()),
            e.description());
    }
}

void StudyValueReplayTask::step() {
    stage_ = 100;
    int32_t count = sourceStudy_->numberOfCachedValues();
    if (count == 0 || nextPosition_ > count) {
        finish();
        return;
    }
    for (size_t i = 0; i < readNames_.size(); ++i) {
        // Set before the call it covers, and again for each name, so a throwing getStudyValue is
        // reported as Task_run.200.
        stage_ = 200;
        StudyValue row = sourceStudy_->getStudyValue(readNames_[i], nextPosition_);
        if (row.value.isEmpty()) continue;
        StudyValueEvent ev = replayEvent(std::move(row));
        if (target_.isStudy) {
            stage_ = 300;
            target_.deliverToStudy(ev, i < deliveryNames_.size() ? deliveryNames_[i] : std::string());
        } else {
            stage_ = 400;
            target_.deliverToListener(ev, readNames_[i]);
        }
    }
    ++nextPosition_;
    stage_ = 100;
    // Read again because the count may have grown during delivery: with 5 cached, finishing
    // position 5 calls finish at once, but if there are now 6, position 6 is left for the next
    // run.
    count = sourceStudy_->numberOfCachedValues();
    if (nextPosition_ > count) finish();
}

} // namespace indicore
