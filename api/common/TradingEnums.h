// The public enumerations of the trading library. Those that providers share are declared with the provider
// interfaces and brought in here under the library's own namespace, so that clients write korvane:: for all.
#pragma once
#include "spinterfaces/ContractEnums.h"
#include "spinterfaces/OrderEnums.h"
#include "spinterfaces/ProviderRecords.h"
#include "spinterfaces/ServiceProviderRoles.h"
#include "spinterfaces/TickfileRecords.h"

#include <cstdint>

namespace korvane {

using korvanesp::SecurityTypes;
using enum korvanesp::SecurityTypes;
using korvanesp::OptionRights;
using enum korvanesp::OptionRights;
using korvanesp::LegOpenClose;
using enum korvanesp::LegOpenClose;
using korvanesp::OrderActions;
using enum korvanesp::OrderActions;
using korvanesp::OrderStatuses;
using enum korvanesp::OrderStatuses;
using korvanesp::OrderTypes;
using enum korvanesp::OrderTypes;
using korvanesp::OrderTifs;
using enum korvanesp::OrderTifs;
using korvanesp::StopTriggerMethods;
using enum korvanesp::StopTriggerMethods;
using korvanesp::OrderOrigins;
using enum korvanesp::OrderOrigins;
using korvanesp::OrderAttributeIds;
using enum korvanesp::OrderAttributeIds;
using korvanesp::LogLevels;
using enum korvanesp::LogLevels;
using korvanesp::BarTypes;
using enum korvanesp::BarTypes;
using korvanesp::TickTypes;
using enum korvanesp::TickTypes;
using korvanesp::TickfileFormatType;
using enum korvanesp::TickfileFormatType;
using korvanesp::TickfileFormatSpecifier;

// The entry, stop and target kinds of a bracket order, each mapped onto a broker order type.
enum EntryOrderTypes : int32_t {
    // The numbers matter as well as the names, since the tests feed the mapping functions raw
    // values from 1000 to 1013. A new kind also needs a row in entryRows, or its mapping raises
    // and its texts are empty.
    EntryOrderTypeMarket = 1000,
    EntryOrderTypeMarketOnOpen = 1001,
    EntryOrderTypeMarketOnClose = 1002,
    EntryOrderTypeMarketIfTouched = 1003,
    EntryOrderTypeMarketToLimit = 1004,
    // Bid, ask and last are entered as limit orders, like EntryOrderTypeLimit.
    EntryOrderTypeBid = 1005,
    EntryOrderTypeAsk = 1006,
    EntryOrderTypeLast = 1007,
    EntryOrderTypeLimit = 1008,
    EntryOrderTypeLimitOnOpen = 1009,
    EntryOrderTypeLimitOnClose = 1010,
    EntryOrderTypeLimitIfTouched = 1011,
    EntryOrderTypeStop = 1012,
    EntryOrderTypeStopLimit = 1013,
};

// The stop kinds have a range of their own from 2000. Their table is searched by plain integer, so
// overlapping the target numbers would let a value of the wrong enumeration match a row.
enum StopOrderTypes : int32_t {
    StopOrderTypeNone = 2000,
    StopOrderTypeStop = 2001,
    StopOrderTypeStopLimit = 2002,
    // Bid, ask and last map to a plain stop order here, whereas the entry and target kinds of
    // those names map to a limit order.
    StopOrderTypeBid = 2003,
    StopOrderTypeAsk = 2004,
    StopOrderTypeLast = 2005,
    StopOrderTypeAuto = 2006,
};

// The fixed int32_t base makes casting an unlisted number to this type well defined, which lets
// the mapping receive such a value and raise its error.
enum TargetOrderTypes : int32_t {
    TargetOrderTypeNone = 3000,
    TargetOrderTypeLimit = 3001,
    TargetOrderTypeLimitIfTouched = 3002,
    TargetOrderTypeMarketIfTouched = 3003,
    TargetOrderTypeBid = 3004,
    TargetOrderTypeAsk = 3005,
    TargetOrderTypeLast = 3006,
    // Maps to OrderTypeAutoLimit, where the stop counterpart maps to OrderTypeAutoStop; neither
    // order type has a display text.
    TargetOrderTypeAuto = 3007,
};

// The codes of every Notification event the library raises (a few pass a provider's code through).
enum ApiNotifyCodes : int32_t {
    // The codes run without a gap from 900 to 934, but subjects are interleaved: the contract
    // codes 904 and 905 sit among the tickfile codes, and 931 and 932 among the broker connection
    // codes. Compare single codes, not ranges, to pick out a subject.
    ApiNotifyServiceProviderError = 900,
    ApiNotifyTickfileEmpty = 901,
    ApiNotifyTickfileInvalid = 902,
    ApiNotifyTickfileVersionNotSupported = 903,
    ApiNotifyContractDetailsInvalid = 904,
    ApiNotifyNoContractDetails = 905,
    ApiNotifyTickfileDataSourceNotResponding = 906,
    ApiNotifyCantWriteToTickfileDataStore = 907,
    ApiNotifyRetryingConnectionToTickfileDataSource = 908,
    ApiNotifyConnectedToTickfileDataSource = 909,
    ApiNotifyNoHistoricDataSource = 910,
    ApiNotifyCantConnectHistoricDataSource = 911,
    ApiNotifyConnectedToHistoricDataSource = 912, // declared, never raised
    ApiNotifyRetryingConnectionToHistoricDataSource = 913,
    ApiNotifyContractSpecifierAmbiguous = 914,
    ApiNotifyContractSpecifierInvalid = 915,
    ApiNotifyMarketDepthNotAvailable = 916,
    ApiNotifyInvalidRequest = 917,
    ApiNotifyFatalError = 918, // declared, never raised
    ApiNotifyCantConnectRealtimeDataSource = 919,
    ApiNotifyConnectedToRealtimeDataSource = 920,
    ApiNotifyLostConnectionToRealtimeDataSource = 921,
    ApiNotifyNoRealtimeDataSource = 922,
    ApiNotifyReconnectingToRealtimeDataSource = 923,
    ApiNotifyDisconnectedFromRealtimeDataSource = 924,
    ApiNotifyRealtimeDataRequestFailed = 925,
    ApiNotifyCantConnectToBroker = 926,
    ApiNotifyConnectedToBroker = 927,
    ApiNotifyRetryConnectToBroker = 928,
    ApiNotifyLostConnectionToBroker = 929,
    ApiNotifyReConnectingToBroker = 930,
    ApiNotifyInvalidOrder = 931,
    ApiNotifyInsufficientFunds = 932,
    ApiNotifyDisconnectedFromBroker = 933,
    ApiNotifyNonSpecificNotification = 934,
};

// Published for clients; the library gives them no behaviour.
enum BulletinTypes : int32_t {
    // Numbering starts at 1, so a zero value is none of these kinds.
    BulletinNews = 1,
    BulletinExchangeUnavailable = 2,
    BulletinExchangeAvailable = 3,
};

enum ConnectionStates : int32_t {
    // Zero is the unconnected state, so a zero-initialised state reads as not connected.
    ConnNotConnected = 0,
    ConnConnecting = 1,
    ConnConnected = 2,
    // Distinct from ConnConnected, so a comparison with that state alone does not cover replaying.
    ConnReplaying = 3,
};

} // namespace korvane
