// A bracket placed on the simulated broker while the sample replays: each fill printed, and the final profit,
// read from the stopped ticker's position manager, checked against the fills.
#include "api/contracts/Contract.h"
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/orders/Execution.h"
#include "api/orders/Executions.h"
#include "api/orders/OrderContext.h"
#include "api/orders/PositionManager.h"
#include "api/replay/Tapemill.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "platform/Format.h"
#include "platform/QtLoop.h"
#include "providers/tickfile/TickfileServiceProvider.h"
#include "velmora/CollectionChangeListener.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    platform::QtLoop loop;
    auto root = korvane::createKorvaneAPI();
    root->ServiceProviders()->add(tapereel::createTickfileServiceProvider()); // orders go to the simulator
    auto mill = root->Tickers()->createTapemill();
    mill->useTickfileContracts(true);
    std::shared_ptr<korvane::Ticker> ticker;
    double multiplier = 0, fromFills = 0;
    std::vector<platform::Connection> c;
    c.push_back(mill->TickerAllocated.connect([&](const std::shared_ptr<korvane::Ticker>& t) {
        ticker = t;
        c.push_back(t->Executions()->CollectionChanged.connect([&](const velmora::CollectionChangeEvent& ev) {
            auto e = std::dynamic_pointer_cast<korvane::Execution>(ev.affectedItem);
            if (ev.changeType != velmora::CollectionItemAdded || !e) return;
            const bool buy = e->action() == korvanesp::ActionBuy;
            fromFills += (buy ? -1 : 1) * e->price() * e->quantity() * multiplier;
            std::printf("%s %s %d at %.2f\n", platform::FormatDate(e->time(), "hh:nn:ss").c_str(),
                        buy ? "bought" : "sold", e->quantity(), e->price());
        }));
        c.push_back(t->trade.connect([&](const korvane::QuoteEvent& q) {
            auto context = ticker->defaultOrderContext(); // ready once the simulator has a bid and an ask
            if (multiplier != 0 || !context->isReady()) return;
            multiplier = ticker->Contract()->multiplier();
            int32_t quantity = 2; // at market, a stop a point below the trade and a target a point above
            auto plex = context->CreateBuyOrderPlex(quantity, korvane::EntryOrderTypeMarket, 0, 0, 0,
                                                    korvane::StopOrderTypeStop, q.price - 1, 0, 0,
                                                    korvane::TargetOrderTypeLimit, q.price + 1, 0, 0);
            context->executeOrderPlex(plex);
        }));
    }));
    c.push_back(mill->ReplayCompleted.connect([&] { loop.quit(); }));
    korvane::TickfileSpecifier source;
    source.filename = argc > 1 ? argv[1] : TRADINGKIT_SAMPLE;
    mill->TickfileSpecifier(source);
    loop.post([&] { mill->StartReplay(); });
    const bool ended = loop.runFor(60000);
    const auto pm = ticker ? ticker->PositionManager() : nullptr; // a stopped ticker keeps its figures
    const double profit = pm ? pm->profit().toDouble() : 0;
    const bool ok = ended && pm && pm->positionSize() == 0 && ticker->Executions()->Count() == 2 && profit == fromFills;
    std::printf("profit %.2f, from the fills %.2f: %s\n", profit, fromFills, ok ? "ok" : "WRONG");
    c.clear();
    ticker.reset();
    return ok ? 0 : 1;
}
