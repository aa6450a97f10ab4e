/*
 * Translates between the trading library's enums and the workstation's texts, and checks or
 * converts other values received with them. Most conversions hand a constant table to toText or
 * fromText, which scan it row by row. A value without a row usually becomes empty text, but an
 * order type without one throws; unknown text becomes a fallback chosen for each enum. Separate
 * functions look up exchange codes, parse dates and scale prices. Nothing here keeps state between
 * calls, so the functions can be called in any order.
 */
#include "providers/tws/EnumTexts.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Text.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace brokerlink {

using namespace korvanesp;

namespace {

// The text is a view of a string literal, so the tables can be constexpr and own no memory.
template <typename E> struct Row {
    E value;
    std::string_view text;
};

// The first row with the value wins, so a table used for writing should hold each value once. A
// value without a row gives empty text, which the caller must tell apart from a real code.
template <typename E, size_t N> std::string toText(const std::array<Row<E>, N>& rows, E value) {
    for (const auto& r : rows)
        if (r.value == value) return std::string(r.text);
    return {};
}

// Case is ignored, so "stk" reads as SecTypeStock. Several rows may share a value, as in
// typesRead, but a repeated text would only ever find its first row.
template <typename E, size_t N> E fromText(const std::array<Row<E>, N>& rows, std::string_view text, E otherwise) {
    for (const auto& r : rows)
        if (platform::iequals(r.text, text)) return r.value;
    return otherwise;
}

// Serves both directions, so each type listed here reads back from the text it was written as.
constexpr std::array<Row<SecurityTypes>, 6> secTypes{{{SecTypeStock, "STK"},
                                                      {SecTypeFuture, "FUT"},
                                                      {SecTypeOption, "OPT"},
                                                      {SecTypeFuturesOption, "FOP"},
                                                      {SecTypeCash, "CASH"},
                                                      {SecTypeIndex, "IND"}}};
// Writing and reading use different texts: OptCall goes out as "CALL" but is read from "C". Text
// made by optionRightToString therefore reads back as OptNone.
constexpr std::array<Row<OptionRights>, 2> rightsWritten{{{OptCall, "CALL"}, {OptPut, "PUT"}}};
constexpr std::array<Row<OptionRights>, 2> rightsRead{{{OptCall, "C"}, {OptPut, "P"}}};
constexpr std::array<Row<OrderActions>, 2> actions{{{ActionBuy, "BUY"}, {ActionSell, "SELL"}}};
constexpr std::array<Row<OrderTifs>, 3> tifs{
    {{TIFDay, "DAY"}, {TIFGoodTillCancelled, "GTC"}, {TIFImmediateOrCancel, "IOC"}}};
// Used for writing only. The texts are digits, yet they are matched by enum value, so renumbering
// the enum would not change what is sent.
constexpr std::array<Row<StopTriggerMethods>, 4> triggers{
    {{StopTriggerDefault, "0"}, {StopTriggerDoubleBidAsk, "1"}, {StopTriggerLast, "2"}, {StopTriggerDoubleLast, "3"}}};
constexpr std::array<Row<LegOpenClose>, 4> legsRead{
    {{LegUnknownPos, ""}, {LegSamePos, "SAME"}, {LegOpenPos, "OPEN"}, {LegClosePos, "CLOSE"}}};
// Used for reading only; "PENDINGCANCEL" becomes OrderStatusCancelling, the one row whose text
// differs in wording from its enum name.
constexpr std::array<Row<OrderStatuses>, 8> statuses{{{OrderStatusCreated, "CREATED"},
                                                      {OrderStatusRejected, "REJECTED"},
                                                      {OrderStatusPendingSubmit, "PENDINGSUBMIT"},
                                                      {OrderStatusPreSubmitted, "PRESUBMITTED"},
                                                      {OrderStatusSubmitted, "SUBMITTED"},
                                                      {OrderStatusFilled, "FILLED"},
                                                      {OrderStatusCancelling, "PENDINGCANCEL"},
                                                      {OrderStatusCancelled, "CANCELLED"}}};
// One text for each type. A type added to the enum needs a row here before orderTypeToString
// accepts it, and one in typesRead before it can be read back.
constexpr std::array<Row<OrderTypes>, 21> typesWritten{
    {{OrderTypeMarket, "MKT"},          {OrderTypeMarketOnClose, "MKTCLS"},  {OrderTypeLimit, "LMT"},
     {OrderTypeLimitOnClose, "LMTCLS"}, {OrderTypePeggedToMarket, "PEGMKT"}, {OrderTypeStop, "STP"},
     {OrderTypeStopLimit, "STPLMT"},    {OrderTypeTrail, "TRAIL"},           {OrderTypeRelative, "REL"},
     {OrderTypeVWAP, "VWAP"},           {OrderTypeMarketToLimit, "MTL"},     {OrderTypeQuote, "QUOTE"},
     {OrderTypeAdjust, "ADJUST"},       {OrderTypeAlert, "ALERT"},           {OrderTypeLimitIfTouched, "LIT"},
     {OrderTypeMarketIfTouched, "MIT"}, {OrderTypeTrailLimit, "TRAILLMT"},   {OrderTypeMarketWithProtection, "MKTPROT"},
     {OrderTypeMarketOnOpen, "MOO"},    {OrderTypeLimitOnOpen, "LOO"},       {OrderTypePeggedToPrimary, "PEGPRI"}}};
// Reading differs from writing in three places: the two "on close" types also come under their short
// names, and a quote comes back as a request for quote.
constexpr std::array<Row<OrderTypes>, 23> typesRead{{{OrderTypeMarket, "MKT"},
                                                     {OrderTypeMarketOnClose, "MKTCLS"},
                                                     {OrderTypeMarketOnClose, "MOC"},
                                                     {OrderTypeLimit, "LMT"},
                                                     {OrderTypeLimitOnClose, "LMTCLS"},
                                                     {OrderTypeLimitOnClose, "LOC"},
                                                     {OrderTypePeggedToMarket, "PEGMKT"},
                                                     {OrderTypeStop, "STP"},
                                                     {OrderTypeStopLimit, "STPLMT"},
                                                     {OrderTypeTrail, "TRAIL"},
                                                     {OrderTypeRelative, "REL"},
                                                     {OrderTypeVWAP, "VWAP"},
                                                     {OrderTypeMarketToLimit, "MTL"},
                                                     {OrderTypeQuote, "RFQ"},
                                                     {OrderTypeAdjust, "ADJUST"},
                                                     {OrderTypeAlert, "ALERT"},
                                                     {OrderTypeLimitIfTouched, "LIT"},
                                                     {OrderTypeMarketIfTouched, "MIT"},
                                                     {OrderTypeTrailLimit, "TRAILLMT"},
                                                     {OrderTypeMarketWithProtection, "MKTPROT"},
                                                     {OrderTypeMarketOnOpen, "MOO"},
                                                     {OrderTypeLimitOnOpen, "LOO"},
                                                     {OrderTypePeggedToPrimary, "PEGPRI"}}};

// In ascending order of character codes: the search depends on it.
constexpr std::array<std::string_view, 63> exchanges{
    "ACE",      "AEB",       "AMEX",   "ARCA",  "BELFOX",   "BOX",     "BRUT",     "BTRADE", "BVME",
    "CAES",     "CBOE",      "CDE",    "CFE",   "DTB",      "EBS",     "ECBOT",    "EUREX",  "EUREXUS",
    "FTA",      "FWB",       "GLOBEX", "HKFE",  "IBIS",     "IDEAL",   "IDEALPRO", "IDEM",   "INET",
    "INSTINET", "ISE",       "ISLAND", "LIFFE", "LIFFE_NF", "LSE",     "MATIF",    "MEFF",   "MEFFRV",
    "MONEP",    "MXT",       "NASDAQ", "NQLX",  "NYMEX",    "NYSE",    "OMS",      "ONE",    "OSE.JPN",
    "PHLX",     "PINK",      "PSE",    "RDBK",  "SBF",      "SFB",     "SGX",      "SMART",  "SNFE",
    "SOFFEX",   "SUPERSOES", "SWB",    "SWX",   "TSE",      "TSE.JPN", "VENTURE",  "VIRTX",  "VWAP"};

} // namespace

