// Replays the newest values of one StudyValueCache to a late study or listener, one row per task step,
// oldest first; values added to the cache while it runs are delivered too. When it finishes, its
// completion handlers read through ValueReplayTask what to attach. Made by StudyValueCache::replayValues
// (which starts it) or by CreateCacheReplayTask (which only sets it up). While it runs, the scheduler's
// task context holds it and it holds its target, source study and cache.
#pragma once
#include "studies/framework/ReplayTaskBase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace indicore {

class StudyValueCache;

class CacheReplayTask : public ReplayTaskBase {
public:
    // tasks::Task
    void run() override;

private:
    friend std::shared_ptr<CacheReplayTask> CreateCacheReplayTask(const std::shared_ptr<StudyValueCache>&,
                                                                  const std::shared_ptr<platform::Object>&,
                                                                  const std::shared_ptr<Study>&, int32_t,
                                                                  TaskDiscriminators);
    CacheReplayTask() : ReplayTaskBase("Indicore25.CacheReplayTask::taskName") {}
    void initialise(const std::shared_ptr<StudyValueCache>& valueCache, const std::shared_ptr<platform::Object>& target,
                    const std::shared_ptr<Study>& sourceStudy, int32_t numberOfValuesToReplay,
                    TaskDiscriminators discriminator); // library-only

    std::shared_ptr<StudyValueCache> cache_;
};

std::shared_ptr<CacheReplayTask> CreateCacheReplayTask(const std::shared_ptr<StudyValueCache>& valueCache,
                                                       const std::shared_ptr<platform::Object>& target,
                                                       const std::shared_ptr<Study>& sourceStudy,
                                                       int32_t numberOfValuesToReplay,
                                                       TaskDiscriminators discriminator);

} // namespace indicore
