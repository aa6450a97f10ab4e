/*
 * Translates enumeration values to and from texts by scanning small constant tables from the top
 * until a row matches. Plain enumerations use lookUp for display, and readBack with separate
 * upper-case tables for input. Entry, stop and target kinds have wider rows that hold the broker
 * order type beside the text, so one edit to a row keeps both in step. The tables never change at
 * run time, so calls share no mutable state and may come in any order.
 */
#include "api/common/EnumTexts.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Text.h"

#include <iterator>

namespace korvane {

namespace {

template <class E> struct TextRow {
    E value;
    const char* text;
};

// The first matching row wins, and N is deduced from the array, so adding a row needs no count
// changed. A value with no row, such as ActionNone in actionTexts, falls through to the empty
// string.
template <class E, size_t N> std::string lookUp(const TextRow<E> (&rows)[N], E value) {
    for (const auto& row : rows)
        if (row.value == value) return row.text;
    return {};
}

// Only the input is upper-cased, so every text in a table passed here must already be in capitals:
// a row reading "Buy" could never equal the converted "BUY". The whole text must match, so "b"
// gives the fallback and not ActionBuy. Several rows may carry the same value, which is how
// synonyms are accepted.
template <class E, size_t N> E readBack(const TextRow<E> (&rows)[N], std::string_view text, E otherwise) {
    const std::string upper = platform::UCase(text);
    for (const auto& row : rows)
        if (upper == row.text) return row.value;
    return otherwise;
}

struct EntryRow {
    EntryOrderTypes value;
    const char* text;
    const char* shortText;
    // Several entry kinds share one order type, so the entry kind cannot be recovered from it.
    OrderTypes orderType;
};

// Bid, ask, last and plain limit entries all become OrderTypeLimit; they differ just in their
// texts. Rows are found by value, so their order here has no effect on results.
constexpr EntryRow entryRows[] = {
    {EntryOrderTypeMarket, "Market", "MKT", OrderTypeMarket},
    {EntryOrderTypeMarketOnOpen, "Market on open", "MOO", OrderTypeMarketOnOpen},
    {EntryOrderTypeMarketOnClose, "Market on close", "MOC", OrderTypeMarketOnClose},
    {EntryOrderTypeMarketIfTouched, "Market if touched", "MIT", OrderTypeMarketIfTouched},
    {EntryOrderTypeMarketToLimit, "Market to limit", "MTL", OrderTypeMarketToLimit},
    {EntryOrderTypeBid, "Bid price", "BID", OrderTypeLimit},
    {EntryOrderTypeAsk, "Ask price", "ASK", OrderTypeLimit},
    {EntryOrderTypeLast, "Last trade price", "LAST", OrderTypeLimit},
    {EntryOrderTypeLimit, "Limit", "LMT", OrderTypeLimit},
    {EntryOrderTypeLimitOnOpen, "Limit on open", "LOO", OrderTypeLimitOnOpen},
    {EntryOrderTypeLimitOnClose, "Limit on close", "LOC", OrderTypeLimitOnClose},
    {EntryOrderTypeLimitIfTouched, "Limit if touched", "LIT", OrderTypeLimitIfTouched},
    {EntryOrderTypeStop, "Stop", "STP", OrderTypeStop},
    {EntryOrderTypeStopLimit, "Stop limit", "STPLMT", OrderTypeStopLimit},
};

// The value is a plain int32_t so that one row type and one search serve both the stop and the
// target kinds. The compiler therefore won't object to a stop kind placed in targetRows; the
// separate number ranges of the two enumerations keep them apart.
struct BracketRow {
    int32_t value;
    const char* text;
    OrderTypes orderType;
};

constexpr BracketRow stopRows[] = {
    {StopOrderTypeNone, "None", OrderTypeNone},
    {StopOrderTypeStop, "Stop", OrderTypeStop},
    {StopOrderTypeStopLimit, "Stop limit", OrderTypeStopLimit},
    // A protective stop at a quoted price is a stop order triggered there, never a limit order: one with
    // no limit would sell (or buy) at once.
    {StopOrderTypeBid, "Bid price", OrderTypeStop},
    {StopOrderTypeAsk, "Ask price", OrderTypeStop},
    {StopOrderTypeLast, "Last trade price", OrderTypeStop},
    {StopOrderTypeAuto, "Auto", OrderTypeAutoStop},
};

// Quoted prices map differently here than in stopRows: TargetOrderTypeBid gives a limit order,
// while StopOrderTypeBid gives a stop order. The two tables must not be merged on the strength of
// their equal texts.
constexpr BracketRow targetRows[] = {
    {TargetOrderTypeNone, "None", OrderTypeNone},
    {TargetOrderTypeLimit, "Limit", OrderTypeLimit},
    {TargetOrderTypeLimitIfTouched, "Limit if touched", OrderTypeLimitIfTouched},
    {TargetOrderTypeMarketIfTouched, "Market if touched", OrderTypeMarketIfTouched},
    {TargetOrderTypeBid, "Bid price", OrderTypeLimit},
    {TargetOrderTypeAsk, "Ask price", OrderTypeLimit},
    {TargetOrderTypeLast, "Last trade price", OrderTypeLimit},
    {TargetOrderTypeAuto, "Auto", OrderTypeAutoLimit},
};

// The pointer refers to a row of a constant table with static lifetime, so it stays valid after
// the call. Null means an unknown value, which the order type mappings turn into an error and the
// text functions into an empty result.
template <size_t N> const BracketRow* findBracket(const BracketRow (&rows)[N], int32_t value) {
    for (const auto& row : rows)
        if (row.value == value) return &row;
    return nullptr;
}

// Being noreturn, this can stand as the last statement of a mapping without a return after it. The
// same message serves entry, stop and target kinds, so the procedure name in the error source is
// what tells them apart.
[[noreturn]] void invalidEntryType(const char* procedure) {
    throw platform::Error(platform::errors::InvalidArgument, platform::errorSource("Korvane25", "Module1", procedure),
                          "Invalid entry type");
}

// These texts are capitalised differently from entryRows ("Market on Close" against "Market on
// close"), so an exact comparison between the two sets fails. OrderTypeNone, OrderTypeAutoStop and
// OrderTypeAutoLimit have no row and show as empty.
constexpr TextRow<OrderTypes> orderTypeTexts[] = {
    {OrderTypeMarket, "Market"},
    {OrderTypeMarketOnClose, "Market on Close"},
    {OrderTypeLimit, "Limit"},
    {OrderTypeLimitOnClose, "Limit on Close"},
    {OrderTypePeggedToMarket, "Peg to Market"},
    {OrderTypeStop, "Stop"},
    {OrderTypeStopLimit, "Stop Limit"},
    {OrderTypeTrail, "Trailing Stop"},
    {OrderTypeRelative, "Relative"},
    {OrderTypeVWAP, "VWAP"},
    {OrderTypeMarketToLimit, "Market to Limit"},
    {OrderTypeQuote, "Quote"},
    {OrderTypeAdjust, "Adjust"},
    {OrderTypeAlert, "Alert"},
    {OrderTypeLimitIfTouched, "Limit if Touched"},
    {OrderTypeMarketIfTouched, "Market if Touched"},
    {OrderTypeTrailLimit, "Trail Limit"},
    {OrderTypeMarketWithProtection, "Market with Protection"},
    {OrderTypeMarketOnOpen, "Market on Open"},
    {OrderTypeLimitOnOpen, "Limit on Open"},
    {OrderTypePeggedToPrimary, "Pegged to Primary"},
};

// "Rejected" has a text of its own: without one every list shows a rejected order with a blank status.
constexpr TextRow<OrderStatuses> orderStatusTexts[] = {
    {OrderStatusCreated, "Created"},
    {OrderStatusRejected, "Rejected"},
    {OrderStatusPendingSubmit, "Pending Submit"},
    {OrderStatusPreSubmitted, "Presubmitted"},
    {OrderStatusSubmitted, "Submitted"},
    {OrderStatusFilled, "Filled"},
    {OrderStatusCancelling, "Cancelling"},
    {OrderStatusCancelled, "Cancelled"},
};

constexpr TextRow<StopTriggerMethods> stopTriggerTexts[] = {
    {StopTriggerDefault, "Default"},
    {StopTriggerDoubleBidAsk, "Double bid/ask"},
    {StopTriggerLast, "Last"},
    {StopTriggerDoubleLast, "Double last"},
};

constexpr TextRow<OrderTifs> tifTexts[] = {
    {TIFDay, "DAY"},
    {TIFGoodTillCancelled, "GTC"},
    {TIFImmediateOrCancel, "IOC"},
};

constexpr TextRow<OrderActions> actionTexts[] = {{ActionBuy, "Buy"}, {ActionSell, "Sell"}};
// Capitals are needed for readBack; the mixed-case actionTexts would never match there.
constexpr TextRow<OrderActions> actionReadTexts[] = {{ActionBuy, "BUY"}, {ActionSell, "SELL"}};

constexpr TextRow<SecurityTypes> secTypeTexts[] = {
    {SecTypeStock, "Stock"},   {SecTypeFuture, "Future"},
    {SecTypeOption, "Option"}, {SecTypeFuturesOption, "Futures Option"},
    {SecTypeCash, "Cash"},     {SecTypeBag, "Bag"},
    {SecTypeIndex, "Index"},
};
constexpr TextRow<SecurityTypes> secTypeShortTexts[] = {
    {SecTypeStock, "STK"}, {SecTypeFuture, "FUT"}, {SecTypeOption, "OPT"}, {SecTypeFuturesOption, "FOP"},
    {SecTypeCash, "CASH"}, {SecTypeBag, "BAG"},    {SecTypeIndex, "IND"},
};
// Both the long and the short text of each type are accepted. Cash and Bag need one row each
// because their two texts are the same once in capitals.
constexpr TextRow<SecurityTypes> secTypeReadTexts[] = {
    {SecTypeStock, "STOCK"},
    {SecTypeStock, "STK"},
    {SecTypeFuture, "FUTURE"},
    {SecTypeFuture, "FUT"},
    {SecTypeOption, "OPTION"},
    {SecTypeOption, "OPT"},
    {SecTypeFuturesOption, "FUTURES OPTION"},
    {SecTypeFuturesOption, "FOP"},
    {SecTypeCash, "CASH"},
    {SecTypeBag, "BAG"},
    {SecTypeIndex, "INDEX"},
    {SecTypeIndex, "IND"},
};

constexpr TextRow<OptionRights> rightTexts[] = {{OptCall, "Call"}, {OptPut, "Put"}};
constexpr TextRow<OptionRights> rightReadTexts[] = {{OptNone, ""}, {OptCall, "CALL"}, {OptPut, "PUT"}};

constexpr TextRow<LegOpenClose> openCloseTexts[] = {{LegSamePos, "SAME"}, {LegOpenPos, "OPEN"}, {LegClosePos, "CLOSE"}};
// Has a row for LegUnknownPos, which openCloseTexts lacks.
constexpr TextRow<LegOpenClose> openCloseReadTexts[] = {
    {LegUnknownPos, ""}, {LegSamePos, "SAME"}, {LegOpenPos, "OPEN"}, {LegClosePos, "CLOSE"}};

} // namespace

OrderTypes EntryOrderTypeToOrderType(EntryOrderTypes pEntryOrderType) {
    for (const auto& row : entryRows)
        if (row.value == pEntryOrderType) return row.orderType;
    // The procedure name passed on differs from the C++ function name and becomes part of the
    // error source, which the tests compare exactly.
    invalidEntryType("gEntryOrderTypeToOrderType");
}

std::string EntryOrderTypeToString(EntryOrderTypes value) {
    for (const auto& row : entryRows)
        if (row.value == value) return row.text;
    return {};
}

std::string EntryOrderTypeToShortString(EntryOrderTypes value) {
    for (const auto& row : entryRows)
        if (row.value == value) return row.shortText;
    return {};
}

// An unrecognised text such as "x" gives LegSamePos, not LegUnknownPos, so a misspelt word is read
// as a real position setting.
LegOpenClose LegOpenCloseFromString(std::string_view value) {
    return readBack(openCloseReadTexts, value, LegSamePos);
}
std::string LegOpenCloseToString(LegOpenClose value) {
    return lookUp(openCloseTexts, value);
}

OptionRights OptionRightFromString(std::string_view value) {
    return readBack(rightReadTexts, value, OptNone);
}
std::string OptionRightToString(OptionRights value) {
    return lookUp(rightTexts, value);
}

OrderActions OrderActionFromString(std::string_view value) {
    return readBack(actionReadTexts, value, ActionNone);
}
std::string OrderActionToString(OrderActions value) {
    return lookUp(actionTexts, value);
}

std::string OrderStatusToString(OrderStatuses value) {
    return lookUp(orderStatusTexts, value);
}
std::string OrderStopTriggerMethodToString(StopTriggerMethods value) {
    return lookUp(stopTriggerTexts, value);
}
std::string OrderTIFToString(OrderTifs value) {
    return lookUp(tifTexts, value);
}
std::string OrderTypeToString(OrderTypes value) {
    return lookUp(orderTypeTexts, value);
}

// Reads back what either SecTypeToString or SecTypeToShortString writes: "Futures Option" becomes
// "FUTURES OPTION" and matches, as does "FOP".
SecurityTypes SecTypeFromString(std::string_view value) {
    return readBack(secTypeReadTexts, value, SecTypeNone);
}
std::string SecTypeToShortString(SecurityTypes value) {
    return lookUp(secTypeShortTexts, value);
}
std::string SecTypeToString(SecurityTypes value) {
    return lookUp(secTypeTexts, value);
}

// StopOrderTypeNone is a known kind and returns OrderTypeNone without an error; a number outside
// the table, such as 2007, raises.
OrderTypes StopOrderTypeToOrderType(StopOrderTypes pStopOrderType) {
    if (const auto* row = findBracket(stopRows, pStopOrderType)) return row->orderType;
    invalidEntryType("gStopOrderTypeToOrderType");
}

// Returns a Variant, unlike the target counterpart, so that an unknown value comes back as Empty
// and can be told from a text.
platform::Variant StopOrderTypeToString(StopOrderTypes value) {
    if (const auto* row = findBracket(stopRows, value)) return platform::Variant(row->text);
    return {};
}

// A stop kind forced into this parameter, such as 2006, finds no row in targetRows and raises.
OrderTypes TargetOrderTypeToOrderType(TargetOrderTypes pTargetOrderType) {
    if (const auto* row = findBracket(targetRows, pTargetOrderType)) return row->orderType;
    invalidEntryType("gTargetOrderTypeToOrderType");
}

std::string TargetOrderTypeToString(TargetOrderTypes value) {
    if (const auto* row = findBracket(targetRows, value)) return row->text;
    return {};
}

} // namespace korvane
