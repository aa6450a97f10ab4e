// A table-driven state machine. The client fills the transition table, sets the initial state, keeps the
// condition flags up to date and feeds stimuli; a stimulus takes the first entry, in the order added, for
// the current state and the stimulus whose conditionsTrue flags are all set and conditionsFalse flags all
// clear, moves to its new state and returns its actions. The first stimulus seals the table. Errors (in
// the error base 0x80040000): +512 an entry added after the first stimulus, +513 no entry matches (the
// state stays), +514 the entry leads to STATE_ERROR (the state is then -1). A stimulus on an empty table
// fails with +513 and leaves the table open. Made by createStateEngine(); one thread.
#pragma once
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "platform/Variant.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace doutilities {

enum SpecialStates : int32_t { STATE_ERROR = -1 };
enum SpecialConditions : int32_t { NO_CONDITIONS = 0, ALL_CONDITIONS = -1 };
enum SpecialActions : int32_t { NO_ACTION = -1 };

class cStateEngine : public platform::Object {
public:
    explicit cStateEngine(platform::Passkey<cStateEngine>) {}

    // The actions of the transition taken, positions from 0.
    std::vector<int32_t> stimulus(int32_t value);
    // The actions are converted to 32-bit integers (13 for one that is not a number; the entry is then not
    // added); no actions give the one action NO_ACTION. Returns Empty.
    platform::Variant addStateTableEntry(int32_t state, int32_t stimulus, int32_t conditionsTrue,
                                         int32_t conditionsFalse, int32_t newState,
                                         const platform::VariantArray& actions);
    void setCondition(int32_t value) { conditions_ |= value; }
    void clearCondition(int32_t value) { conditions_ &= ~value; }
    // At any time, also while running.
    void initialState(int32_t value) { state_ = value; }
    int32_t state() const { return state_; }

private:
    static platform::Passkey<cStateEngine> key() { return {}; }
    friend std::shared_ptr<cStateEngine> createStateEngine();

    struct Entry {
        int32_t state;
        int32_t stimulus;
        int32_t conditionsTrue;
        int32_t conditionsFalse;
        int32_t newState;
        std::vector<int32_t> actions;
    };

    std::vector<Entry> table_;
    int32_t state_ = 0;
    int32_t conditions_ = 0;
    bool sealed_ = false;
};

std::shared_ptr<cStateEngine> createStateEngine();

} // namespace doutilities
