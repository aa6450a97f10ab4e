// Replays several named values of a study at once, reading them through the study's getStudyValue, so
// that a dependant with several inputs receives all of them for one position before the next. One
// position per task step, oldest first; values the source adds meanwhile are delivered too. Made and
// started by the study foundation. While it runs, the scheduler's task context holds it.
#pragma once
#include "runtime/Task.h"
#include "studies/framework/ReplayTarget.h"
#include "studies/framework/ValueReplayTask.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace indicore {

class StudyValueReplayTask : public ValueReplayTask, public tasks::Task {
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

    // library-only
    static std::shared_ptr<StudyValueReplayTask>
    create(const std::shared_ptr<platform::Object>& target, const std::shared_ptr<Study>& sourceStudy,
           const std::vector<std::string>& readNames, const std::vector<std::string>& deliveryNames,
           int32_t numberOfValuesToReplay, const std::vector<std::string>& valueNames,
           const std::vector<std::string>& notifyNames, TaskDiscriminators discriminator);

private:
    StudyValueReplayTask() = default;
    void step();
    void finish();

    std::shared_ptr<tasks::TaskContext> context_;
    ReplayTarget target_;
    std::shared_ptr<Study> sourceStudy_;
    TaskDiscriminators discriminator_ = TaskAddStudy;
    int32_t nextPosition_ = 1;
    int stage_ = 0;
    std::vector<std::string> readNames_;
    std::vector<std::string> deliveryNames_;
    std::string valueName_;
    std::vector<std::string> valueNames_;
    std::string notifyName_;
    std::vector<std::string> notifyNames_;
};

} // namespace indicore
