#include "studies/framework/StudyTable.h"

#include "platform/Error.h"

namespace indicore {

namespace {
std::shared_ptr<StudyTable>& threadTable() {
    thread_local std::shared_ptr<StudyTable> table;
    return table;
}
} // namespace

const std::shared_ptr<StudyTable>& StudyTable::current() {
    auto& table = threadTable();
    if (!table) table = std::make_shared<StudyTable>();
    return table;
}

void StudyTable::reset() {
    // Dropped outside the slot, so that destructors that reach the table find a fresh one.
    auto old = std::move(threadTable());
    threadTable().reset();
    old.reset();
}

StudyTableEntry StudyTable::item(const std::string& key) const {
    auto it = index_.find(key);
    if (it == index_.end())
        platform::raiseRuntimeError(platform::vberr::InvalidProcedureCall, "Indicore25.StudyTable::Item");
    return *it->second;
}

const StudyTableEntry* StudyTable::find(const std::string& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &*it->second;
}

void StudyTable::add(const StudyTableEntry& row) {
    if (contains(row.studyID)) platform::raiseRuntimeError(platform::vberr::DuplicateKey, "Indicore25.StudyTable::Add");
    rows_.push_back(row);
    index_.emplace(row.studyID, std::prev(rows_.end()));
}

void StudyTable::remove(const std::string& key) {
    auto it = index_.find(key);
    if (it == index_.end())
        platform::raiseRuntimeError(platform::vberr::InvalidProcedureCall, "Indicore25.StudyTable::Remove");
    rows_.erase(it->second);
    index_.erase(it);
}

void StudyTable::writeBack(const StudyTableEntry& row) {
    StudyTableEntry copy = row; // row may be the stored one
    remove(copy.studyID);
    add(copy);
}

} // namespace indicore
