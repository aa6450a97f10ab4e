// The order enumerations, as the trading library names them: the same types as the provider interfaces'
// own, so that an order's values pass to and from submitters unchanged.
#pragma once
#include "spinterfaces/OrderEnums.h"

namespace korvane {

using korvanesp::OrderActions;
using korvanesp::OrderAttributeIds;
using korvanesp::OrderOrigins;
using korvanesp::OrderStatuses;
using korvanesp::OrderTifs;
using korvanesp::OrderTypes;
using korvanesp::StopTriggerMethods;
using enum korvanesp::OrderActions;
using enum korvanesp::OrderAttributeIds;
using enum korvanesp::OrderOrigins;
using enum korvanesp::OrderStatuses;
using enum korvanesp::OrderTifs;
using enum korvanesp::OrderTypes;
using enum korvanesp::StopTriggerMethods;

} // namespace korvane
