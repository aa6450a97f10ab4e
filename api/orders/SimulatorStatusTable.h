// library-only: the statuses the simulated exchange walks its orders through, as one transition table (as
// the order plex's is): for an order in a status, a happening on the exchange and the order's conditions,
// the status it moves to and what the exchange then does, in the order given. A happening that no row
// takes leaves the order as it is. The table is built on first use, sealed, and shared by every market.
// Beside it, what the simulated submitter may ask of the exchange for an order in each status.
#pragma once
#include "api/common/TradingEnums.h"
#include "velmora/StateTable.h"

#include <cstdint>
#include <memory>

namespace korvane {

enum SimulatorStimuli : int32_t {
    // It enters its market or is released there, its stop triggers, or a tick's first step moves it on.
    SimulatorStimulusSubmit = 1,
    // A tick's second step, for a pending order without a parent.
    SimulatorStimulusAdvance = 2,
    SimulatorStimulusParentFilled = 3,
    // It is cancelled, alone or with its family or its one-cancels-all group.
    SimulatorStimulusCancel = 4,
    // Its cancellation completes on a later tick.
    SimulatorStimulusCancelDone = 5,
    // Its acceptance or cancellation delay is over.
    SimulatorStimulusDelayExpired = 6,
    // A fill has left nothing to fill.
    SimulatorStimulusFilledUp = 7,
};

enum SimulatorConditions : int32_t {
    SimulatorConditionMarketOrLimit = 1,
    SimulatorConditionStopKind = 2,
    SimulatorConditionHasParent = 4,
    SimulatorConditionUseDelays = 8,
};

enum SimulatorActions : int32_t {
    SimulatorActionAtExchange = 1,     // it may trade from now on
    SimulatorActionReport = 2,         // its status goes to the market's consumer
    SimulatorActionStartDelay = 3,     // its acceptance or cancellation delay starts
    SimulatorActionNoteCancelling = 4, // the tick on which it became Cancelling is noted
    SimulatorActionRemove = 5,         // it leaves its market
    SimulatorActionMatchQuotes = 6,    // it trades at once if the quotes allow
};

// The shared, sealed table; states are OrderStatuses.
std::shared_ptr<const velmora::StateTable> gSimulatorStatusTable();

// What the simulated submitter does with one order of a plex, by the order's status.
struct SubmitterStatusRules {
    bool cancelSent;        // a cancellation is worth sending to the exchange
    bool targetCancellable; // cancelTargetOrder accepts it
    bool entryClosed;       // as the entry, cancelling the plex cancels the stop and the target too
};
// A value outside the statuses is treated as an open order.
const SubmitterStatusRules& submitterStatusRules(OrderStatuses status);

} // namespace korvane
