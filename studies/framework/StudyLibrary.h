// The interface of a study library: a plug-in that offers studies by name. A host hands a library
// object to AddStudyLibrary; the registry calls initialise once at registration and terminate at
// removal. Answers of "nothing" (and false) let the registry move on to the next library.
#pragma once
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace knobbox {
class Parameters;
}

namespace indicore {

class Study;
class StudyDefinition;
class StudyLibraryManager;

class StudyLibrary : public virtual platform::Object {
public:
    virtual std::string name() = 0;
    virtual void name(const std::string& value) = 0;
    // A new, uninitialised study, or nothing when the library does not offer it.
    virtual std::shared_ptr<Study> createStudy(const std::string& name) = 0;
    virtual std::vector<std::string> getImplementedStudyNames() = 0;
    virtual std::shared_ptr<knobbox::Parameters> getStudyDefaultParameters(const std::string& name) = 0;
    virtual std::shared_ptr<StudyDefinition> getStudyDefinition(const std::string& name) = 0;
    // The library keeps both and passes the handle back when it reports errors to the registry.
    virtual void initialise(const std::shared_ptr<StudyLibraryManager>& libManager, int32_t handle) = 0;
    virtual bool setStudyDefaultParameters(const std::string& name,
                                           const std::shared_ptr<knobbox::Parameters>& params) = 0;
    virtual void terminate() = 0;
};

} // namespace indicore
