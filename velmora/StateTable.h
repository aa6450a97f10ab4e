// A transition table and the engines that run over it. A table is filled once, row by row, and then sealed;
// many engines share one sealed table. An engine holds a current state and a word of condition bits; a
// stimulus picks the first row, in the order the rows were added, whose state and stimulus match and
// whose must-be-set bits are all set and must-be-clear bits all clear. The engine then takes the row's next
// state before it hands the row's actions back, so that actions which feed further stimuli in meet the new
// state. A stimulus that no row takes leaves state and conditions as they are and yields no actions: callers
// rely on that being silent. Tables are made by createStateTable(). One thread; nothing allocates once the
// table is sealed.
#pragma once
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Object.h"
#include "platform/Passkey.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace velmora {

class StateTable : public platform::Object {
public:
    explicit StateTable(platform::Passkey<StateTable>) {}

    struct Entry {
        int32_t state;
        int32_t stimulus;
        int32_t conditionsSet;
        int32_t conditionsClear;
        int32_t nextState;
        std::vector<int32_t> actions;
    };

    // Refused with 0x80040403 once the table is sealed.
    void addStateTableEntry(int32_t state, int32_t stimulus, int32_t conditionsSet, int32_t conditionsClear,
                            int32_t nextState, std::vector<int32_t> actions) {
        if (immutable_)
            throw platform::Error(platform::errors::InvalidState, "velmora.StateTable::addStateTableEntry",
                                  "State table is immutable");
        entries_.push_back(Entry{state, stimulus, conditionsSet, conditionsClear, nextState, std::move(actions)});
    }
    void makeImmutable() { immutable_ = true; }
    bool isImmutable() const { return immutable_; }

    // The first matching row, or none.
    const Entry* find(int32_t state, int32_t stimulus, int32_t conditions) const {
        for (const Entry& e : entries_) {
            if (e.state != state || e.stimulus != stimulus) continue;
            if ((conditions & e.conditionsSet) != e.conditionsSet) continue;
            if ((conditions & e.conditionsClear) != 0) continue;
            return &e;
        }
        return nullptr;
    }
    const std::vector<Entry>& entries() const { return entries_; }

private:
    static platform::Passkey<StateTable> key() { return {}; }
    friend std::shared_ptr<StateTable> createStateTable();

    std::vector<Entry> entries_;
    bool immutable_ = false;
};

// A new table without rows, open for them.
inline std::shared_ptr<StateTable> createStateTable() {
    return std::make_shared<StateTable>(StateTable::key());
}

class StateEngine {
public:
    // The table must be sealed: an engine relies on its rows staying where they are.
    StateEngine(std::shared_ptr<const StateTable> table, int32_t initialState)
        : table_(std::move(table)), state_(initialState) {
        if (!table_ || !table_->isImmutable())
            throw platform::Error(platform::errors::InvalidArgument, "velmora.StateEngine::StateEngine",
                                  "State table must be immutable");
    }

    int32_t state() const { return state_; }
    int32_t conditions() const { return conditions_; }
    void setCondition(int32_t mask) { conditions_ |= mask; }
    void clearCondition(int32_t mask) { conditions_ &= ~mask; }

    // The actions of the row taken, in row order; empty when no row matches. The span stays valid as long
    // as the table lives.
    std::span<const int32_t> stimulus(int32_t value) {
        const StateTable::Entry* e = table_->find(state_, value, conditions_);
        if (!e) return {};
        state_ = e->nextState;
        return e->actions;
    }

private:
    std::shared_ptr<const StateTable> table_;
    int32_t state_;
    int32_t conditions_ = 0;
};

} // namespace velmora
