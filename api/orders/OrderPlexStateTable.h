// The one transition table that every order plex runs over, its states, condition bits and actions (its
// stimuli are the library's own, in OrderPlexStateTableInternal.h), and the library-wide counter that
// numbers the plexes. The table is built on first use, sealed, and lives as long as the library.
#pragma once
#include "velmora/StateTable.h"

#include <cstdint>
#include <memory>

namespace korvane {

enum OrderPlexStateCodes : int32_t {
    OrderPlexStateCreated = 1,
    OrderPlexStateSubmitted = 2,
    OrderPlexStateCancelling = 3,
    OrderPlexStateClosingOut = 4,
    OrderPlexStateClosed = 5,
};

enum OrderPlexConditions : int32_t {
    OrderPlexConditionCancelUnlessFilled = 1,
    OrderPlexConditionStopOrderCancelled = 2,
    OrderPlexConditionTargetOrderCancelled = 4,
    OrderPlexConditionStopOrderExists = 8,
    OrderPlexConditionTargetOrderExists = 16,
    OrderPlexConditionPositionOpen = 32,
};

enum OrderPlexActions : int32_t {
    OrderPlexActionNone = -1, // the engine's no-action value; skipped wherever it stands
    OrderPlexActionSubmit = 1,
    OrderPlexActionCancelOrders = 2,
    OrderPlexActionCancelStopOrder = 3,
    OrderPlexActionCancelTargetOrder = 4,
    OrderPlexActionResubmitStopOrder = 5,
    OrderPlexActionResubmitTargetOrder = 6,
    OrderPlexActionResubmitStopAndTargetOrders = 7,
    OrderPlexActionPlaceCloseoutOrder = 8,
    OrderPlexActionComplete = 10,
};

// The shared, sealed table.
std::shared_ptr<const velmora::StateTable> gOrderPlexStateTable();

// The next plex number: 0 for the first plex of the library, then one more each call. Past the largest
// 32-bit value it raises 6.
int32_t gNextOrderPlexIndex();

} // namespace korvane
