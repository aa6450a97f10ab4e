// What a finished replay task tells its completion handlers: what it was for (attach a study or a
// listener), its target and source, and the value names it replayed.
#pragma once
#include "platform/Object.h"
#include "studies/framework/StudyRecords.h"

#include <memory>
#include <string>
#include <vector>

namespace indicore {

class Study;

class ValueReplayTask {
public:
    virtual ~ValueReplayTask() = default;
    virtual TaskDiscriminators discriminator() const = 0;
    virtual const std::string& notifyName() const = 0;
    virtual const std::vector<std::string>& notifyNames() const = 0;
    virtual std::shared_ptr<Study> sourceStudy() const = 0;
    virtual std::shared_ptr<platform::Object> target() const = 0;
    // The name of the task's context; fails once the task has finished.
    virtual std::string taskName() const = 0;
    virtual const std::string& valueName() const = 0;
    virtual const std::vector<std::string>& valueNames() const = 0;
};

} // namespace indicore
