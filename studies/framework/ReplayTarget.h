// The receiving end of a replay task: a study (values go to its base study, under its input names, and
// its private session follows the replayed times) or a study-value listener. Library-only.
#pragma once
#include "platform/Date.h"
#include "platform/Object.h"
#include "studies/framework/StudyRecords.h"

#include <cstdint>
#include <memory>
#include <string>

namespace periodix {
class SessionBuilder;
}

namespace indicore {

class Study;
class StudyValueListener;

struct ReplayTarget {
    // Sets the target up; for a study, reads its row in the thread's study table. A target that is
    // neither a study nor a listener raises 13; a study the table does not hold, the table's error.
    void initialise(const std::shared_ptr<platform::Object>& target);
    // ReplayAsRequired becomes the target study's numberOfBarsRequired.
    int32_t resolveCount(int32_t numberOfValuesToReplay) const;
    // Moves the study's session to the value's time and delivers ev under the given name.
    void deliverToStudy(StudyValueEvent& ev, const std::string& name) const;
    void deliverToListener(StudyValueEvent& ev, const std::string& name) const;

    std::shared_ptr<platform::Object> object;
    bool isStudy = false;
    std::shared_ptr<Study> study;
    std::shared_ptr<Study> baseStudy;
    std::shared_ptr<StudyValueListener> listener;
    std::shared_ptr<periodix::SessionBuilder> sessionBuilder;
};

} // namespace indicore
