/*
 * Checks the enumeration texts, the conversions back from text, the bracket-order mappings and the
 * text of a tickfile specifier. Most tests list inputs beside expected results in local tables and
 * loop over them, so a new enumeration value is covered by adding a row. The expected texts and
 * error sources are spelled out here and not taken from the library, so a change to any of them
 * shows up as a failure. The last test also builds a contract, because a specifier's text includes
 * its contract's fields.
 */
#include "api/common/EnumTexts.h"
#include "api/contracts/Contract.h"
#include "api/contracts/ContractInternal.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/contracts/ContractSpecifierInternal.h"
#include "api/core/TickfileSpecifier.h"
#include "platform/Date.h"
#include "platform/ErrorNumbers.h"
#include "platform/Format.h"
#include "platform/LibraryKeyInternal.h"
#include "testing/ErrorAssertions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace korvane;
using testsupport::expectError;

// Pins the exact spelling and letter case of each display text, including differences such as
// "Stop limit" for an entry against "Stop Limit" for an order type. Values without a row are
// listed too, for example OrderTypeAutoStop and the unlisted number 3, and must give an empty text
// without an error. The stop texts pass through CStr because that function returns a Variant.
TEST(EnumTexts, EveryRowOfEveryTable) {
    struct Row {
        // Holds the returned string by value, since the functions return temporaries. It also
        // makes the comparison one of contents; two const char pointers would be compared by
        // address.
        std::string actual;
        const char* expected;
    } rows[] = {
        {EntryOrderTypeToString(EntryOrderTypeMarket), "Market"},
        {EntryOrderTypeToShortString(EntryOrderTypeMarket), "MKT"},
        {EntryOrderTypeToString(EntryOrderTypeMarketOnOpen), "Market on open"},
        {EntryOrderTypeToShortString(EntryOrderTypeMarketOnOpen), "MOO"},
        {EntryOrderTypeToString(EntryOrderTypeMarketOnClose), "Market on close"},
        {EntryOrderTypeToShortString(EntryOrderTypeMarketOnClose), "MOC"},
        {EntryOrderTypeToString(EntryOrderTypeMarketIfTouched), "Market if touched"},
        {EntryOrderTypeToShortString(EntryOrderTypeMarketIfTouched), "MIT"},
        {EntryOrderTypeToString(EntryOrderTypeMarketToLimit), "Market to limit"},
        {EntryOrderTypeToShortString(EntryOrderTypeMarketToLimit), "MTL"},
        {EntryOrderTypeToString(EntryOrderTypeBid), "Bid price"},
        {EntryOrderTypeToShortString(EntryOrderTypeBid), "BID"},
        {EntryOrderTypeToString(EntryOrderTypeAsk), "Ask price"},
        {EntryOrderTypeToShortString(EntryOrderTypeAsk), "ASK"},
        {EntryOrderTypeToString(EntryOrderTypeLast), "Last trade price"},
        {EntryOrderTypeToShortString(EntryOrderTypeLast), "LAST"},
        {EntryOrderTypeToString(EntryOrderTypeLimit), "Limit"},
        {EntryOrderTypeToShortString(EntryOrderTypeLimit), "LMT"},
        {EntryOrderTypeToString(EntryOrderTypeLimitOnOpen), "Limit on open"},
        {EntryOrderTypeToShortString(EntryOrderTypeLimitOnOpen), "LOO"},
        {EntryOrderTypeToString(EntryOrderTypeLimitOnClose), "Limit on close"},
        {EntryOrderTypeToShortString(EntryOrderTypeLimitOnClose), "LOC"},
        {EntryOrderTypeToString(EntryOrderTypeLimitIfTouched), "Limit if touched"},
        {EntryOrderTypeToShortString(EntryOrderTypeLimitIfTouched), "LIT"},
        {EntryOrderTypeToString(EntryOrderTypeStop), "Stop"},
        {EntryOrderTypeToShortString(EntryOrderTypeStop), "STP"},
        {EntryOrderTypeToString(EntryOrderTypeStopLimit), "Stop limit"},
        {EntryOrderTypeToShortString(EntryOrderTypeStopLimit), "STPLMT"},
        {EntryOrderTypeToString(static_cast<EntryOrderTypes>(999)), ""},

        {CStr(StopOrderTypeToString(StopOrderTypeNone)), "None"},
        {CStr(StopOrderTypeToString(StopOrderTypeStop)), "Stop"},
        {CStr(StopOrderTypeToString(StopOrderTypeStopLimit)), "Stop limit"},
        {CStr(StopOrderTypeToString(StopOrderTypeBid)), "Bid price"},
        {CStr(StopOrderTypeToString(StopOrderTypeAsk)), "Ask price"},
        {CStr(StopOrderTypeToString(StopOrderTypeLast)), "Last trade price"},
        {CStr(StopOrderTypeToString(StopOrderTypeAuto)), "Auto"},

        {TargetOrderTypeToString(TargetOrderTypeNone), "None"},
        {TargetOrderTypeToString(TargetOrderTypeLimit), "Limit"},
        {TargetOrderTypeToString(TargetOrderTypeLimitIfTouched), "Limit if touched"},
        {TargetOrderTypeToString(TargetOrderTypeMarketIfTouched), "Market if touched"},
        {TargetOrderTypeToString(TargetOrderTypeBid), "Bid price"},
        {TargetOrderTypeToString(TargetOrderTypeAsk), "Ask price"},
        {TargetOrderTypeToString(TargetOrderTypeLast), "Last trade price"},
        {TargetOrderTypeToString(TargetOrderTypeAuto), "Auto"},
        {TargetOrderTypeToString(static_cast<TargetOrderTypes>(1)), ""},

        {OrderTypeToString(OrderTypeNone), ""},
        {OrderTypeToString(OrderTypeMarket), "Market"},
        {OrderTypeToString(OrderTypeMarketOnClose), "Market on Close"},
        {OrderTypeToString(OrderTypeLimit), "Limit"},
        {OrderTypeToString(OrderTypeLimitOnClose), "Limit on Close"},
        {OrderTypeToString(OrderTypePeggedToMarket), "Peg to Market"},
        {OrderTypeToString(OrderTypeStop), "Stop"},
        {OrderTypeToString(OrderTypeStopLimit), "Stop Limit"},
        {OrderTypeToString(OrderTypeTrail), "Trailing Stop"},
        {OrderTypeToString(OrderTypeRelative), "Relative"},
        {OrderTypeToString(OrderTypeVWAP), "VWAP"},
        {OrderTypeToString(OrderTypeMarketToLimit), "Market to Limit"},
        {OrderTypeToString(OrderTypeQuote), "Quote"},
        {OrderTypeToString(OrderTypeAutoStop), ""},
        {OrderTypeToString(OrderTypeAutoLimit), ""},
        {OrderTypeToString(OrderTypeAdjust), "Adjust"},
        {OrderTypeToString(OrderTypeAlert), "Alert"},
        {OrderTypeToString(OrderTypeLimitIfTouched), "Limit if Touched"},
        {OrderTypeToString(OrderTypeMarketIfTouched), "Market if Touched"},
        {OrderTypeToString(OrderTypeTrailLimit), "Trail Limit"},
        {OrderTypeToString(OrderTypeMarketWithProtection), "Market with Protection"},
        {OrderTypeToString(OrderTypeMarketOnOpen), "Market on Open"},
        {OrderTypeToString(OrderTypeLimitOnOpen), "Limit on Open"},
        {OrderTypeToString(OrderTypePeggedToPrimary), "Pegged to Primary"},
        {OrderTypeToString(static_cast<OrderTypes>(3)), ""},

        {OrderStatusToString(OrderStatusCreated), "Created"},
        {OrderStatusToString(OrderStatusRejected), "Rejected"},
        {OrderStatusToString(OrderStatusPendingSubmit), "Pending Submit"},
        {OrderStatusToString(OrderStatusPreSubmitted), "Presubmitted"},
        {OrderStatusToString(OrderStatusSubmitted), "Submitted"},
        {OrderStatusToString(OrderStatusFilled), "Filled"},
        {OrderStatusToString(OrderStatusCancelling), "Cancelling"},
        {OrderStatusToString(OrderStatusCancelled), "Cancelled"},

        {OrderStopTriggerMethodToString(StopTriggerNone), ""},
        {OrderStopTriggerMethodToString(StopTriggerDefault), "Default"},
        {OrderStopTriggerMethodToString(StopTriggerDoubleBidAsk), "Double bid/ask"},
        {OrderStopTriggerMethodToString(StopTriggerLast), "Last"},
        {OrderStopTriggerMethodToString(StopTriggerDoubleLast), "Double last"},

        {OrderTIFToString(TIFNone), ""},
        {OrderTIFToString(TIFDay), "DAY"},
        {OrderTIFToString(TIFGoodTillCancelled), "GTC"},
        {OrderTIFToString(TIFImmediateOrCancel), "IOC"},

        {OrderActionToString(ActionNone), ""},
        {OrderActionToString(ActionBuy), "Buy"},
        {OrderActionToString(ActionSell), "Sell"},

        {SecTypeToString(SecTypeNone), ""},
        {SecTypeToString(SecTypeStock), "Stock"},
        {SecTypeToShortString(SecTypeStock), "STK"},
        {SecTypeToString(SecTypeFuture), "Future"},
        {SecTypeToShortString(SecTypeFuture), "FUT"},
        {SecTypeToString(SecTypeOption), "Option"},
        {SecTypeToShortString(SecTypeOption), "OPT"},
        {SecTypeToString(SecTypeFuturesOption), "Futures Option"},
        {SecTypeToShortString(SecTypeFuturesOption), "FOP"},
        {SecTypeToString(SecTypeCash), "Cash"},
        {SecTypeToShortString(SecTypeCash), "CASH"},
        {SecTypeToString(SecTypeBag), "Bag"},
        {SecTypeToShortString(SecTypeBag), "BAG"},
        {SecTypeToString(SecTypeIndex), "Index"},
        {SecTypeToShortString(SecTypeIndex), "IND"},

        {OptionRightToString(OptNone), ""},
        {OptionRightToString(OptCall), "Call"},
        {OptionRightToString(OptPut), "Put"},

        {LegOpenCloseToString(LegSamePos), "SAME"},
        {LegOpenCloseToString(LegOpenPos), "OPEN"},
        {LegOpenCloseToString(LegClosePos), "CLOSE"},
        {LegOpenCloseToString(LegUnknownPos), ""},
    };
    // No row label is printed on failure. A wrong text can be found by its expected value, but
    // several rows expect the empty text and look alike in the output.
    for (const auto& row : rows)
        EXPECT_EQ(row.actual, row.expected);
}

