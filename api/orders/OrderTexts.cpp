/*
 * Turns the numeric codes of the order side into display words with plain switches. Both functions
 * take a bare number, so a code without a text is no error: it yields an empty string, which a
 * caller can join into a log line as it is.
 */
#include "api/orders/OrderTexts.h"

namespace korvane {

std::string orderActionText(int32_t action) {
    switch (action) {
    case ActionBuy: return "Buy";
    case ActionSell: return "Sell";
    default: return {};
    }
}

// The texts do not follow the constants' names word for word: OrderTypeTrail gives "Trailing Stop"
// but OrderTypeTrailLimit gives "Trail Limit", so a new type needs a case of its own.
std::string orderTypeText(int32_t orderType) {
    switch (orderType) {
    case OrderTypeMarket: return "Market";
    case OrderTypeMarketOnClose: return "Market on Close";
    case OrderTypeLimit: return "Limit";
    case OrderTypeLimitOnClose: return "Limit on Close";
    case OrderTypePeggedToMarket: return "Peg to Market";
    case OrderTypeStop: return "Stop";
    case OrderTypeStopLimit: return "Stop Limit";
    case OrderTypeTrail: return "Trailing Stop";
    case OrderTypeRelative: return "Relative";
    case OrderTypeVWAP: return "VWAP";
    case OrderTypeMarketToLimit: return "Market to Limit";
    case OrderTypeQuote: return "Quote";
    case OrderTypeAdjust: return "Adjust";
    case OrderTypeAlert: return "Alert";
    case OrderTypeLimitIfTouched: return "Limit if Touched";
    case OrderTypeMarketIfTouched: return "Market if Touched";
    case OrderTypeTrailLimit: return "Trail Limit";
    case OrderTypeMarketWithProtection: return "Market with Protection";
    case OrderTypeMarketOnOpen: return "Market on Open";
    case OrderTypeLimitOnOpen: return "Limit on Open";
    case OrderTypePeggedToPrimary: return "Pegged to Primary";
    default: return {};
    }
}

} // namespace korvane
