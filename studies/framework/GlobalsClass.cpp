/*
 * Forwards the framework's free functions, most of them to the study-library manager, and adds the
 * library key those calls ask for, so that callers need not supply one. The manager is looked up
 * afresh on each call, so a library added on one thread is not found from another. Bar series and
 * the standard value names are produced without the manager.
 */
#include "studies/framework/GlobalsClass.h"

#include "platform/LibraryKeyInternal.h"
#include "studies/framework/Bars.h"
#include "studies/framework/CacheReplayTask.h"
#include "studies/framework/StudyLibraryManager.h"
#include "studies/framework/StudyPoint.h"
#include "studies/framework/StudyValueCache.h"

namespace indicore {

std::shared_ptr<StudyLibrary> AddStudyLibrary(const std::shared_ptr<StudyLibrary>& library, const std::string& name) {
    return StudyLibraryManager::current()->Add(platform::libraryKey, library, name);
}

std::vector<StudyListEntry> availableStudies() {
    return StudyLibraryManager::current()->availableStudies(platform::libraryKey);
}

std::shared_ptr<Bars> CreateBars(int32_t barLength, velmora::TimePeriodUnits timeUnits,
                                 const std::shared_ptr<periodix::Session>& pSession, double tickSize,
                                 int32_t numberOfBarsToCache) {
    // Goes straight to Bars, with the arguments passed on unchanged, including the tick size and
    // cache count that the declaration fills in.
    return Bars::create(platform::libraryKey, barLength, timeUnits, pSession, tickSize, numberOfBarsToCache);
}

std::string DefaultStudyValueName() {
    return DefaultValueName;
}

std::shared_ptr<knobbox::Parameters> getStudyDefaultParameters(const std::string& studyName,
                                                               const std::string& libraryName) {
    return StudyLibraryManager::current()->getStudyDefaultParameters(platform::libraryKey, studyName, libraryName);
}

std::shared_ptr<StudyDefinition> getStudyDefinition(const std::string& name, const std::string& libraryName) {
    return StudyLibraryManager::current()->getStudyDefinition(platform::libraryKey, name, libraryName);
}

std::string MovingAverageStudyValueName() {
    // Written out here, unlike the default name, which comes from a constant; changing this text
    // changes the name handed to every caller.
    return "MA";
}

void RemoveStudyLibrary(const std::shared_ptr<StudyLibrary>& library) {
    StudyLibraryManager::current()->RemoveStudyLibrary(platform::libraryKey, library);
}

void RemoveAllStudyLibraries() {
    StudyLibraryManager::current()->RemoveAllStudyLibraries(platform::libraryKey);
}

bool setStudyDefaultParameters(const std::string& studyName, const std::string& libraryName,
                               const std::shared_ptr<knobbox::Parameters>& params) {
    // Nothing is checked here: a null params reaches the manager as it is, and the manager's
    // answer is returned untouched.
    return StudyLibraryManager::current()->setStudyDefaultParameters(platform::libraryKey, studyName, libraryName,
                                                                     params);
}

} // namespace indicore