std::string secTypeToString(SecurityTypes value) {
    return toText(secTypes, value);
}
std::string optionRightToString(OptionRights value) {
    return toText(rightsWritten, value);
}
std::string orderActionToString(OrderActions value) {
    return toText(actions, value);
}
std::string orderTifToString(OrderTifs value) {
    return toText(tifs, value);
}
std::string stopTriggerMethodToString(StopTriggerMethods value) {
    return toText(triggers, value);
}
// LegUnknownPos has no case of its own and falls to the default, which gives empty text.
std::string legOpenCloseToString(LegOpenClose value) {
    switch (value) {
    case LegSamePos:
        return "SAME";
    case LegOpenPos:
        return "OPEN";
    case LegClosePos:
        return "CLOSE";
    default:
        return {};
    }
}
std::string orderTypeToString(OrderTypes value) {
    // Scans the rows itself instead of calling toText, because a type without a row, such as
    // OrderTypeNone, must throw here and not turn into empty text.
    for (const auto& r : typesWritten)
        if (r.value == value) return std::string(r.text);
    throw platform::Error(platform::errors::InvalidArgument, "", "");
}

SecurityTypes secTypeFromString(std::string_view text) {
    return fromText(secTypes, text, SecTypeNone);
}
OptionRights optionRightFromString(std::string_view text) {
    return fromText(rightsRead, text, OptNone);
}
OrderActions orderActionFromString(std::string_view text) {
    return fromText(actions, text, ActionNone);
}
OrderTifs orderTifFromString(std::string_view text) {
    return fromText(tifs, text, TIFNone);
}
OrderStatuses orderStatusFromString(std::string_view text) {
    // An unlisted status reads as OrderStatusCreated, so the caller cannot tell it from a real
    // "CREATED": "INACTIVE", for one, gives the same result.
    return fromText(statuses, text, OrderStatusCreated);
}
LegOpenClose legOpenCloseFromString(std::string_view text) {
    // Unrecognised text falls back to LegSamePos, an ordinary position, and not to LegUnknownPos.
    return fromText(legsRead, text, LegSamePos);
}
OrderTypes orderTypeFromString(std::string_view text) {
    // "MOC" and "MKTCLS" both give OrderTypeMarketOnClose. "QUOTE", the text written for a quote,
    // is not in this table and gives OrderTypeNone.
    return fromText(typesRead, text, OrderTypeNone);
}

