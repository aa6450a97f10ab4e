// The workstation's short texts for the trading library's enumerations, both ways, the table of exchange
// codes that contract requests are checked against, and the price scaling of pound-sterling contracts
// for old workstations. Pure functions; reading compares without regard to letter case.
#pragma once
#include "platform/Date.h"
#include "spinterfaces/ContractEnums.h"
#include "spinterfaces/OrderEnums.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace brokerlink {

std::string secTypeToString(korvanesp::SecurityTypes value);
std::string optionRightToString(korvanesp::OptionRights value);
std::string orderActionToString(korvanesp::OrderActions value);
std::string orderTifToString(korvanesp::OrderTifs value);
std::string stopTriggerMethodToString(korvanesp::StopTriggerMethods value);
std::string legOpenCloseToString(korvanesp::LegOpenClose value);
// Raises 0x80040402 for a type the workstation has no text for (none, auto-stop, auto-limit).
std::string orderTypeToString(korvanesp::OrderTypes value);

korvanesp::SecurityTypes secTypeFromString(std::string_view text);
korvanesp::OptionRights optionRightFromString(std::string_view text);
korvanesp::OrderActions orderActionFromString(std::string_view text);
korvanesp::OrderTifs orderTifFromString(std::string_view text);
korvanesp::OrderStatuses orderStatusFromString(std::string_view text);
korvanesp::LegOpenClose legOpenCloseFromString(std::string_view text);
korvanesp::OrderTypes orderTypeFromString(std::string_view text);

// One of the 63 exchange codes, in any letter case.
bool isValidExchange(std::string_view code);
int32_t exchangeCodeCount();

// A workstation date and time: yyyymmdd, blanks and hh:mm:ss; the date alone (8 characters) is midnight.
// Raises 13 for a text that is not such a date.
platform::Date twsDateTime(std::string_view text);

// Prices of "GBP" contracts came in pence from workstations before version 23.
double adjustReceivedPrice(double price, std::string_view currencyCode, int32_t serverVersion);

} // namespace brokerlink
