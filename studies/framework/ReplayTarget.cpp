#include "studies/framework/ReplayTarget.h"

#include "platform/Error.h"
#include "sessions/Session.h"
#include "sessions/SessionBuilder.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyTable.h"
#include "studies/framework/StudyValueListener.h"

namespace indicore {

void ReplayTarget::initialise(const std::shared_ptr<platform::Object>& target) {
    object = target;
    study = std::dynamic_pointer_cast<Study>(target);
    if (study) {
        isStudy = true;
        baseStudy = study->baseStudy();
        sessionBuilder = StudyTable::current()->item(study->id()).sessionBldr;
        return;
    }
    listener = std::dynamic_pointer_cast<StudyValueListener>(target);
    if (!listener) platform::raiseRuntimeError(platform::vberr::TypeMismatch, "Indicore25.ValueReplayTask::initialise");
}

int32_t ReplayTarget::resolveCount(int32_t numberOfValuesToReplay) const {
    if (isStudy && numberOfValuesToReplay == ReplayAsRequired) return study->numberOfBarsRequired();
    return numberOfValuesToReplay;
}

void ReplayTarget::deliverToStudy(StudyValueEvent& ev, const std::string& name) const {
    // A session that is already linked follows its source; only a private session that has not yet
    // been linked is moved by the replay (its builder refuses times once it is linkable).
    if (sessionBuilder && !sessionBuilder->Session()->isLinkable()) sessionBuilder->setSessionCurrentTime(ev.timestamp);
    ev.valueName = name;
    baseStudy->notify(ev);
}

void ReplayTarget::deliverToListener(StudyValueEvent& ev, const std::string& name) const {
    ev.valueName = name;
    listener->notify(ev);
}

} // namespace indicore