bool isValidExchange(std::string_view code) {
    // The table is in capitals and the search compares exactly, so "nyse" is found only after this
    // step. The result needs a named variable because the view passed to the search points into
    // it.
    const std::string upper = platform::UCase(code);
    return std::binary_search(exchanges.begin(), exchanges.end(), std::string_view(upper));
}

int32_t exchangeCodeCount() {
    return static_cast<int32_t>(exchanges.size());
}

// Takes a date as yyyymmdd, alone or with hh:mm:ss as the last eight characters. "20240315
// 14:30:00" has 17 characters: the date comes from the first eight and the time from position 9
// on. Whatever stands between the two is skipped unread. Text that fails a check throws a type
// mismatch.
platform::Date twsDateTime(std::string_view text) {
    auto bad = [] { return platform::Error(platform::vberr::TypeMismatch, "", "Type mismatch"); };
    // Accepts digits only, so a sign or a blank throws. The parts passed in have at most four
    // digits, which keeps the value at 9999 or below and clear of overflow.
    auto number = [&](std::string_view part) {
        int32_t value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') throw bad();
            value = value * 10 + (c - '0');
        }
        return value;
    };
    if (text.size() < 8) throw bad();
    const int32_t year = number(text.substr(0, 4));
    const int32_t month = number(text.substr(4, 2));
    const int32_t day = number(text.substr(6, 2));
    // The day is tested against 31 whatever the month; DateSerial receives it as it stands.
    if (month < 1 || month > 12 || day < 1 || day > 31) throw bad();
    platform::Date date = platform::DateSerial(year, month, day);
    if (text.size() == 8) return date;
    // A time needs eight characters beyond the date, so lengths from 9 to 15 are refused. This
    // also keeps the time from overlapping the date digits.
    if (text.size() < 16) throw bad();
    const std::string_view time = text.substr(text.size() - 8);
    // Checked before the numbers are cut out, so the three pairs are known to lie at 0, 3 and 6.
    if (time[2] != ':' || time[5] != ':') throw bad();
    const int32_t h = number(time.substr(0, 2)), m = number(time.substr(3, 2)), sec = number(time.substr(6, 2));
    if (h > 23 || m > 59 || sec > 59) throw bad();
    // The time is added to the date; with the hour at most 23 the sum stays on the same day.
    return date + platform::TimeSerial(h, m, sec);
}

double adjustReceivedPrice(double price, std::string_view currencyCode, int32_t serverVersion) {
    // Only pound prices from server versions below 23 are scaled: at version 22 a price of 1.25
    // becomes 125, at version 23 it stays 1.25. The currency code is compared exactly, so "gbp" is
    // left alone.
    return currencyCode == "GBP" && serverVersion < 23 ? price * 100 : price;
}

} // namespace brokerlink
