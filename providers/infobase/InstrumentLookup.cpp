#include "providers/infobase/InstrumentLookup.h"

#include "dataobjects/trading/BarDataAccessor.h"
#include "dataobjects/trading/cInstrumentFactory.h"
#include "dbaccess/ConnectionString.h"
#include "platform/EventLoop.h"
#include "spinterfaces/TickfileFormatIds.h"

#include <array>
#include <exception>
#include <utility>
#include <vector>

namespace vaultine {

namespace {

constexpr std::array<std::pair<korvanesp::SecurityTypes, const char*>, 6> categories = {{
    {korvanesp::SecTypeStock, "STK"},
    {korvanesp::SecTypeFuture, "FUT"},
    {korvanesp::SecTypeOption, "OPT"},
    {korvanesp::SecTypeFuturesOption, "FOP"},
    {korvanesp::SecTypeCash, "CASH"},
    {korvanesp::SecTypeIndex, "IND"},
}};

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
    return factory->loadBySpec(specifier.Symbol(), categoryFromSecType(specifier.SecType()),
                               specifier.Expiry().substr(0, 6), specifier.Exchange(), specifier.CurrencyCode(),
                               specifier.Strike(), optionRightText(specifier.Right()), specifier.LocalSymbol());
}

std::shared_ptr<ledgerly::cInstrumentSummaries>
findInstrumentsForContracts(const korvanesp::IContractSpecifier& specifier) {
    auto factory = ledgerly::createInstrumentFactory();
    return factory->loadEx(specifier.LocalSymbol(), specifier.Symbol(), categoryFromSecType(specifier.SecType()),
                           specifier.Expiry().substr(0, 6), specifier.Exchange(), specifier.CurrencyCode());
}

namespace {
struct Draining {
    std::shared_ptr<platform::Object> accessor;
    platform::Connection done;
};
std::vector<std::unique_ptr<Draining>>& draining() {
    thread_local std::vector<std::unique_ptr<Draining>> list;
    return list;
}

// Keeps the accessor listed until its event says that the fetch given after the last write has run.
template <class Accessor> Draining& keepUntilDone(const std::shared_ptr<Accessor>& accessor, platform::Event<>& done) {
    auto entry = std::make_unique<Draining>();
    Draining* raw = entry.get();
    entry->accessor = accessor;
    entry->done = done.connect([raw] {
        auto& list = draining();
        for (auto it = list.begin(); it != list.end(); ++it)
            if (it->get() == raw) {
                auto keep = std::move(*it);
                list.erase(it);
                platform::EventLoop::current().post([k = std::shared_ptr<Draining>(std::move(keep))] {});
                return;
            }
    });
    draining().push_back(std::move(entry));
    return *raw;
}
} // namespace

void drainAccessor(const std::shared_ptr<ledgerly::TickDataAccessor>& accessor) {
    if (!accessor) return;
    // A fetch runs after every write given before it: its completion says the rows are stored.
    keepUntilDone(accessor, accessor->DataFetched);
    accessor->FetchData(formatId(), 0.0, 0.0);
}

void drainAccessor(const std::shared_ptr<ledgerly::BarDataAccessor>& accessor) {
    if (!accessor) return;
    keepUntilDone(accessor, accessor->BarsFetched);
    accessor->FetchBars(0, 0, 0, 0.0, 0.0);
}

size_t drainingAccessors() {
    return draining().size();
}

std::string dataStoreName(std::string_view connectionString) {
    try {
        return dbaccess::parseConnectionString(connectionString).dataStoreName;
    } catch (const std::exception&) {
        return "";
    }
}

} // namespace vaultine
