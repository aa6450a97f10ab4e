/*
 * Turns a message number into its text by a binary search over a table fixed at compile time.
 * Nothing is changed after that, so calls share no mutable state. The search depends on the
 * table's ascending numbers: an entry put in out of order can make itself or others impossible to
 * find.
 */
#include "dataobjects/trading/ResourceStrings.h"

#include "platform/Error.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace ledgerly {

namespace {

// The text points to a string literal, which lives as long as the program. The array's size is
// written out, so a new entry needs a larger number there; a size too large would fill the end
// with entries of id 0 and a null text, which also breaks the order.
struct Resource {
    int32_t id;
    const char* text;
};

// In order of number, for the binary search.
constexpr std::array<Resource, 46> kStrings{{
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
}};

constexpr int32_t kResourceNotFound = 326;

} // namespace

// Returns a copy of the text as a string of the caller's own.
std::string loadResString(int32_t id) {
    // Finds the first entry whose number is not below id, which need not be id itself: 10020 falls
    // in a gap and lands on 10030.
    const auto found = std::lower_bound(kStrings.begin(), kStrings.end(), id,
                                        [](const Resource& r, int32_t wanted) { return r.id < wanted; });
    // The end is tested first because it must not be dereferenced: 10411 lies past the last entry,
    // while 10020 fails the second test.
    if (found == kStrings.end() || found->id != id)
        throw platform::Error(kResourceNotFound, "Ledgerly.ResourceStrings::loadResString",
                              "Resource with identifier '" + std::to_string(id) + "' not found");
    return found->text;
}

} // namespace ledgerly
