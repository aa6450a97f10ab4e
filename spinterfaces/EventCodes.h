// The codes that providers pass as the first argument of NotifyEvent, one range per role. What the
// library makes of each code is decided by the consumer that receives it (ticker, timeframe, replay
// controller, registry, position manager), not here.
#pragma once
#include <cstdint>

namespace korvanesp {

// Tick-file input and output (ITickfileInputServiceConsumer, ITickfileOutputServiceConsumer).
enum TickfileEventCodes : int32_t {
    TickfileEventFileEmpty = 2000,   // the input is empty, or holds no data for the specifier
    TickfileEventFileInvalid = 2001, // not a tick file: its format cannot be determined
    TickfileEventFileVersionNotSupported = 2002,
    TickfileEventInvalidContractDetails = 2003,
    TickfileEventNoContractDetails = 2004,
    TickfileEventFileDoesNotExist = 2005,
    TickfileEventDataSourceCantConnect = 2006,
    TickfileEventDataSourceNotResponding = 2007,
    TickfileEventRetryingConnection = 2008,
    TickfileEventContractDoesNotExist = 2009,
    TickfileEventConnectionLostReconnecting = 2010,
    TickfileEventConnectionLost = 2011,
    TickfileEventConnected = 2012,
};

// Contract information (IContractInfoServiceConsumer).
enum ContractInfoEventCodes : int32_t {
    ContractInfoEventCantConnect = 2100,
    ContractInfoEventRetryingConnection = 2101,
    ContractInfoEventSpecifierInvalid = 2102,
    ContractInfoEventReconnecting = 2103,
    ContractInfoEventConnectionLost = 2104,
    ContractInfoEventDisconnected = 2105,
    ContractInfoEventInformation = 2106,
};

// Historical bars, reading and writing (IBarDataInputServiceConsumer, IBarDataOutputServiceConsumer).
enum BarDataEventCodes : int32_t {
    BarDataEventCantConnect = 2200,
    BarDataEventRetryingConnection = 2201,
    BarDataEventConnectionLost = 2202,
    BarDataEventConnectionLostReconnecting = 2203,
    BarDataEventRequestNotSupported = 2204,
    BarDataEventRequestFailed = 2205,
    BarDataEventConnected = 2206,
};

// Real-time data (IRealtimeDataInputServiceConsumer).
enum RealtimeDataEventCodes : int32_t {
    RealtimeDataEventCantConnect = 2300,
    RealtimeDataEventReconnecting = 2301,
    RealtimeDataEventConnectionLost = 2302,
    RealtimeDataEventConnectionLostReconnecting = 2303,
    RealtimeDataEventInvalidRequest = 2304,
    RealtimeDataEventRequestFailed = 2305,
    RealtimeDataEventMarketDepthNotAvailable = 2306,
    RealtimeDataEventDisconnected = 2307,
    RealtimeDataEventUnspecified = 2308, // no consumer knows it; it reaches clients as a plain notification
    RealtimeDataEventConnected = 2309,
};

// Order submission (IOrderSubmissionSrvcConsumer).
enum OrderSubmissionEventCodes : int32_t {
    OrderSubmissionEventCantConnect = 2400,
    OrderSubmissionEventRetryingConnection = 2401,
    OrderSubmissionEventConnectionLost = 2402,
    OrderSubmissionEventReconnecting = 2403,
    OrderSubmissionEventContractNotRecognised = 2404,
    OrderSubmissionEventInvalidOrder = 2405,
    OrderSubmissionEventContractAmbiguous = 2406,
    OrderSubmissionEventInsufficientFunds = 2407,
    OrderSubmissionEventDisconnected = 2408,
    OrderSubmissionEventConnected = 2409,
};

} // namespace korvanesp
