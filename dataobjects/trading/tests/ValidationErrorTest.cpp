/*
 * Checks the texts of validation errors, how a set of broken rules counts them, and the values of
 * a time range. Each listed number goes through an error object and through loadResString, and
 * both must give the same text, while numbers in the gaps of the list must fail. Every test makes
 * its own objects with the factory functions, so the tests do not depend on their order.
 */
#include "dataobjects/framework/cBrokenRules.h"
#include "dataobjects/trading/CTimeRange.h"
#include "dataobjects/trading/CValidationError.h"
#include "dataobjects/trading/ResourceStrings.h"

#include "platform/LibraryKeyInternal.h"
#include "testing/ErrorAssertions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The whole string table, text for text.
TEST(ValidationError, DescribesItselfWithTheStringTablesText) {
    // Texts are compared character by character, so a change to the string table has to be made
    // here too. Two pairs of numbers share a text, 10031 with 10051 and 10032 with 10052; a later
    // test relies on that.
    const struct {
        int32_t number;
        const char* text;
    } table[] = {
        {10000, "Exchange name must be from 1 to 20 characters"},
        {10001, "Account name must be from 1 to 50 characters"},
        {10002, "Currency code must be from 1 to 3 characters"},
        {10003, "Instrument name must be from 1 to 100 characters"},
        {10004, "Instrument short name must be from 1 to 20 characters"},
        {10005, "Instrument symbol must be from 1 to 10 characters"},
        {10006, "Expiry month must be in the form yyyymm"},
        {10007, "Tick size must be greater than 0"},
        {10008, "Tick value must be greater than 0"},
        {10009, "Invalid category"},
        {10010, "Invalid exchange"},
        {10011, "Trading day offset minutes must be an inteer from 0 to 59"},
        {10012, "Expiry month must be blank for this instrument type"},
        {10013, "Expiry month out of range"},
        {10014, "Default quantity must be greater than 0"},
        {10015, "Price multiplier must be greater than 0"},
        {10016, "Session end time must be different from session start time"},
        {10017, "Trading end time must be different from trading start time"},
        {10030, "Strategy name must be 1 to 50 characters"},
        {10031, "Prog id must be 1 to 39 characters"},
        {10032, "Prog id must be in the form <component name>.<class name> with no spaces"},
        {10033, "This prog id does not exist or is not a managed strategy"},
        {10040, "Configured strategy name must be 1 to 100 characters"},
        {10041, "Invalid strategy"},
        {10042, "Invalid money manager"},
        {10043, "Log file path invalid"},
        {10044, "Log filename stub invalid"},
        {10045, "Trades file path invalid"},
        {10046, "Trades filename stub invalid"},
        {10047, "Account invalid"},
        {10048, "Instrument invalid"},
        {10050, "Money Manager name must be 1 to 50 characters"},
        {10051, "Prog id must be 1 to 39 characters"},
        {10052, "Prog id must be in the form <component name>.<class name> with no spaces"},
        {10053, "This prog id does not exist or is not a Money Manager component"},
        {10400, "Account name"},
        {10401, "Exchange name"},
        {10402, "Instrument name"},
        {10403, "Money Mgr name"},
        {10404, "Configured Strategy name"},
        {10405, "Strategy name"},
        {10406, "Balance"},
        {10407, "Currency code"},
        {10408, "Symbol"},
        {10409, "Expiry month"},
        {10410, "Category"},
    };
    for (const auto& row : table) {
        // A fresh object for each row shows that a new error starts at 0 and that its description
        // follows a number assigned afterwards.
        auto error = ledgerly::createValidationError();
        EXPECT_EQ(error->errorNumber(), 0);
        error->errorNumber(row.number);
        EXPECT_EQ(error->errorNumber(), row.number);
        EXPECT_EQ(error->errorDescription(), row.text) << row.number;
        // The direct lookup must agree with the description given by the object.
        EXPECT_EQ(ledgerly::loadResString(row.number), row.text);
    }
}

TEST(ValidationError, ANumberWithoutATextFails) {
    // Chosen at the edges of the list: 0 is the number of a new error, 9999 and 10411 lie just
    // outside both ends, and the others border the gaps, such as 10049 between 10048 and 10050.
    for (int32_t number : {0, 9999, 10018, 10049, 10054, 10399, 10411}) {
        // Names the number in a failure message, since all rounds of the loop fail at the same
        // line.
        SCOPED_TRACE(number);
        // Creating an error with an unknown number succeeds; error 326 comes only when the
        // description is asked for, which is why just that call is inside the check.
        auto error = ledgerly::createValidationError(number);
        testsupport::expectError([&] { error->errorDescription(); }, 326, "",
                                 "Resource with identifier '" + std::to_string(number) + "' not found");
    }
}

// The broken-rules set tells rules apart by number, not by text.
TEST(ValidationError, EqualTextsAreStillTwoRules) {
    // The fifth call repeats number 10031 and must not add a rule, so five calls leave four. Told
    // apart by text, the same calls would leave only two.
    auto rules = scaffa::createBrokenRules();
    rules->ruleBroken(ledgerly::createValidationError(10031), true);
    rules->ruleBroken(ledgerly::createValidationError(10051), true);
    rules->ruleBroken(ledgerly::createValidationError(10032), true);
    rules->ruleBroken(ledgerly::createValidationError(10052), true);
    rules->ruleBroken(ledgerly::createValidationError(10031), true);
    EXPECT_EQ(rules->count(), 4);
}

TEST(TimeRange, NewIsZeroToZeroAndTheLibraryFillsIt) {
    auto range = ledgerly::createTimeRange();
    EXPECT_EQ(static_cast<double>(range->fromTime()), 0.0);
    EXPECT_EQ(static_cast<double>(range->toTime()), 0.0);
    // Setting a time takes the library key as an extra first argument, while reading needs none.
    // Both 0.375 and 1.0 are exact in binary, so comparing them for equality is reliable.
    range->fromTime(platform::libraryKey, 0.375);
    range->toTime(platform::libraryKey, 1.0);
    // Shares ownership of the same object, so the values set above must show through the
    // interface.
    const std::shared_ptr<fundara::ITimeRange> asRange = range;
    EXPECT_EQ(static_cast<double>(asRange->fromTime()), 0.375);
    EXPECT_EQ(static_cast<double>(asRange->toTime()), 1.0);
}

} // namespace
