// Builds and feeds a tree of studies over one stream of raw values. A client adds sources (input
// studies) and named inputs on them, asks for studies by name on top of a source or another study,
// starts them bottom up, and pushes every raw value through notifyInput. Studies are created through
// the thread's study-library registry and recorded in the thread's study table under unique ids; an
// identical request through the same manager returns the existing study. Each study gets a private
// session that follows its source's session once the study is live.
// User-interface thread only; replay tasks interleave with notifyInput.
#pragma once
#include "platform/Date.h"
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "platform/Variant.h"
#include "runtime/TaskCompletionListener.h"
#include "studies/framework/StudyRecords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace knobbox {
class Parameters;
}
namespace tasks {
class TaskCompletion;
}

namespace indicore {

class BarStudy;
class InputStudy;
class Study;

class StudyManager : public platform::Object,
                     public tasks::TaskCompletionListener,
                     public std::enable_shared_from_this<StudyManager> {
    // Only the library makes one; make_shared can still call the constructor.
    static platform::Passkey<StudyManager> key() { return {}; }

public:
    explicit StudyManager(platform::Passkey<StudyManager>);
    ~StudyManager() override;

    // source must be an input study; a second input of the same name on one source fails.
    int32_t addInput(const std::shared_ptr<Study>& source, const std::string& inputName, const std::string& description,
                     StudyInputTypes inputType, bool isDefault, double tickSize);
    // A new input study with this manager's session times, entered in the study table under its own id.
    std::shared_ptr<Study> addSource(const std::string& name);
    std::shared_ptr<Study> addStudy(const std::string& name, const std::shared_ptr<Study>& underlyingStudy,
                                    const std::vector<std::string>& inputValueNames,
                                    const std::shared_ptr<knobbox::Parameters>& parameters = nullptr,
                                    const std::string& libraryName = {}, int32_t numberOfValuesToCache = 0);
    // A copy of the input's row; a handle beyond the rows raises 9.
    InputDescriptor getInputDescriptor(int32_t inputHandle) const;
    void moveStudy(const std::shared_ptr<BarStudy>& studyToMove, const std::shared_ptr<InputStudy>& newInputStudy,
                   const std::vector<std::string>& inputValueNames);
    // A handle never given out raises 9. A receiver may let go of the manager during the call.
    void notifyInput(int32_t inputHandle, const platform::Variant& inputValue, platform::Date timestamp);
    void setInputTicksize(int32_t inputHandle, double tickSize);
    // Once per manager: times above 1.0 are reduced to their time of day. Applies to this manager's
    // own sources, and to the sources it adds later.
    void setSessionTimes(platform::Date sessionStartTime, platform::Date sessionEndTime);
    // Attaches the study to its underlying study; nothing when attached at once or already started,
    // else the completion of the replay that runs first. The session is linked once the study is live.
    std::shared_ptr<tasks::TaskCompletion> startStudy(const std::shared_ptr<Study>& pStudy,
                                                      int32_t numberOfValuesToReplay, const std::string& taskName = {},
                                                      const platform::Variant& taskData = {});

    // tasks::TaskCompletionListener
    void taskCompleted(tasks::TaskCompletionEvent& ev) override;

private:
    friend std::shared_ptr<StudyManager> createStudyManager();
    const InputDescriptor& input(int32_t inputHandle, const char* procedure) const;
    void linkStudySession(const std::string& studyId);

    std::vector<InputDescriptor> inputs_;
    // Per handle: the input's position among its source's values.
    std::vector<int32_t> inputPositions_;
    int32_t nextInputHandle_ = 0;
    std::vector<std::shared_ptr<InputStudy>> sources_;
    platform::Date sessionStartTime_ = 0;
    platform::Date sessionEndTime_ = 0;
    bool sessionTimesSet_ = false;
};

std::shared_ptr<StudyManager> createStudyManager();

} // namespace indicore
