// The order enumerations that the library, the order-submission providers and the user-interface controls
// share. Order types, time-in-force values, stop-trigger methods and attribute ids are bit values, so that a
// submitter can state what it permits as one mask of them.
#pragma once
#include <cstdint>

namespace korvanesp {

enum OrderActions : int32_t {
    ActionNone = 0,
    ActionBuy = 1,
    ActionSell = 2,
};

enum OrderStatuses : int32_t {
    OrderStatusCreated = 0,
    OrderStatusRejected = 1,
    OrderStatusPendingSubmit = 2,
    OrderStatusPreSubmitted = 3,
    OrderStatusSubmitted = 4,
    OrderStatusFilled = 5,
    OrderStatusCancelling = 6,
    OrderStatusCancelled = 7,
};

enum OrderTypes : int32_t {
    OrderTypeNone = 0,
    OrderTypeMarket = 1,
    OrderTypeMarketOnClose = 2,
    OrderTypeLimit = 4,
    OrderTypeLimitOnClose = 8,
    OrderTypePeggedToMarket = 16,
    OrderTypeStop = 32,
    OrderTypeStopLimit = 64,
    OrderTypeTrail = 128,
    OrderTypeRelative = 256,
    OrderTypeVWAP = 512,
    OrderTypeMarketToLimit = 1024,
    OrderTypeQuote = 2048,
    OrderTypeAutoStop = 4096,  // the library's own: a stop priced from the entry fill
    OrderTypeAutoLimit = 8192, // the library's own: a limit priced from the entry fill
    OrderTypeAdjust = 16384,
    OrderTypeAlert = 32768,
    OrderTypeLimitIfTouched = 65536,
    OrderTypeMarketIfTouched = 131072,
    OrderTypeTrailLimit = 262144,
    OrderTypeMarketWithProtection = 524288,
    OrderTypeMarketOnOpen = 1048576,
    OrderTypeLimitOnOpen = 2097152,
    OrderTypePeggedToPrimary = 4194304,
};

enum OrderTifs : int32_t {
    TIFNone = 0,
    TIFDay = 1,
    TIFGoodTillCancelled = 2,
    TIFImmediateOrCancel = 4,
};

enum StopTriggerMethods : int32_t {
    StopTriggerNone = 0,
    StopTriggerDefault = 1,
    StopTriggerDoubleBidAsk = 2,
    StopTriggerLast = 4,
    StopTriggerDoubleLast = 8,
};

enum OrderOrigins : int32_t {
    OriginCustomer = 0,
    OriginFirm = 1,
    OriginUnknown = 2,
};

enum OrderAttributeIds : int32_t {
    OrderAttOpenClose = 1,
    OrderAttOrigin = 2,
    OrderAttOriginatorRef = 4,
    OrderAttBlockOrder = 8,
    OrderAttSweepToFill = 16,
    OrderAttDisplaySize = 32,
    OrderAttIgnoreRTH = 64,
    OrderAttHidden = 128,
    OrderAttDiscretionaryAmount = 256,
    OrderAttGoodAfterTime = 512,
    OrderAttGoodTillDate = 1024,
    OrderAttRTHOnly = 2048,
    OrderAttRule80A = 4096,
    OrderAttSettlingFirm = 8192,
    OrderAttAllOrNone = 16384,
    OrderAttMinimumQuantity = 32768,
    OrderAttPercentOffset = 65536,
    OrderAttETradeOnly = 131072,
    OrderAttFirmQuoteOnly = 262144,
    OrderAttNBBOPriceCap = 524288,
    OrderAttOverrideConstraints = 1048576,
    OrderAttAction = 2097152,
    OrderAttLimitPrice = 4194304,
    OrderAttOrderType = 8388608,
    OrderAttQuantity = 16777216,
    OrderAttTimeInForce = 33554432,
    OrderAttTriggerPrice = 67108864,
    OrderAttGoodAfterTimeTZ = 134217728,
    OrderAttGoodTillDateTZ = 268435456,
    OrderAttStopTriggerMethod = 536870912,
};

} // namespace korvanesp
