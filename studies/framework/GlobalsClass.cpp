#include "studies/framework/GlobalsClass.h"

#include "studies/framework/Bars.h"
#include "studies/framework/CacheReplayTask.h"
#include "studies/framework/StudyLibraryManager.h"
#include "studies/framework/StudyPoint.h"
#include "studies/framework/StudyValueCache.h"

namespace indicore {

std::shared_ptr<StudyLibrary> AddStudyLibrary(const std::shared_ptr<StudyLibrary>& library, const std::string& name) {
    return StudyLibraryManager::current()->Add(library, name);
}

std::vector<StudyListEntry> availableStudies() {
    return StudyLibraryManager::current()->availableStudies();
}

std::shared_ptr<Bars> CreateBars(int32_t barLength, velmora::TimePeriodUnits timeUnits,
                                 const std::shared_ptr<periodix::Session>& pSession, double tickSize,
                                 int32_t numberOfBarsToCache) {
    return Bars::create(barLength, timeUnits, pSession, tickSize, numberOfBarsToCache);
}

std::string DefaultStudyValueName() {
    return DefaultValueName;
}

std::shared_ptr<knobbox::Parameters> getStudyDefaultParameters(const std::string& studyName,
                                                               const std::string& libraryName) {
    return StudyLibraryManager::current()->getStudyDefaultParameters(studyName, libraryName);
}

std::shared_ptr<StudyDefinition> getStudyDefinition(const std::string& name, const std::string& libraryName) {
    return StudyLibraryManager::current()->getStudyDefinition(name, libraryName);
}

std::string MovingAverageStudyValueName() {
    return "MA";
}

void RemoveStudyLibrary(const std::shared_ptr<StudyLibrary>& library) {
    StudyLibraryManager::current()->RemoveStudyLibrary(library);
}

void RemoveAllStudyLibraries() {
    StudyLibraryManager::current()->RemoveAllStudyLibraries();
}

bool setStudyDefaultParameters(const std::string& studyName, const std::string& libraryName,
                               const std::shared_ptr<knobbox::Parameters>& params) {
    return StudyLibraryManager::current()->setStudyDefaultParameters(studyName, libraryName, params);
}

} // namespace indicore
