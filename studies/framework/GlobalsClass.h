// The framework's global functions: the study-library registry, the factories of its value objects,
// caches, replay tasks and bar series, and the two standard value names. They keep no state of their
// own; the registry and the study table are per thread (StudyLibraryManager::current, StudyTable::current).
#pragma once
#include "platform/Date.h"
#include "studies/framework/StudyRecords.h"
#include "velmora/TimePeriodUnits.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace knobbox {
class Parameters;
}
namespace periodix {
class Session;
}

namespace indicore {

class Bars;
class CacheReplayTask;
class Study;
class StudyDefinition;
class StudyLibrary;
class StudyPoint;
class StudyValueCache;

// Registers a library (naming it first when a name is given) and returns it.
std::shared_ptr<StudyLibrary> AddStudyLibrary(const std::shared_ptr<StudyLibrary>& library,
                                              const std::string& name = {});
std::vector<StudyListEntry> availableStudies();
std::shared_ptr<Bars> CreateBars(int32_t barLength, velmora::TimePeriodUnits timeUnits,
                                 const std::shared_ptr<periodix::Session>& pSession, double tickSize = 0.01,
                                 int32_t numberOfBarsToCache = 0);
std::shared_ptr<CacheReplayTask> CreateCacheReplayTask(const std::shared_ptr<StudyValueCache>& valueCache,
                                                       const std::shared_ptr<platform::Object>& target,
                                                       const std::shared_ptr<Study>& sourceStudy,
                                                       int32_t numberOfValuesToReplay,
                                                       TaskDiscriminators discriminator);
std::shared_ptr<StudyPoint> CreateStudyPoint(platform::Date x, double y);
std::shared_ptr<StudyValueCache> CreateStudyValueCache(int32_t cyclicSize, const std::string& valueName);
std::string DefaultStudyValueName();
// The empty library name means any library.
std::shared_ptr<knobbox::Parameters> getStudyDefaultParameters(const std::string& studyName,
                                                               const std::string& libraryName = {});
std::shared_ptr<StudyDefinition> getStudyDefinition(const std::string& name, const std::string& libraryName = {});
std::string MovingAverageStudyValueName();
void RemoveStudyLibrary(const std::shared_ptr<StudyLibrary>& library);
void RemoveAllStudyLibraries();
bool setStudyDefaultParameters(const std::string& studyName, const std::string& libraryName,
                               const std::shared_ptr<knobbox::Parameters>& params);

} // namespace indicore
