// A long back-test's brackets: a market buy entry with a sell stop and a sell limit target, as one order
// plex, through a running ticker's "$default" order context on the library's own simulated broker, each
// driven to its end by quotes: the ask fills the entry, then either the bid reaches the target or a trade
// triggers the stop and the bid fills it, one of each in turn; the next tick completes the partner's
// cancellation. What stays of each is what the session keeps of a finished bracket: its plex, its three
// orders, its two executions and the position manager's records of them. Shared by the memory test and
// the benchmark of what a finished bracket keeps.
#pragma once
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/orders/Executions.h"
#include "api/orders/OrderContext.h"
#include "api/orders/OrderPlex.h"
#include "api/orders/PositionManager.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "testing/fakes/FakeContractInfoProvider.h"
#include "testing/fakes/FakeRealtimeDataProvider.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class BracketSession {
public:
    BracketSession() : root_(korvane::createKorvaneAPI()) {
        using namespace korvane;
        root_->ServiceProviders()->add(
            std::make_shared<FakeContractInfoProvider>("c", std::vector<std::string>{"ESH7"}));
        realtime_ = std::make_shared<FakeRealtimeDataProvider>("r");
        root_->ServiceProviders()->add(realtime_);
        ticker_ = root_->Tickers()->add(false); // simulated orders: the registry adds its simulator
        ticker_->StartTicker(root_->newContractSpecifier("ESH7", "ES", "GLOBEX", 2));
        reader_ = realtime_->readers.back().get();
        reader_->pushBid(t_, Bid, 10);
        reader_->pushAsk(t_, Ask, 10);
        context_ = ticker_->defaultOrderContext();
        pm_ = ticker_->PositionManager();
    }
    BracketSession(const BracketSession&) = delete;
    BracketSession& operator=(const BracketSession&) = delete;
    ~BracketSession() {
        ticker_->StopTicker();
        realtime_->readers.clear();
    }

    // Whether the simulated market is there to take brackets.
    bool ready() const { return ticker_->State() == korvane::TickerStateRunning && context_->isReady(); }

    void bracket() {
        using namespace korvane;
        int32_t quantity = 1;
        auto plex = context_->CreateBuyOrderPlex(quantity, EntryOrderTypeMarket, 0, 0, 0, StopOrderTypeStop, Stop, 0, 0,
                                                 TargetOrderTypeLimit, Target, 0, 0);
        context_->executeOrderPlex(plex);
        tick('A', Ask); // the entry fills at the ask
        if (done_ % 2 == 0) {
            tick('B', Target); // the target sells at the bid; the stop is cancelling
        } else {
            tick('B', Bid);         // the stop is presubmitted
            tick('T', Stop);        // and triggered
            tick('B', Stop - 0.25); // the stop sells at the bid; the target is cancelling
        }
        tick('A', Ask); // the partner's cancellation completes
        tick('B', Bid);
        if (plex->State() == OrderPlexStateClosed) ++closed_;
        ++done_;
    }

    // Whether every bracket closed, flat, with its two executions.
    bool allFinished() const {
        return closed_ == done_ && pm_->positionSize() == 0 && ticker_->Executions()->Count() == 2 * done_;
    }

private:
    static constexpr double Bid = 4500.00, Ask = 4500.25, Stop = 4499.00, Target = 4501.00;
    void tick(char kind, double price) {
        t_ = t_.days + 1e-8;
        if (kind == 'B')
            reader_->pushBid(t_, price, 10);
        else if (kind == 'A')
            reader_->pushAsk(t_, price, 10);
        else
            reader_->pushTrade(t_, price, 1);
    }

    std::shared_ptr<korvane::KorvaneAPI> root_;
    std::shared_ptr<FakeRealtimeDataProvider> realtime_;
    std::shared_ptr<korvane::Ticker> ticker_;
    FakeRealtimeDataReader* reader_ = nullptr;
    std::shared_ptr<korvane::OrderContext> context_;
    std::shared_ptr<korvane::PositionManager> pm_;
    platform::Date t_ = 46023.5;
    int64_t done_ = 0;
    int64_t closed_ = 0;
};

} // namespace testsupport
