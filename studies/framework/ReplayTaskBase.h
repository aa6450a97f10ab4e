// What the two replay tasks share: the record a finished replay leaves for its completion handlers, the
// task's context, where a replay starts, the events it replays and the way it finishes. Library-only.
#pragma once
#include "runtime/Task.h"
#include "studies/framework/ReplayTarget.h"
#include "studies/framework/ValueReplayTask.h"

#include <memory>
#include <string>
#include <vector>

namespace tasks {
class TaskContext;
}

namespace indicore {

class ReplayTaskBase : public ValueReplayTask, public tasks::Task {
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

protected:
    // sourceName names the class in the error raised by taskName once the task has finished.
    explicit ReplayTaskBase(const char* sourceName) : sourceName_(sourceName) {}
    // Tells the context that the replay is done; the task then lets go of it.
    void finish();
    // Starts at the first of the newest n of count cached values; ReplayAll, or more than there are,
    // replays them all.
    void startAtNewest(int32_t n, int32_t count);
    // The event that replays one cached row as though the source study published it now.
    StudyValueEvent replayEvent(StudyValue&& row) const;

    std::shared_ptr<tasks::TaskContext> context_;
    ReplayTarget target_;
    std::shared_ptr<Study> sourceStudy_;
    TaskDiscriminators discriminator_ = TaskAddStudy;
    int32_t nextPosition_ = 1;
    std::string valueName_;
    std::vector<std::string> valueNames_;
    std::string notifyName_;
    std::vector<std::string> notifyNames_;

private:
    const char* sourceName_;
};

} // namespace indicore
