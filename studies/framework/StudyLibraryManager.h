// The registry of study libraries: one per thread, created at first use. Libraries are asked in the
// order they were registered; a library's handle is the index of its row, from 0, and handles are never
// reused (a removed library leaves an empty row). Holds its libraries strongly. Libraries report their
// errors through errorInLibrary and fatalErrorInLibrary with the handle they were given.
#pragma once
#include "platform/Event.h"
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "studies/framework/StudyRecords.h"
#include "velmora/ErrorEvent.h"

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
class StudyLibrary;

class StudyLibraryManager : public platform::Object, public std::enable_shared_from_this<StudyLibraryManager> {
    // Only the library makes one; make_shared can still call the constructor.
    static platform::Passkey<StudyLibraryManager> key() { return {}; }

public:
    explicit StudyLibraryManager(platform::Passkey<StudyLibraryManager>) {}

    static const std::shared_ptr<StudyLibraryManager>& current();
    // Gives the thread a fresh registry (for tests); the old one's libraries are not terminated.
    static void reset();
    // library-only: empties the rows of a registry the thread lets go of, so that libraries holding it do
    // not keep it alive.
    static void retire(platform::LibraryKey, StudyLibraryManager& registry);

    // The empty library name means any library: the first, in registration order, that answers.
    std::shared_ptr<Study> createStudy(const std::string& studyName, const std::string& libName);
    void errorInLibrary(int32_t errorCode, const std::string& errorMessage, int32_t libHandle);
    void fatalErrorInLibrary(int32_t errorCode, const std::string& source, const std::string& errorMessage,
                             int32_t libHandle);

    platform::Event<velmora::ErrorEvent&> FatalStudyLibraryError;
    platform::Event<velmora::ErrorEvent&> StudyLibraryError;

    // library-only
    std::shared_ptr<StudyLibrary> Add(platform::LibraryKey, const std::shared_ptr<StudyLibrary>& library,
                                      const std::string& name = {});
    std::vector<StudyListEntry> availableStudies(platform::LibraryKey);
    std::shared_ptr<StudyDefinition> getStudyDefinition(platform::LibraryKey, const std::string& studyName,
                                                        const std::string& libName);
    std::shared_ptr<knobbox::Parameters> getStudyDefaultParameters(platform::LibraryKey, const std::string& studyName,
                                                                   const std::string& libName);
    bool setStudyDefaultParameters(platform::LibraryKey, const std::string& studyName, const std::string& libName,
                                   const std::shared_ptr<knobbox::Parameters>& params);
    void RemoveStudyLibrary(platform::LibraryKey, const std::shared_ptr<StudyLibrary>& library);
    void RemoveAllStudyLibraries(platform::LibraryKey);

private:
    struct Row {
        std::string name;
        std::shared_ptr<StudyLibrary> library;
    };
    template <class Answer, class Ask> Answer lookup(const std::string& libName, Ask ask);
    std::shared_ptr<platform::Object> librarySource(int32_t libHandle, const char* procedure) const;

    std::vector<Row> rows_;
    int32_t lastIndex_ = -1;
};

} // namespace indicore
