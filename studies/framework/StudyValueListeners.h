// The value listeners of one study and the value each listens to, compared without regard to case.
// Rows keep the order of adding; a removed listener leaves an empty row, so the count never goes down.
// Holds its listeners strongly. User-interface thread only.
#pragma once
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "platform/ScopeGuard.h"
#include "platform/Text.h"
#include "studies/framework/Inlining.h"
#include "studies/framework/StudyRecords.h"
#include "studies/framework/StudyValueListener.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace indicore {

class StudyValueListeners : public platform::Object {
public:
    StudyValueListeners();

    // A listener added twice is notified twice.
    void add(const std::shared_ptr<StudyValueListener>& listener, const std::string& valueName);
    // Calls every listener of ev's value with the caller's own record; rows added meanwhile wait.
    void notify(StudyValueEvent& ev);
    // Empties every row that holds that very object. A listener removed while the list is notifying is
    // let go once the list has finished.
    void remove(const std::shared_ptr<StudyValueListener>& listener);

    int32_t count() const { return static_cast<int32_t>(rows_.size()); }
    // Whether what the list keeps for its passes still says what its rows say: each listener's row matched
    // to the output its name names, each output marked taken exactly when a listener listens to it, and
    // each output's one listener, when no other row takes it, with the rows after its own. Worked out
    // again from the rows; the checked build asks it after every change.
    bool verify() const;
    // library-only: whether no listener was ever added (a removed one leaves its row).
    bool empty(platform::LibraryKey) const noexcept { return rows_.empty(); }

    // library-only: the names of the owner's values, in order, so that each row is matched to the value
    // it listens to once, when it is added (or when the names change), rather than by name on every value.
    void outputs(platform::LibraryKey, const std::vector<std::string>& names);
    // library-only: notify for an event whose valueName is the output-th of those names.
    void notify(platform::LibraryKey key, StudyValueEvent& ev, int32_t output) {
        if (takes(key, output)) notifyRows(ev, output);
    }
    // library-only: notify(ev, output) for an output that a listener is known to listen to.
    void notifyTaken(platform::LibraryKey, StudyValueEvent& ev, int32_t output) { notifyRows(ev, output); }
    // library-only: whether any listener listens to the output-th value.
    bool takes(platform::LibraryKey, int32_t output) const { return taken_.test(output); }
    // library-only: moves on whenever the rows or the outputs change, and with them what soleListener
    // says.
    uint64_t version(platform::LibraryKey) const noexcept { return version_; }
    // library-only: a counter this list moves on together with its version, shared with the dependants
    // list of the same outputs.
    void shareVersion(platform::LibraryKey, std::shared_ptr<uint64_t> counter) { sharedVersion_ = std::move(counter); }
    // library-only: the one listener of the output-th value when it is the last row, so that nothing
    // after it could take a renamed record; else nothing. It holds while the version stays.
    StudyValueListener* soleListener(platform::LibraryKey, int32_t output) const noexcept {
        if (static_cast<size_t>(output) >= routes_.size()) return nullptr;
        const Route& route = soleRoute(output);
        return route.next < route.end ? nullptr : route.listener;
    }
    // library-only: notifies the listener (the output's soleListener) as notifyTaken would.
    INDICORE_INLINING(always) void notifySole(platform::LibraryKey, StudyValueListener& listener, StudyValueEvent& ev) {
        const Notifying notifying(*this);
        listener.notify(ev);
    }

private:
    // What a row's value name matches among the outputs (without regard to case): none, one (its
    // position), or more than one, in which case the names are compared on each value.
    static constexpr int32_t kNoOutput = -1;
    static constexpr int32_t kAmbiguous = -2;
    struct Row {
        std::shared_ptr<StudyValueListener> listener;
        std::string valueName; // upper-cased
        int32_t output = kNoOutput;
    };
    int32_t outputOf(const std::string& valueName) const;
    void markTaken();
    void markTakenAgain();
    void notifyFrom(size_t first, size_t count, StudyValueEvent& ev);
    void notifyRows(StudyValueEvent& ev, int32_t output);
    INDICORE_INLINING(never) void notifyRowsInGeneral(StudyValueEvent& ev, int32_t output);
    void call(size_t row, StudyValueEvent& ev) {
        // Not copied for the call: a listener that removes itself (emptying its row) is let go only when
        // the outermost notification of the list ends.
        StudyValueListener* listener = rows_[row].listener.get();
        listener->notify(ev);
    }
    void releaseRemoved();

    std::vector<Row> rows_;
    std::vector<std::string> outputs_;
    // Per output: whether a row with a listener listens to it.
    TakenOutputs taken_;
    // Per output: the one listener that listens to it, when no other row does (by position or by an
    // ambiguous name), with the rows after its own (none when it is the last): a rename during its call
    // sends the record on to those; else no listener. Set again whenever rows or outputs change.
    struct Route {
        StudyValueListener* listener = nullptr;
        uint32_t next = 0;
        uint32_t end = 0;
    };
    const Route& soleRoute(int32_t output) const noexcept { return routes_[static_cast<size_t>(output)]; }
    std::vector<Route> routes_;
    uint64_t version_ = 0;
    std::shared_ptr<uint64_t> sharedVersion_;
    // The notifications of the list under way, with kReleasePending set while listeners removed during
    // them wait in removed_: the end of an outermost notification with none waiting is one compare.
    static constexpr uint32_t kReleasePending = uint32_t{1} << 31;
    uint32_t notifying_ = 0;
    // Listeners removed during a notification, let go when it ends.
    std::vector<std::shared_ptr<StudyValueListener>> removed_;
    // A notification of the list under way, ended however its scope ends. Inline where it is made, with
    // nothing kept in the frame but the list, where a scope guard's call would keep its state.
    struct Notifying {
        StudyValueListeners& list;
        INDICORE_INLINING(always) explicit Notifying(StudyValueListeners& listeners) : list(listeners) {
            ++list.notifying_;
        }
        Notifying(const Notifying&) = delete;
        Notifying& operator=(const Notifying&) = delete;
        INDICORE_INLINING(always) ~Notifying() { list.endNotification(); }
    };
    INDICORE_INLINING(always) void endNotification() {
        if (--notifying_ != 0) [[unlikely]]
            endNotificationWithMore();
    }
    // Inner notifications end here too, and the outermost one with listeners waiting to be let go.
    INDICORE_INLINING(never) void endNotificationWithMore() {
        if (notifying_ == kReleasePending) releaseRemoved();
    }
};

// The notification by position, inline for the common case: one listener listens to the output.
inline void StudyValueListeners::notifyRows(StudyValueEvent& ev, int32_t output) {
    const Route& route = soleRoute(output);
    StudyValueListener* const listener = route.listener;
    if (!listener) [[unlikely]] {
        notifyRowsInGeneral(ev, output);
        return;
    }
    // Read before the call, which may change the routes. Rows added meanwhile wait: the later rows are
    // those there are now.
    const size_t next = route.next;
    const size_t count = route.end;
    ++notifying_;
    platform::ScopeGuard done([this] { endNotification(); });
    // A listener that removes itself is let go only when the outermost notification of the list ends.
    listener->notify(ev);
    // As in the general case: a rename sends the record on to the later rows that listen to the new name.
    if (next < count && !sameName(ev.valueName, outputs_[static_cast<size_t>(output)])) notifyFrom(next, count, ev);
}

} // namespace indicore
