/*
 * Collects transitions in a table, then answers each stimulus by scanning it in the order added
 * and taking the first match. The scan depends on the current state and the condition flags; a
 * transition changes only the state. The first stimulus on a table with entries closes it to
 * further ones.
 */
#include "dataobjects/utilities/cStateEngine.h"

#include "platform/Error.h"

#include <string>

namespace doutilities {

namespace {

// Negative as a 32-bit integer; adding 512 gives the bit pattern 0x80040200.
constexpr int32_t kObjectErrorBase = static_cast<int32_t>(0x80040000u);
const char* const kAddSource = "Utilities.cStateEngine::addStateTableEntry";
const char* const kStimulusSource = "Utilities.cStateEngine::stimulus";

} // namespace

std::shared_ptr<cStateEngine> createStateEngine() {
    return std::make_shared<cStateEngine>(cStateEngine::key());
}

platform::Variant cStateEngine::addStateTableEntry(int32_t state, int32_t stimulus, int32_t conditionsTrue,
                                                   int32_t conditionsFalse, int32_t newState,
                                                   const platform::VariantArray& actions) {
    if (sealed_)
        throw platform::Error(kObjectErrorBase + 512, kAddSource,
                              "Can't add more state table entries after first state transition");
    Entry entry{state, stimulus, conditionsTrue, conditionsFalse, newState, {}};
    if (actions.empty()) {
        entry.actions.push_back(NO_ACTION);
    } else {
        entry.actions.reserve(actions.size());
        for (const auto& action : actions)
            entry.actions.push_back(platform::CLng(action));
    }
    table_.push_back(std::move(entry));
    return {};
}

std::vector<int32_t> cStateEngine::stimulus(int32_t value) {
    const int32_t previous = state_;
    // Reports the state before the transition: for +514 state_ is already -1 when the text is
    // built.
    const auto notPermitted = [&](int32_t offset, const char* conditions) {
        return platform::Error(kObjectErrorBase + offset, kStimulusSource,
                               "Stimulus " + std::to_string(value) + " not permitted in state " +
                                   std::to_string(previous) + conditions);
    };
    if (table_.empty()) throw notPermitted(513, "");
    if (!sealed_) {
        table_.shrink_to_fit();
        sealed_ = true;
    }
    for (const Entry& entry : table_) {
        if (entry.state != state_ || entry.stimulus != value) continue;
        // All required flags must be set: with 5 required and 4 set, 5 & 4 is 4, so the entry is
        // skipped.
        if ((entry.conditionsTrue & conditions_) != entry.conditionsTrue) continue;
        if ((entry.conditionsFalse & conditions_) != 0) continue;
        state_ = entry.newState;
        // The state is not restored, so later stimuli match only entries for state -1 until
        // initialState is called.
        if (state_ == STATE_ERROR) throw notPermitted(514, " in these conditions");
        return entry.actions;
    }
    throw notPermitted(513, "");
}

} // namespace doutilities
