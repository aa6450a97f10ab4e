// The value listeners of one study and the value each listens to, compared without regard to case.
// Rows keep the order of adding; a removed listener leaves an empty row, so the count never goes down.
// Holds its listeners strongly. User-interface thread only.
#pragma once
#include "platform/Object.h"
#include "studies/framework/StudyRecords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace indicore {

class StudyValueListener;

class StudyValueListeners : public platform::Object {
public:
    StudyValueListeners();

    // A listener added twice is notified twice.
    void add(const std::shared_ptr<StudyValueListener>& listener, const std::string& valueName);
    // Calls every listener of ev's value with the caller's own record; rows added meanwhile wait.
    void notify(StudyValueEvent& ev);
    // Empties every row that holds that very object.
    void remove(const std::shared_ptr<StudyValueListener>& listener);

    int32_t count() const { return static_cast<int32_t>(rows_.size()); }

private:
    struct Row {
        std::shared_ptr<StudyValueListener> listener;
        std::string valueName; // upper-cased
    };
    std::vector<Row> rows_;
};

} // namespace indicore
