/*
 * Translates a contract specifier's coded values into the texts the instrument lookups take, and
 * category texts back into codes. Both find functions build those texts and query a newly created
 * instrument factory. The other functions supply the format identifier, the draining count and a
 * data store's name; only the identifier is kept between calls.
 */
#include "providers/infobase/InstrumentLookup.h"

#include "dataobjects/trading/AccessorEngine.h"
#include "dataobjects/trading/cInstrumentFactory.h"
#include "dbaccess/ConnectionString.h"
#include "spinterfaces/TickfileFormatIds.h"

#include <array>
#include <exception>
#include <utility>

namespace vaultine {

namespace {

// Searched in both directions, so a pair added here serves both conversions once the array's count
// is raised.
constexpr std::array<std::pair<korvanesp::SecurityTypes, const char*>, 6> categories = {{
    {korvanesp::SecTypeStock, "STK"},
    {korvanesp::SecTypeFuture, "FUT"},
    {korvanesp::SecTypeOption, "OPT"},
    {korvanesp::SecTypeFuturesOption, "FOP"},
    {korvanesp::SecTypeCash, "CASH"},
    {korvanesp::SecTypeIndex, "IND"},
}};

// Changes only a to z, whatever the locale, which is enough to match the table's names.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

} // namespace

const std::string& formatId() {
    static const std::string id = korvanesp::formatIdentifier("KorvaneSQL");
    return id;
}

korvanesp::SecurityTypes secTypeFromCategory(std::string_view text) {
    const std::string u = upper(text);
    for (const auto& [type, name] : categories)
        if (u == name) return type;
    return korvanesp::SecTypeNone;
}

std::string categoryFromSecType(int32_t secType) {
    for (const auto& [type, name] : categories)
        if (type == secType) return name;
    return "";
}

std::string optionRightText(int32_t right) {
    switch (right) {
    case korvanesp::OptCall:
        return "CALL";
    case korvanesp::OptPut:
        return "PUT";
    default:
        return "";
    }
}

std::shared_ptr<ledgerly::cInstrument> findInstrumentBySpecifier(const korvanesp::IContractSpecifier& specifier) {
    auto factory = ledgerly::createInstrumentFactory();
    // Six characters keep the year and month: "20240621" becomes "202406". A shorter or empty
    // expiry is passed as it is.
    return factory->loadBySpec(specifier.Symbol(), categoryFromSecType(specifier.SecType()),
                               specifier.Expiry().substr(0, 6), specifier.Exchange(), specifier.CurrencyCode(),
                               specifier.Strike(), optionRightText(specifier.Right()), specifier.LocalSymbol());
}

std::shared_ptr<ledgerly::cInstrumentSummaries>
findInstrumentsForContracts(const korvanesp::IContractSpecifier& specifier) {
    auto factory = ledgerly::createInstrumentFactory();
    // Strike and right are not passed, so they do not narrow the result.
    return factory->loadEx(specifier.LocalSymbol(), specifier.Symbol(), categoryFromSecType(specifier.SecType()),
                           specifier.Expiry().substr(0, 6), specifier.Exchange(), specifier.CurrencyCode());
}

size_t drainingAccessors() {
    // Without the namespace this call would name the function itself.
    return ledgerly::drainingAccessors();
}

std::string dataStoreName(std::string_view connectionString) {
    try {
        return dbaccess::parseConnectionString(connectionString).dataStoreName;
    } catch (const std::exception&) {
        // Returning a text instead of raising keeps the writer's Ready handler from failing the
        // whole recording over a name.
        return "";
    }
}

} // namespace vaultine
