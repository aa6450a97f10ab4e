/*
 * Delivers a study value to the listeners registered under its name, in the order they were added.
 * Each row's name is matched in advance to a position among the outputs; from those positions come
 * a taken mark per output and, where a single row listens, a direct route to its listener.
 * Changing the rows or the outputs rebuilds both and moves the version on. A pass walks rows by
 * index up to a count taken at its start, so removal empties a row instead of erasing it.
 */
#include "studies/framework/StudyValueListeners.h"

#include "platform/Check.h"
#include "platform/ScopeGuard.h"
#include "platform/Text.h"
#include "studies/framework/StudyValueListener.h"

namespace indicore {

StudyValueListeners::StudyValueListeners() {
    rows_.reserve(11);
}

// Scans on after the first match to find a second: with outputs High, Low and HIGH, "low" gives 1,
// "high" gives kAmbiguous and "close" gives kNoOutput.
int32_t StudyValueListeners::outputOf(const std::string& valueName) const {
    int32_t found = kNoOutput;
    for (size_t i = 0; i < outputs_.size(); ++i) {
        if (!platform::iequals(outputs_[i], valueName)) continue;
        if (found != kNoOutput) return kAmbiguous;
        found = static_cast<int32_t>(i);
    }
    return found;
}

void StudyValueListeners::outputs(platform::LibraryKey, const std::vector<std::string>& names) {
    outputs_ = names;
    for (auto& row : rows_)
        row.output = outputOf(row.valueName);
    markTaken();
}

void StudyValueListeners::markTaken() {
    // Every change of the rows or the outputs ends here: a publisher's route sees it by the version.
    const uint64_t before = version_;
    const uint64_t sharedBefore = sharedVersion_ ? *sharedVersion_ : 0;
    markTakenAgain();
    TK_CHECK(version_ != before && (!sharedVersion_ || *sharedVersion_ != sharedBefore));
    TK_CHECK(verify());
}

bool StudyValueListeners::verify() const {
    if (taken_.size() != outputs_.size() || routes_.size() != outputs_.size()) return false;
    bool ambiguous = false;
    for (const Row& row : rows_) {
        if (!row.listener) continue;
        if (row.output != outputOf(row.valueName)) return false;
        ambiguous = ambiguous || row.output == kAmbiguous;
    }
    for (size_t i = 0; i < outputs_.size(); ++i) {
        const auto output = static_cast<int32_t>(i);
        size_t takers = 0;
        size_t last = 0;
        for (size_t r = 0; r < rows_.size(); ++r) {
            const Row& row = rows_[r];
            if (!row.listener || (row.output != output && row.output != kAmbiguous)) continue;
            if (takers++ == 0) last = r;
        }
        if (taken_.test(output) != (takers != 0)) return false;
        const Route& route = routes_[i];
        // An ambiguous row could take an output by name at any time, so while one exists no output
        // may keep a route.
        if (ambiguous || takers != 1) {
            if (route.listener) return false;
            continue;
        }
        if (route.listener != rows_[last].listener.get() || route.next != last + 1 || route.end != rows_.size())
            return false;
    }
    return true;
}

void StudyValueListeners::markTakenAgain() {
    ++version_;
    if (sharedVersion_) ++*sharedVersion_;
    taken_.reset(outputs_.size());
    routes_.assign(outputs_.size(), Route{});
    bool ambiguous = false;
    std::vector<int32_t> rowsOf(outputs_.size(), 0);
    for (size_t r = 0; r < rows_.size(); ++r) {
        const Row& row = rows_[r];
        if (!row.listener) continue;
        if (row.output == kAmbiguous) ambiguous = true;
        for (size_t i = 0; i < taken_.size(); ++i)
            if (row.output == kAmbiguous || row.output == static_cast<int32_t>(i)) taken_.set(i);
        // Only an output's first row writes its route; a second raises the count to 2 and the loop
        // below clears it. With rows for outputs 0, 1 and 0, output 1 keeps next 2 and end 3,
        // while output 0 ends with no route.
        if (row.output >= 0 && ++rowsOf[static_cast<size_t>(row.output)] == 1)
            routes_[static_cast<size_t>(row.output)] =
                Route{row.listener.get(), static_cast<uint32_t>(r + 1), static_cast<uint32_t>(rows_.size())};
    }
    for (size_t i = 0; i < outputs_.size(); ++i)
        if (ambiguous || rowsOf[i] != 1) routes_[i] = Route{};
}

void StudyValueListeners::add(const std::shared_ptr<StudyValueListener>& listener, const std::string& valueName) {
    if (rows_.size() == rows_.capacity()) rows_.reserve(rows_.size() + 10);
    std::string name = platform::UCase(valueName);
    const int32_t output = outputOf(name);
    rows_.push_back(Row{listener, std::move(name), output});
    // Needed even when the new row matches no output, since each route's end must equal the row
    // count.
    markTaken();
}

// The event's name is read afresh for each row, so a listener that renames the record redirects it
// for the rows still to come.
void StudyValueListeners::notifyFrom(size_t first, size_t count, StudyValueEvent& ev) {
    for (size_t i = first; i < count; ++i) {
        if (!rows_[i].listener) continue;
        // Comparing without regard to case matches the upper-cased row name as upper-casing the event's
        // name would, without making a text per row.
        if (!platform::iequals(rows_[i].valueName, ev.valueName)) continue;
        call(i, ev);
    }
}

void StudyValueListeners::notifyRowsInGeneral(StudyValueEvent& ev, int32_t output) {
    const size_t count = rows_.size();
    ++notifying_;
    platform::ScopeGuard done([this] { endNotification(); });
    for (size_t i = 0; i < count; ++i) {
        const Row& row = rows_[i];
        if (!row.listener) continue;
        if (row.output == kAmbiguous ? !platform::iequals(row.valueName, ev.valueName) : row.output != output) continue;
        call(i, ev);
        // A listener may rename the record the later ones receive: they are then matched by name. (It may
        // also give the owner more outputs, so the name is looked up again.)
        if (i + 1 < count && !sameName(ev.valueName, outputs_[static_cast<size_t>(output)])) {
            notifyFrom(i + 1, count, ev);
            return;
        }
    }
}

void StudyValueListeners::notify(StudyValueEvent& ev) {
    const size_t count = rows_.size();
    if (count == 0) return;
    ++notifying_;
    platform::ScopeGuard done([this] { endNotification(); });
    notifyFrom(0, count, ev);
}

void StudyValueListeners::releaseRemoved() {
    // Reset first, so that a remove called from a listener's destructor sees no pass under way and
    // does not queue its listener again.
    notifying_ = 0;
    auto released = std::move(removed_); // a listener's destructor may remove listeners
    released.clear();
}

void StudyValueListeners::remove(const std::shared_ptr<StudyValueListener>& listener) {
    for (size_t i = rows_.size(); i-- > 0;) {
        if (rows_[i].listener && rows_[i].listener == listener) {
            // During a pass the object moves to removed_, since its notify may still be running.
            // With one pass under way notifying_ goes from 1 to 0x80000001; the closing decrement
            // leaves only kReleasePending, which triggers releaseRemoved.
            if ((notifying_ & ~kReleasePending) != 0) {
                removed_.push_back(std::move(rows_[i].listener));
                notifying_ |= kReleasePending;
            }
            rows_[i].listener.reset();
            rows_[i].valueName.clear();
            rows_[i].output = kNoOutput;
        }
    }
    markTaken();
}

} // namespace indicore
