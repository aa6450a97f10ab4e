#include "studies/framework/StudyValueCache.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "runtime/TasksGlobals.h"
#include "studies/framework/CacheReplayTask.h"
#include "velmora/UtilityGlobals.h"

namespace indicore {

namespace {
constexpr size_t kGrowingInitialRows = 1001;
}

std::shared_ptr<StudyValueCache> CreateStudyValueCache(int32_t cyclicSize, const std::string& valueName) {
    std::shared_ptr<StudyValueCache> cache(new StudyValueCache());
    cache->initialise(cyclicSize, valueName);
    return cache;
}

void StudyValueCache::initialise(int32_t cyclicSize, const std::string& valueName) {
    cyclicSize_ = cyclicSize > 0 ? cyclicSize : 0;
    rows_.assign(cyclicSize_ > 0 ? static_cast<size_t>(cyclicSize_) : kGrowingInitialRows, StudyValue{});
    valueName_ = valueName;
    currentIndex_ = -1;
    count_ = 0;
}

size_t StudyValueCache::refToIndex(int32_t ref) const {
    if (ref < 1 - count_ || ref > count_)
        throw platform::Error(platform::errors::InvalidArgument, "Indicore25.StudyValueCache::refToIndex",
                              std::to_string(ref) + " out of bounds");
    if (cyclicSize_ == 0) return static_cast<size_t>(ref <= 0 ? currentIndex_ + ref : ref - 1);
    if (ref <= 0) return static_cast<size_t>((cyclicSize_ + currentIndex_ + ref) % cyclicSize_);
    if (count_ >= cyclicSize_) return static_cast<size_t>((ref + currentIndex_) % cyclicSize_);
    return static_cast<size_t>(ref - 1);
}

void StudyValueCache::addValue(const platform::Variant& value, int32_t barNumber, platform::Date timestamp,
                               platform::Date barStartTime) {
    if (cyclicSize_ > 0) {
        if (count_ < cyclicSize_) {
            ++currentIndex_;
            ++count_;
        } else {
            currentIndex_ = (currentIndex_ + 1) % cyclicSize_;
        }
    } else {
        if (static_cast<size_t>(currentIndex_ + 1) == rows_.size()) rows_.resize(2 * (rows_.size() - 1) + 1);
        ++currentIndex_;
        ++count_;
    }
    StudyValue& row = rows_[static_cast<size_t>(currentIndex_)];
    row.value = value;
    row.barNumber = barNumber;
    row.timestamp = timestamp;
    row.barStartTime = barStartTime;
}

StudyValue StudyValueCache::getStudyValue(int32_t ref) const {
    return rows_[refToIndex(ref)];
}

platform::Variant StudyValueCache::getValue(int32_t ref) const {
    return rows_[refToIndex(ref)].value;
}

void StudyValueCache::updateValue(const platform::Variant& value, int32_t barNumber, platform::Date timestamp,
                                  platform::Date barStartTime, int32_t ref) {
    StudyValue& row = rows_[refToIndex(ref)];
    row.value = value;
    if (barNumber > 0) row.barNumber = barNumber;
    if (timestamp > 0) row.timestamp = timestamp;
    if (barStartTime > 0) row.barStartTime = barStartTime;
}

std::shared_ptr<tasks::TaskCompletion> StudyValueCache::replayValues(const std::shared_ptr<platform::Object>& target,
                                                                     const std::shared_ptr<Study>& sourceStudy,
                                                                     int32_t numberOfValuesToReplay,
                                                                     TaskDiscriminators discriminator,
                                                                     const std::string& taskName,
                                                                     const platform::Variant& taskData) {
    if (numberOfValuesToReplay < 0 && numberOfValuesToReplay != ReplayAll)
        throw platform::Error(platform::errors::InvalidArgument, "Indicore.StudyValueCache:replayValues",
                              "numberOfValuesToReplay must be >=0 or set to ReplayNumbers.ReplayAll");
    auto task = CreateCacheReplayTask(shared_from_this(), target, sourceStudy, numberOfValuesToReplay, discriminator);
    const std::string name = taskName.empty() ? velmora::generateGUIDString() : taskName;
    return tasks::startTask(task, tasks::PriorityNormal, name, taskData);
}

} // namespace indicore
