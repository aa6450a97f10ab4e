// The history of one named value of one study: for each value, the value with its bar number,
// timestamp and bar start time. Either a ring of a fixed number of rows that overwrites its oldest, or
// a store that grows without bound; chosen once at set-up. Rows are addressed by ref: 0 the newest, -1
// the one before, back to 1 - count; 1 the oldest, count the newest. An object value is held by
// reference. Made only by the framework (CreateStudyValueCache, study foundations, bar series).
// User-interface thread only; a replay task may read it between its own steps.
#pragma once
#include "platform/Date.h"
#include "platform/Object.h"
#include "platform/Variant.h"
#include "studies/framework/StudyRecords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tasks {
class TaskCompletion;
}

namespace indicore {

class Study;

class StudyValueCache : public platform::Object, public std::enable_shared_from_this<StudyValueCache> {
public:
    int32_t count() const { return count_; }
    int32_t cyclicSize() const { return cyclicSize_; }
    const std::string& valueName() const { return valueName_; }

    void addValue(const platform::Variant& value, int32_t barNumber = 0, platform::Date timestamp = 0,
                  platform::Date barStartTime = 0);
    // A copy of the whole row (an object value as the same reference).
    StudyValue getStudyValue(int32_t ref = 0) const;
    platform::Variant getValue(int32_t ref = 0) const;
    // Starts a replay of the newest values to a study or a study-value listener; the caller registers
    // for the completion. numberOfValuesToReplay is n >= 0 or ReplayAll.
    std::shared_ptr<tasks::TaskCompletion>
    replayValues(const std::shared_ptr<platform::Object>& target, const std::shared_ptr<Study>& sourceStudy,
                 int32_t numberOfValuesToReplay, TaskDiscriminators discriminator = TaskAddStudy,
                 const std::string& taskName = {}, const platform::Variant& taskData = {});
    // Replaces the value of the row at ref; bar number, timestamp and bar start time only when above 0.
    void updateValue(const platform::Variant& value, int32_t barNumber = 0, platform::Date timestamp = 0,
                     platform::Date barStartTime = 0, int32_t ref = 0);

private:
    friend std::shared_ptr<StudyValueCache> CreateStudyValueCache(int32_t cyclicSize, const std::string& valueName);
    StudyValueCache() = default;
    void initialise(int32_t cyclicSize, const std::string& valueName); // library-only
    size_t refToIndex(int32_t ref) const;

    std::vector<StudyValue> rows_;
    int32_t currentIndex_ = -1;
    int32_t count_ = 0;
    int32_t cyclicSize_ = 0;
    std::string valueName_;
};

// A cyclicSize of 0 or below makes a cache that grows without bound.
std::shared_ptr<StudyValueCache> CreateStudyValueCache(int32_t cyclicSize, const std::string& valueName);

} // namespace indicore
