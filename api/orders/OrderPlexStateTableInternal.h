// The stimuli the order plex feeds its state engine: the library's own vocabulary over the shared table;
// not installed.
#pragma once
#include "api/orders/OrderPlexStateTable.h"

#include <cstdint>

namespace korvane {

enum OrderPlexStimuli : int32_t {
    OrderPlexStimulusExecute = 1,
    OrderPlexStimulusCancel = 2,
    OrderPlexStimulusCancelEvenIfFilled = 3,
    OrderPlexStimulusCloseOut = 4,
    OrderPlexStimulusOrdersComplete = 5,
    OrderPlexStimulusEntryOrderCancelled = 6,
    OrderPlexStimulusStopOrderCancelled = 7,
    OrderPlexStimulusTargetOrderCancelled = 9,
    OrderPlexStimulusEntryOrderFill = 10,
};

} // namespace korvane
