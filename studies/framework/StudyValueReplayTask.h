// Replays several named values of a study at once, reading them through the study's getStudyValue, so
// that a dependant with several inputs receives all of them for one position before the next. One
// position per task step, oldest first; values the source adds meanwhile are delivered too. Made and
// started by the study foundation. While it runs, the scheduler's task context holds it.
#pragma once
#include "platform/Passkey.h"
#include "studies/framework/ReplayTaskBase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace indicore {

class StudyValueReplayTask : public ReplayTaskBase {
public:
    // tasks::Task
    void run() override;

    // library-only
    static std::shared_ptr<StudyValueReplayTask>
    create(platform::LibraryKey, const std::shared_ptr<platform::Object>& target,
           const std::shared_ptr<Study>& sourceStudy, const std::vector<std::string>& readNames,
           const std::vector<std::string>& deliveryNames, int32_t numberOfValuesToReplay,
           const std::vector<std::string>& valueNames, const std::vector<std::string>& notifyNames,
           TaskDiscriminators discriminator);

private:
    StudyValueReplayTask() : ReplayTaskBase("Indicore25.StudyValueReplayTask::taskName") {}
    void step();

    int stage_ = 0;
    std::vector<std::string> readNames_;
    std::vector<std::string> deliveryNames_;
};

} // namespace indicore
