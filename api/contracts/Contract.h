// The details of one tradable contract as a contract-information provider delivered them: its full
// specifier, tick size and multiplier, price format, session times, expiry and the exchanges where it
// trades. Providers get blank contracts from the registry and fill them through IContract; tickers,
// orders and the trading controls read them. A contract writes itself as XML and fills itself from XML
// (a tick file keeps that text), and saves itself into a property bag. XML and stored values from outside
// are checked before anything changes: a read that fails leaves the contract as it was.
#pragma once
#include "platform/Date.h"
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "spinterfaces/ProviderRecords.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

class ContractSpecifier;
class PropertyBag;

class Contract : public virtual platform::Object, public std::enable_shared_from_this<Contract> {
public:
    int32_t contractID() const { return f_.contractID; }
    int32_t daysBeforeExpiryToSwitch() const { return f_.daysBeforeExpiryToSwitch; }
    const std::string& Description() const { return f_.description; }
    platform::Date ExpiryDate() const { return f_.expiryDate; }
    // The specifier's key; a contract without a specifier raises 91.
    std::string key() const;
    const std::string& marketName() const { return f_.marketName; }
    int32_t multiplier() const { return f_.multiplier; }
    int32_t NumberOfDecimals() const { return f_.numberOfDecimals; }
    // "0", or "0." and one zero per decimal.
    const std::string& priceFormatString() const { return f_.priceFormatString; }
    platform::Date sessionStartTime() const { return f_.sessionStartTime; }
    platform::Date sessionEndTime() const { return f_.sessionEndTime; }
    // The contract's own specifier, never a copy.
    const std::shared_ptr<ContractSpecifier>& specifier() const { return f_.specifier; }
    double TickSize() const { return f_.tickSize; }
    double tickValue() const { return static_cast<double>(f_.multiplier) * f_.tickSize; }
    const std::string& tradingClass() const { return f_.tradingClass; }
    std::vector<std::string> validExchanges() const { return f_.validExchanges; }
    // Reads a price a user typed: at a tick of 1/32 the form "101'16" (whole part, apostrophe, 32nds from
    // 0 to 31), otherwise a number. True when the text was read, the price is above 0 and on the tick
    // grid (isOnTickGrid, at the library's tolerances). price is set whenever the text was read, and left
    // alone otherwise. A tick size of 0 with a positive price raises 11.
    bool parsePrice(std::string_view priceString, double& price);
    // The specifier's text, "exchanges:", CR LF and the exchanges separated by ",", ending "; ".
    std::string ToString() const;
    std::string ToXML() const;

    // library-only
    void contractID(platform::LibraryKey, int32_t value) { f_.contractID = value; }
    void daysBeforeExpiryToSwitch(platform::LibraryKey, int32_t value) { f_.daysBeforeExpiryToSwitch = value; }
    void Description(platform::LibraryKey, std::string_view value) { f_.description = std::string(value); }
    void ExpiryDate(platform::LibraryKey, platform::Date value) { f_.expiryDate = value; }
    void marketName(platform::LibraryKey, std::string_view value) { f_.marketName = std::string(value); }
    void multiplier(platform::LibraryKey, int32_t value) { f_.multiplier = value; }
    // Also derives the number of decimals and the price format from the tick size.
    void TickSize(platform::LibraryKey, double value);
    // Keep the time of day only, to the second.
    void sessionStartTime(platform::LibraryKey, platform::Date value);
    void sessionEndTime(platform::LibraryKey, platform::Date value);
    void specifier(platform::LibraryKey, std::shared_ptr<ContractSpecifier> value) { f_.specifier = std::move(value); }
    void tradingClass(platform::LibraryKey, std::string_view value) { f_.tradingClass = std::string(value); }
    void validExchanges(platform::LibraryKey, std::vector<std::string> value) { f_.validExchanges = std::move(value); }
    void providerIDs(platform::LibraryKey, std::vector<korvanesp::ProviderIdentifier> value) {
        f_.providerIDs = std::move(value);
    }
    // The local symbol of the first entry for that provider key (exact); the specifier's otherwise.
    std::string ProviderID(platform::LibraryKey, std::string_view providerKey) const;
    std::shared_ptr<Contract> Clone(platform::LibraryKey) const;
    // Raises 0x80040407 for text that does not parse (or is longer than maxXmlLength), 91, 94 or 13 for a
    // missing element, a missing attribute or one that does not convert; the contract changes only when
    // the whole text was read. The specifier read is new and locked.
    void fromXML(platform::LibraryKey, std::string_view contractXML);
    void WriteProperties(platform::LibraryKey, PropertyBag& bag) const;
    // Derives decimals and format from the stored tick size. Raises 0x80040402 for an upper index outside
    // -1 to 999, and the conversion error of a value that does not convert; nothing changes then.
    void ReadProperties(platform::LibraryKey, const PropertyBag& bag);