// Tries lower, upper and mixed case on the four from-text functions, and checks the fallback each
// one gives for a text it does not know.
TEST(EnumTexts, FromTextIgnoresCase) {
    EXPECT_EQ(OrderActionFromString("buy"), ActionBuy);
    EXPECT_EQ(OrderActionFromString("BUY"), ActionBuy);
    EXPECT_EQ(OrderActionFromString("Buy"), ActionBuy);
    EXPECT_EQ(OrderActionFromString("sell"), ActionSell);
    // A prefix is not enough: "b" becomes "B", which equals neither "BUY" nor "SELL".
    EXPECT_EQ(OrderActionFromString("b"), ActionNone);
    EXPECT_EQ(OrderActionFromString(""), ActionNone);

    // Covers both spellings of each security type. "Futures Option" contains a space and must
    // match as a whole, and "Bond" stands for a type the library does not know.
    struct SecRow {
        const char* text;
        SecurityTypes value;
    } secRows[] = {{"stock", SecTypeStock},       {"STK", SecTypeStock},
                   {"future", SecTypeFuture},     {"fut", SecTypeFuture},
                   {"Option", SecTypeOption},     {"opt", SecTypeOption},
                   {"fop", SecTypeFuturesOption}, {"Futures Option", SecTypeFuturesOption},
                   {"cash", SecTypeCash},         {"bag", SecTypeBag},
                   {"index", SecTypeIndex},       {"IND", SecTypeIndex},
                   {"Bond", SecTypeNone},         {"", SecTypeNone}};
    // The input is added to the message because several rows expect the same value, which alone
    // would not identify the failing one.
    for (const auto& row : secRows)
        EXPECT_EQ(SecTypeFromString(row.text), row.value) << row.text;

    EXPECT_EQ(OptionRightFromString(""), OptNone);
    EXPECT_EQ(OptionRightFromString("call"), OptCall);
    EXPECT_EQ(OptionRightFromString("PUT"), OptPut);
    // An unknown right falls back to OptNone, so the result cannot tell a misspelt text from an
    // option without a right.
    EXPECT_EQ(OptionRightFromString("x"), OptNone);

    EXPECT_EQ(LegOpenCloseFromString(""), LegUnknownPos);
    EXPECT_EQ(LegOpenCloseFromString("same"), LegSamePos);
    EXPECT_EQ(LegOpenCloseFromString("Open"), LegOpenPos);
    EXPECT_EQ(LegOpenCloseFromString("close"), LegClosePos);
    // The fallback here is LegSamePos and differs from the LegUnknownPos expected above; changing
    // the fallback argument in LegOpenCloseFromString breaks this line.
    EXPECT_EQ(LegOpenCloseFromString("x"), LegSamePos);
}

