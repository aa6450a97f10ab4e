// The entry object of the common studies library. A host creates it with createStudyLib and adds it to
// the study framework's library manager, which from then on asks it by study name (the long or the short
// name, in any letter case, nothing trimmed) for new studies, their definitions and their default
// parameters, and for the list of its seventeen studies. An unknown name is no error: the answer is
// nothing, or false. The definitions and defaults live in the studies' definition modules, shared by
// every StudyLib object. User-interface thread only.
#pragma once
#include "studies/framework/StudyLibrary.h"

#include <memory>
#include <string>
#include <vector>

namespace indicata {

class StudyLib : public indicore::StudyLibrary, public std::enable_shared_from_this<StudyLib> {
public:
    StudyLib();

    std::string name() override;
    void name(const std::string& value) override;
    // A new, uninitialised study of the named row; nothing for an unknown name.
    std::shared_ptr<indicore::Study> createStudy(const std::string& name) override;
    // A copy of the seventeen long names, in the library's order.
    std::vector<std::string> getImplementedStudyNames() override;
    std::shared_ptr<knobbox::Parameters> getStudyDefaultParameters(const std::string& name) override;
    std::shared_ptr<indicore::StudyDefinition> getStudyDefinition(const std::string& name) override;
    // Keeps both; nothing reads them back.
    void initialise(const std::shared_ptr<indicore::StudyLibraryManager>& libManager, int32_t handle) override;
    // True, and a copy of params stored as the study's defaults, for a known name; false for an unknown
    // one. A known name without a collection raises 91 and keeps the stored defaults.
    bool setStudyDefaultParameters(const std::string& name,
                                   const std::shared_ptr<knobbox::Parameters>& params) override;
    void terminate() override;

private:
    std::string name_;
    std::vector<std::string> studyNames_;
    int32_t handle_ = 0;
};

std::shared_ptr<StudyLib> createStudyLib();

} // namespace indicata
