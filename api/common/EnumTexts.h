// The texts of the library's enumerations, for order tickets, lists, log lines and contract descriptions,
// and the few conversions back from text. Every to-text function is a table look-up that never fails (a
// value without a text gives the empty text); every from-text function ignores letter case. The three
// bracket-order mappings raise 0x80040402 "Invalid entry type" for a value they do not know.
// Stateless; callable from any thread.
#pragma once
#include "api/common/TradingEnums.h"
#include "platform/Variant.h"

#include <string>
#include <string_view>

namespace korvane {

OrderTypes EntryOrderTypeToOrderType(EntryOrderTypes pEntryOrderType);
std::string EntryOrderTypeToString(EntryOrderTypes value);
std::string EntryOrderTypeToShortString(EntryOrderTypes value);
LegOpenClose LegOpenCloseFromString(std::string_view value);
std::string LegOpenCloseToString(LegOpenClose value);
OptionRights OptionRightFromString(std::string_view value);
std::string OptionRightToString(OptionRights value);
OrderActions OrderActionFromString(std::string_view value);
std::string OrderActionToString(OrderActions value);
std::string OrderStatusToString(OrderStatuses value);
std::string OrderStopTriggerMethodToString(StopTriggerMethods value);
std::string OrderTIFToString(OrderTifs value);
std::string OrderTypeToString(OrderTypes value);
SecurityTypes SecTypeFromString(std::string_view value);
std::string SecTypeToShortString(SecurityTypes value);
std::string SecTypeToString(SecurityTypes value);
OrderTypes StopOrderTypeToOrderType(StopOrderTypes pStopOrderType);
// Empty for a value without a text.
platform::Variant StopOrderTypeToString(StopOrderTypes value);
OrderTypes TargetOrderTypeToOrderType(TargetOrderTypes pTargetOrderType);
std::string TargetOrderTypeToString(TargetOrderTypes value);

} // namespace korvane
