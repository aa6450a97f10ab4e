// The thread's study table: one row per source and study, keyed by the study's id (compared without
// regard to case), in the order the rows were added; a row written back moves to the end. Holds every
// source and study strongly and nothing removes a study's row, so they live as long as the table.
// One table per thread, created at first use; reset() gives the thread a fresh one (for tests).
#pragma once
#include "platform/Object.h"
#include "platform/Text.h"
#include "studies/framework/StudyRecords.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

namespace indicore {

class StudyTable : public platform::Object {
public:
    static const std::shared_ptr<StudyTable>& current();
    static void reset();

    int32_t count() const { return static_cast<int32_t>(rows_.size()); }
    bool contains(const std::string& key) const { return index_.find(key) != index_.end(); }
    // A copy of the row; a key the table does not hold raises 5.
    StudyTableEntry item(const std::string& key) const;
    // The row itself, or nothing; valid until the row is removed.
    const StudyTableEntry* find(const std::string& key) const;
    // Appends the row under its studyID; a key already present raises 457.
    void add(const StudyTableEntry& row);
    // A key the table does not hold raises 5.
    void remove(const std::string& key);
    // Remove, then add: the row moves to the end.
    void writeBack(const StudyTableEntry& row);

    // The rows in order.
    const std::list<StudyTableEntry>& rows() const { return rows_; }

private:
    std::list<StudyTableEntry> rows_;
    std::unordered_map<std::string, std::list<StudyTableEntry>::iterator, platform::CaseInsensitiveHash,
                       platform::CaseInsensitiveEqual>
        index_;
};

} // namespace indicore