// Checks each entry, stop and target kind against its broker order type, then one unknown value
// for each mapping. The kinds are written as numbers so that renumbering an enumerator also fails
// the test, which names alone would not reveal.
TEST(EnumTexts, BracketOrderMappings) {
    struct Row {
        // A plain integer lets the one row type serve the three enumerations; each loop casts it
        // to the type its function takes.
        int32_t kind;
        OrderTypes orderType;
    } entry[] = {{1000, OrderTypeMarket},        {1001, OrderTypeMarketOnOpen},
                 {1002, OrderTypeMarketOnClose}, {1003, OrderTypeMarketIfTouched},
                 {1004, OrderTypeMarketToLimit}, {1005, OrderTypeLimit},
                 {1006, OrderTypeLimit},         {1007, OrderTypeLimit},
                 {1008, OrderTypeLimit},         {1009, OrderTypeLimitOnOpen},
                 {1010, OrderTypeLimitOnClose},  {1011, OrderTypeLimitIfTouched},
                 {1012, OrderTypeStop},          {1013, OrderTypeStopLimit}},
      stop[] = {{2000, OrderTypeNone}, {2001, OrderTypeStop}, {2002, OrderTypeStopLimit}, {2003, OrderTypeStop},
                {2004, OrderTypeStop}, {2005, OrderTypeStop}, {2006, OrderTypeAutoStop}},
      target[] = {{3000, OrderTypeNone},           {3001, OrderTypeLimit},
                  {3002, OrderTypeLimitIfTouched}, {3003, OrderTypeMarketIfTouched},
                  {3004, OrderTypeLimit},          {3005, OrderTypeLimit},
                  {3006, OrderTypeLimit},          {3007, OrderTypeAutoLimit}};
    // Values 1005 to 1008 all expect OrderTypeLimit, so the kind is printed to show which row
    // failed.
    for (const auto& r : entry)
        EXPECT_EQ(EntryOrderTypeToOrderType(static_cast<EntryOrderTypes>(r.kind)), r.orderType) << r.kind;
    // The quoted-price stops 2003 to 2005 must stay OrderTypeStop. A limit type here would mean a
    // protective order that could execute at once.
    for (const auto& r : stop)
        EXPECT_EQ(StopOrderTypeToOrderType(static_cast<StopOrderTypes>(r.kind)), r.orderType) << r.kind;
    // The quoted-price targets 3004 to 3006 expect OrderTypeLimit, the opposite choice to the
    // stops of the same names.
    for (const auto& r : target)
        EXPECT_EQ(TargetOrderTypeToOrderType(static_cast<TargetOrderTypes>(r.kind)), r.orderType) << r.kind;

    // One error number serves the three mappings, so the error source is what shows which of them
    // raised.
    const int32_t invalid = platform::errors::InvalidArgument;
    // The number 999 lies just below the first entry kind, 1000. The call sits in a lambda so that
    // it runs inside expectError, where the error is caught and compared.
    expectError([] { EntryOrderTypeToOrderType(static_cast<EntryOrderTypes>(999)); }, invalid,
                "Korvane25.Module1::gEntryOrderTypeToOrderType", "Invalid entry type");
    // The number 2007 is one past StopOrderTypeAuto, the last stop kind. A stop kind added with
    // that number would need another unknown value here.
    expectError([] { StopOrderTypeToOrderType(static_cast<StopOrderTypes>(2007)); }, invalid,
                "Korvane25.Module1::gStopOrderTypeToOrderType", "Invalid entry type");
    // The number 2006 is a valid stop kind, StopOrderTypeAuto. Using it here proves that the
    // target mapping searches its own table and does not accept a kind from the other enumeration.
    expectError([] { TargetOrderTypeToOrderType(static_cast<TargetOrderTypes>(2006)); }, invalid,
                "Korvane25.Module1::gTargetOrderTypeToOrderType", "Invalid entry type");

    // An unknown stop kind must give an Empty Variant and not a zero-length text. This is checked
    // with isEmpty because the table in the first test converts its results with CStr, which would
    // hide the difference.
    EXPECT_TRUE(StopOrderTypeToString(static_cast<StopOrderTypes>(1)).isEmpty());
}

