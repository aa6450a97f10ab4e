// A list of listener objects (QuoteListener, StudyValueListener ...). Add appends without checking for
// duplicates, so a listener added twice is called twice; remove scans from the last entry to the first
// and removes every entry that is that object. notify() calls the listeners in order of addition over
// the entries present when it starts: a listener added meanwhile is not called, one removed meanwhile is
// not called after its removal, and the list may be destroyed by a listener. Notifying allocates nothing.
#pragma once
#include "platform/ScopeGuard.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace platform {

template <class T> class ListenerList {
public:
    ListenerList() = default;
    ListenerList(const ListenerList&) = delete;
    ListenerList& operator=(const ListenerList&) = delete;
    ~ListenerList() {
        if (!state_) return;
        state_->alive = false;
        for (auto& e : state_->entries)
            e.active = false;
        state_->dirty = true;
        // A list destroyed by one of its listeners leaves its state to the notify under way, which ends
        // it when it is done.
        if (state_->notifying == 0) State::end(state_);
    }

    void add(std::shared_ptr<T> listener) {
        if (!state_) state_ = new State;
        state_->entries.push_back(Entry{std::move(listener), true});
    }

    // Removes every entry that is `listener`; returns whether there was one.
    bool remove(const T* listener) {
        if (!state_) return false;
        bool found = false;
        auto& entries = state_->entries;
        for (size_t i = entries.size(); i-- > 0;) {
            if (entries[i].active && entries[i].listener.get() == listener) {
                entries[i].active = false;
                found = true;
            }
        }
        if (found) state_->dirty = true;
        if (found && state_->notifying == 0) state_->compact();
        return found;
    }
    bool remove(const std::shared_ptr<T>& listener) { return remove(listener.get()); }

    void clear() {
        if (!state_) return;
        for (auto& e : state_->entries)
            e.active = false;
        state_->dirty = true;
        if (state_->notifying == 0) state_->compact();
    }

    size_t count() const {
        if (!state_) return 0;
        size_t n = 0;
        for (auto& e : state_->entries)
            n += e.active ? 1 : 0;
        return n;
    }
    bool empty() const { return count() == 0; }
    bool contains(const T* listener) const {
        if (!state_) return false;
        for (auto& e : state_->entries)
            if (e.active && e.listener.get() == listener) return true;
        return false;
    }

    // Calls f(T&) for each listener.
    template <class F> void notify(F&& f) const {
        State* const state = state_; // outlives the list while this notify runs
        if (!state) return;
        const size_t n = state->entries.size();
        if (n == 0) return;
        ++state->notifying;
        ScopeGuard guard([state] {
            if (--state->notifying != 0) return;
            if (!state->alive)
                State::end(state);
            else if (state->dirty)
                state->compact();
        });
        // Entries are only dropped by compact(), which waits until no notify is running, so the entry
        // keeps its listener alive through the call even if the listener is removed meanwhile.
        for (size_t i = 0; i < n && state->alive; ++i) {
            if (!state->entries[i].active) continue;
            T* listener = state->entries[i].listener.get();
            f(*listener);
        }
    }

    // The active listeners, in order (allocates; for inspection, not for notifying).
    std::vector<std::shared_ptr<T>> snapshot() const {
        std::vector<std::shared_ptr<T>> out;
        if (!state_) return out;
        for (auto& e : state_->entries)
            if (e.active) out.push_back(e.listener);
        return out;
    }

private:
    struct Entry {
        std::shared_ptr<T> listener;
        bool active;
    };
    struct State {
        // The list's end, once no notify runs: the entries go as compact() lets them go, then the state.
        static void end(State* state) {
            state->compact();
            delete state;
        }
        std::vector<Entry> entries;
        int notifying = 0;
        bool alive = true;
        bool dirty = false; // an entry went inactive since the last compact(): a notify ends with one
        // Releasing a listener may run its destructor, which may remove itself from this list: each dead
        // entry is taken out of the vector before its reference is dropped.
        void compact() {
            dirty = false;
            size_t kept = 0;
            for (size_t i = 0; i < entries.size(); ++i) {
                if (!entries[i].active) continue;
                if (kept != i) std::swap(entries[kept], entries[i]);
                ++kept;
            }
            while (entries.size() > kept) {
                std::shared_ptr<T> dead = std::move(entries.back().listener);
                entries.pop_back();
                dead.reset();
            }
        }
    };
    // Owned by the list, or by the notify that outlives it (see the destructor); never shared, so that a
    // notify takes no reference count. Null until the first listener: most lists of most objects stay empty.
    State* state_ = nullptr;
};

} // namespace platform
