#include "studies/framework/StudyValueListeners.h"

#include "platform/Text.h"
#include "studies/framework/StudyValueListener.h"

namespace indicore {

StudyValueListeners::StudyValueListeners() {
    rows_.reserve(11);
}

void StudyValueListeners::add(const std::shared_ptr<StudyValueListener>& listener, const std::string& valueName) {
    if (rows_.size() == rows_.capacity()) rows_.reserve(rows_.size() + 10);
    rows_.push_back(Row{listener, platform::UCase(valueName)});
}

void StudyValueListeners::notify(StudyValueEvent& ev) {
    const size_t count = rows_.size();
    for (size_t i = 0; i < count; ++i) {
        if (!rows_[i].listener) continue;
        // Comparing without regard to case matches the upper-cased row name as upper-casing the event's
        // name would, without making a text per row.
        if (!platform::iequals(rows_[i].valueName, ev.valueName)) continue;
        // Kept alive for the call: the listener may remove itself, emptying the row that holds it.
        std::shared_ptr<StudyValueListener> listener = rows_[i].listener;
        listener->notify(ev);
    }
}

void StudyValueListeners::remove(const std::shared_ptr<StudyValueListener>& listener) {
    for (size_t i = rows_.size(); i-- > 0;) {
        if (rows_[i].listener && rows_[i].listener == listener) {
            rows_[i].listener.reset();
            rows_[i].valueName.clear();
        }
    }
}

} // namespace indicore
