// The sample replayed into a ticker that records into the information base (a SQLite file in the folder
// named first), then the stored morning replayed from it: the stored ticks must be every tick played.
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/replay/Tapemill.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "dataobjects/framework/ConfigStore.h"
#include "dataobjects/trading/CExchangeFactory.h"
#include "dataobjects/trading/cInstrumentFactory.h"
#include "platform/QtLoop.h"
#include "providers/infobase/InfobaseTickfileServiceProvider.h"
#include "providers/infobase/InstrumentLookup.h"
#include "providers/tickfile/TickfileServiceProvider.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    platform::QtLoop loop;
    const std::string folder = argc > 1 ? argv[1] : ".";
    // The folder and connection string are set before any factory is used, so that the records
    // below go to this database.
    scaffa::setConfigFolder(folder); // the settings store, which names the database
    scaffa::config().setting("connectionstring", "sqlite:" + folder + "/infobase.sqlite");
    auto exchange = ledgerly::createExchangeFactory()->makeNew();
    exchange->name("GLOBEX");
    exchange->ApplyEdit();
    auto i = ledgerly::createInstrumentFactory()->makeNew(); // the sample's contract, as the database keeps it
    i->name("KX Jun 07"), i->shortName("KXM7"), i->symbol("KX"), i->category("FUT"), i->month("200706");
    i->exchange("GLOBEX"), i->currencyCode("USD"), i->TickSize(0.25),
        i->TickValue(platform::Currency::fromDouble(12.5));
    i->priceMultiplier(1), i->defaultTradeQuantity(1);
    i->sessionStartTime(platform::TimeSerial(8, 30, 0)), i->sessionEndTime(platform::TimeSerial(15, 15, 0));
    i->ApplyEdit();
    auto root = korvane::createKorvaneAPI();
    root->ServiceProviders()->add(tapereel::createTickfileServiceProvider());
    root->ServiceProviders()->add(vaultine::createTickfileServiceProvider());
    std::shared_ptr<korvane::Contract> contract;
    // Plays one source through a new mill and returns the ticker's last tick number, or -1 if the
    // loop runs out of time. The connections are locals, so each replay has its own handlers, and
    // these may refer to ticks and mill by reference.
    const auto replay = [&](const korvane::TickfileSpecifier& source, bool record) {
        auto mill = root->Tickers()->createTapemill();
        mill->useTickfileContracts(true);
        int32_t ticks = 0;
        auto a = mill->TickerAllocated.connect([&](const std::shared_ptr<korvane::Ticker>& t) {
            t->writeToTickFile(record), t->outputTickfileFormat(vaultine::formatId());
        });
        // The count and the contract are taken from the ticker when its file ends. The contract
        // goes to the outer variable because the second replay needs it to ask for the stored
        // ticks.
        auto f = mill->TickfileCompleted.connect([&](int32_t, const std::string&) {
            ticks = mill->Ticker()->tickNumber(), contract = mill->Ticker()->Contract();
        });
        auto e = mill->ReplayCompleted.connect([&] { loop.quit(); }); // every recording stored by then
        mill->TickfileSpecifier(source);
        loop.post([&] { mill->StartReplay(); });
        return loop.runFor(60000) ? ticks : -1;
    };
    korvane::TickfileSpecifier file;
    file.filename = TRADINGKIT_SAMPLE;
    // This has to finish before the stored source is filled in: it writes the ticks to be read
    // back and sets contract. The second replay passes false, so it doesn't record the ticks
    // again.
    const int32_t played = replay(file, true);
    korvane::TickfileSpecifier stored;
    stored.tickfileFormatID = vaultine::formatId(), stored.Contract = contract;
    // The range equals the session times given to the instrument above; a tick played outside it
    // would be missing from the second count.
    stored.From = platform::makeDate(2007, 4, 13, 8, 30, 0), stored.To = platform::makeDate(2007, 4, 13, 15, 15, 0);
    const int32_t fromStore = replay(stored, false);
    // Equality alone would accept two replays that both timed out (-1 and -1) or both played
    // nothing (0 and 0), so the first must also exceed 5000 ticks.
    const bool ok = played > 5000 && fromStore == played;
    std::printf("%d ticks played, %d stored: %s\n", played, fromStore, ok ? "ok" : "WRONG");
    return ok ? 0 : 1;
}