// Follows one specifier through its two forms, contract with dates and then file name, and ends
// with a specifier that has neither.
TEST(EnumTexts, TickfileSpecifierText) {
    // Two fields are set, and the expected text further down names just those two.
    auto spec = createContractSpecifier();
    spec->symbol(platform::libraryKey, "ES");
    spec->sectype(platform::libraryKey, SecTypeFuture);
    auto contract = createContract();
    contract->specifier(platform::libraryKey, spec);

    TickfileSpecifier ts;
    ts.Contract = contract;
    // The date and the time of day are added to make one date value. To is left as a bare date, so
    // the test covers a value with a time and one without.
    ts.From = platform::DateSerial(2006, 12, 15) + platform::TimeSerial(9, 30, 0);
    ts.To = platform::DateSerial(2006, 12, 16);
    // The dates are formatted with the same GeneralDate call in the expected text, so this checks
    // the layout around them and not the date format itself. The colon before "From" follows
    // directly after the semicolon and space that close the contract's fields.
    EXPECT_EQ(TickfileSpecifierToString(ts),
              "Contract: symbol=ES; sectype=Future; : From: " + platform::GeneralDate(ts.From) +
                  " To: " + platform::GeneralDate(ts.To));

    // The contract and both dates are still set, so this shows that a file name takes precedence
    // and is returned alone.
    ts.filename = "/data/ES.tck";
    EXPECT_EQ(TickfileSpecifierToString(ts), "/data/ES.tck");

    // With neither a file name nor a contract, the text cannot be built, and the missing contract
    // must raise ObjectNotSet instead of giving a partial text.
    TickfileSpecifier none;
    expectError([&] { TickfileSpecifierToString(none); }, platform::vberr::ObjectNotSet);
}

} // namespace
