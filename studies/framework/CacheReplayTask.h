// Replays the newest values of one StudyValueCache to a late study or listener, one row per task step,
// oldest first; values added to the cache while it runs are delivered too. When it finishes, its
// completion handlers read through ValueReplayTask what to attach. Made by StudyValueCache::replayValues
// (which starts it) or by CreateCacheReplayTask (which only sets it up). While it runs, the scheduler's
// task context holds it and it holds its target, source study and cache.
#pragma once
#include "runtime/Task.h"
#include "studies/framework/ReplayTarget.h"
#include "studies/framework/ValueReplayTask.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace indicore {

class StudyValueCache;

class CacheReplayTask : public ValueReplayTask, public tasks::Task {
public:
    TaskDiscriminators discriminator() const override { return discriminator_; }
    const std::string& notifyName() const override { return notifyName_; }
    const std::vector<std::string>& notifyNames() const override { return notifyNames_; }
    std::shared_ptr<Study> sourceStudy() const override { return sourceStudy_; }
    std::shared_ptr<platform::Object> target() const override { return target_.object; }
    std::string taskName() const override;
    const std::string& valueName() const override { return valueName_; }
    const std::vector<std::string>& valueNames() const override { return valueNames_; }

    // tasks::Task
    std::string TaskName() const override { return taskName(); }
    void TaskContext(std::shared_ptr<tasks::TaskContext> value) override { context_ = std::move(value); }
    void run() override;

private:
    friend std::shared_ptr<CacheReplayTask> CreateCacheReplayTask(const std::shared_ptr<StudyValueCache>&,
                                                                  const std::shared_ptr<platform::Object>&,
                                                                  const std::shared_ptr<Study>&, int32_t,
                                                                  TaskDiscriminators);
    CacheReplayTask() = default;
    void initialise(const std::shared_ptr<StudyValueCache>& valueCache, const std::shared_ptr<platform::Object>& target,
                    const std::shared_ptr<Study>& sourceStudy, int32_t numberOfValuesToReplay,
                    TaskDiscriminators discriminator); // library-only
    void finish();

    std::shared_ptr<tasks::TaskContext> context_;
    ReplayTarget target_;
    std::shared_ptr<Study> sourceStudy_;
    TaskDiscriminators discriminator_ = TaskAddStudy;
    std::shared_ptr<StudyValueCache> cache_;
    int32_t nextPosition_ = 1;
    std::string valueName_;
    std::vector<std::string> valueNames_;
    std::string notifyName_;
    std::vector<std::string> notifyNames_;
};

std::shared_ptr<CacheReplayTask> CreateCacheReplayTask(const std::shared_ptr<StudyValueCache>& valueCache,
                                                       const std::shared_ptr<platform::Object>& target,
                                                       const std::shared_ptr<Study>& sourceStudy,
                                                       int32_t numberOfValuesToReplay,
                                                       TaskDiscriminators discriminator);

} // namespace indicore
