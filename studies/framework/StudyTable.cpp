/*
 * Keeps each thread's rows in a linked list, which holds their order, beside a hash index from
 * studyID to list position, which finds a row without walking the list. Adding and removing change
 * both together, so every index entry points at a live row.
 */
#include "studies/framework/StudyTable.h"

#include "platform/Error.h"
#include "platform/PerThread.h"

namespace indicore {

namespace {
const platform::PerThread<StudyTable> tTables(platform::ThreadServiceRank::Studies);
} // namespace

const std::shared_ptr<StudyTable>& StudyTable::current() {
    if (!tTables.peek()) tTables.get([] { return std::make_shared<StudyTable>(); });
    return tTables.peek();
}

void StudyTable::reset() {
    // Taken from the thread before it is dropped, so that destructors that reach the table find a fresh one.
    tTables.reset();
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
    // The new row is the last in the list. A list iterator stays valid while other rows come and
    // go, so the index can keep it.
    index_.emplace(row.studyID, std::prev(rows_.end()));
}

void StudyTable::remove(const std::string& key) {
    auto it = index_.find(key);
    if (it == index_.end())
        platform::raiseRuntimeError(platform::vberr::InvalidProcedureCall, "Indicore25.StudyTable::Remove");
    rows_.erase(it->second);
    // Erased by iterator, not by key: key may refer to text inside the row just destroyed.
    index_.erase(it);
}

void StudyTable::writeBack(const StudyTableEntry& row) {
    // The copy also keeps the key alive through the removal.
    StudyTableEntry copy = row; // row may be the stored one
    remove(copy.studyID);
    add(copy);
}

} // namespace indicore