    static constexpr size_t maxXmlLength = 1 << 20;

    // The tick grid: the one place where a price is counted in ticks of a tick size. Allocation-free and
    // inline, for the tick path. A negative tick size counts as its magnitude. A tick size of 0 (or one
    // that is not finite) makes no grid: no price is on it. The two counts divide by the tick size, so
    // their callers check it first (parsePrice raises 11 for a tick size of 0).
    //
    // A price is on the grid when it lies within tolerance ticks of a whole number n of ticks, measured
    // in price as |price - n * tickSize| <= tolerance * |tickSize|, n being priceToTicks, or within
    // tickGridUlps units in the last place of n * tickSize. The tolerance is there because most decimal
    // prices are not exact doubles: 100.3 at a tick of 0.1 is 1002.99... ticks. The library's tolerance,
    // tickGridTolerance, is a billionth of a tick. It is finer than a double resolves once a price counts
    // more than about 4.5 million ticks (100000.01 at a tick of 0.01): there the price typed and
    // n * tickSize each round on their own, by up to about one unit in the last place together, and the
    // units in the last place decide. Four of them keep a price of 10 million more than a thousand times
    // closer than half a tick of 0.0001.
    static constexpr double tickGridTolerance = 1e-9;
    static constexpr double tickGridUlps = 4;
    // The nearest whole number of ticks, halves away from zero (-0.5 ticks gives -1). A double: it cannot
    // overflow, and it is exact up to 2^53 ticks.
    static double priceToTicks(double price, double tickSize) noexcept { return std::round(price / tickSize); }
    // The whole number of ticks at or below the price, towards minus infinity (-0.25 at 1/32 gives -8,
    // -0.26 gives -9), with no tolerance: a price a hair below a tick counts one less (1.23457 at 0.00001
    // gives 123456). Exact for ticks that are powers of two, such as 1/32.
    static double priceToTicksFloor(double price, double tickSize) noexcept { return std::floor(price / tickSize); }
    static bool isOnTickGrid(double price, double tickSize, double tolerance = tickGridTolerance) noexcept {
        if (tickSize == 0 || !std::isfinite(tickSize)) return false;
        const double nearest = std::abs(priceToTicks(price, tickSize) * tickSize);
        const double off = std::abs(std::abs(price) - nearest);
        // Past the largest double nearest is infinite, off is NaN, and both compares are false.
        return off <= tolerance * std::abs(tickSize) ||
               off <= tickGridUlps * (std::nextafter(nearest, std::numeric_limits<double>::infinity()) - nearest);
    }

protected:
    Contract() = default;

private:
    struct Fields {
        std::shared_ptr<ContractSpecifier> specifier;
        std::string marketName;
        std::string tradingClass;
        int32_t contractID = 0;
        double tickSize = 0;
        int32_t multiplier = 0;
        std::vector<std::string> validExchanges;
        int32_t numberOfDecimals = 0;
        std::string priceFormatString;
        std::string description;
        platform::Date sessionStartTime = 0;
        platform::Date sessionEndTime = 0;
        platform::Date expiryDate = 0;
        int32_t daysBeforeExpiryToSwitch = 0;
        std::vector<korvanesp::ProviderIdentifier> providerIDs;
    };
    static void deriveFormat(Fields& f);
    const ContractSpecifier& presentSpecifier(const char* procedure) const;

    Fields f_;
    std::unique_ptr<std::regex> thirtySecondsPattern_; // made on the first 1/32 parse
};

} // namespace korvane
