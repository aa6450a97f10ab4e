// The callback through which a client receives the values a study publishes. Live values arrive with
// the study's own value name; the same record goes to every listener of that value in turn.
#pragma once
#include "platform/Object.h"
#include "studies/framework/StudyRecords.h"

namespace indicore {

class StudyValueListener : public virtual platform::Object {
public:
    virtual void notify(StudyValueEvent& ev) = 0;
};

} // namespace indicore
