// What the summaries' tests share: a workspace whose tickers run on a scripted real-time reader and trade on
// the library's own simulated broker, contracts with a tick of 0.25 and a tick value of 12.50 on "GLOBEX" in
// "USD", and brackets placed through a ticker's default order context. The plexes, orders, position managers
// and executions are the library's real ones.
#pragma once
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/orders/Executions.h"
#include "api/orders/Order.h"
#include "api/orders/OrderContext.h"
#include "api/orders/OrderPlex.h"
#include "api/orders/PositionManager.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "api/workspace/WorkSpace.h"
#include "api/workspace/WorkSpaces.h"
#include "spinterfaces/IContracts.h"
#include "testing/fakes/FakeContractInfoProvider.h"
#include "testing/fakes/FakeRealtimeDataProvider.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace summarytest {

// Answers each look-up with one contract of the local symbol asked for.
class SymbolContracts : public testsupport::FakeContractInfoProvider {
public:
    SymbolContracts() : FakeContractInfoProvider("contracts") {}
    void RequestContractDetails(const std::shared_ptr<korvanesp::IContracts>& list) override {
        const auto asked = list->ContractSpecifier();
        auto contract = consumer()->NewContract();
        auto spec = consumer()->NewContractSpecifier();
        spec->LocalSymbol(asked->LocalSymbol());
        spec->Symbol(asked->Symbol());
        spec->SecType(asked->SecType());
        spec->Exchange("GLOBEX");
        spec->CurrencyCode("USD");
        contract->Specifier(spec);
        contract->MinimumTick(0.25);
        contract->Multiplier(50);
        list->AddContract(contract);
        contractConsumer->LoadComplete(handle, list);
    }
};

class Market {
public:
    Market() {
        root->ServiceProviders()->add(contracts);
        root->ServiceProviders()->add(realtime);
        workspace = root->WorkSpaces()->add("W");
    }
    ~Market() {
        for (const auto& t : tickers)
            t->StopTicker();
        realtime->readers.clear();
    }
    Market(const Market&) = delete;
    Market& operator=(const Market&) = delete;

    // A running ticker of the workspace quoting bid 4500 and ask 4500.25.
    std::shared_ptr<korvane::Ticker> ticker(const std::string& localSymbol, const std::string& symbol = {}) {
        auto t = workspace->Tickers()->add(false); // simulated orders
        t->StartTicker(root->newContractSpecifier(localSymbol, symbol.empty() ? localSymbol : symbol, "GLOBEX",
                                                  korvane::SecTypeFuture));
        readers[t.get()] = realtime->readers.back().get();
        tickers.push_back(t);
        quote(*t, 'B', 4500);
        quote(*t, 'A', 4500.25);
        return t;
    }
    void quote(const korvane::Ticker& t, char kind, double price, int32_t size = 10) {
        now = now.days + 1e-7;
        auto* r = readers.at(&t);
        if (kind == 'B')
            r->pushBid(now, price, size);
        else if (kind == 'A')
            r->pushAsk(now, price, size);
        else
            r->pushTrade(now, price, size);
    }

    // A buy bracket of one: a limit entry (or a market one at price 0), and a stop and a limit target when
    // their prices are given.
    std::shared_ptr<korvane::OrderPlex> bracket(const std::shared_ptr<korvane::Ticker>& t, double entry, double stop,
                                                double target, bool execute = true) {
        using namespace korvane;
        int32_t quantity = 1;
        auto context = t->defaultOrderContext();
        auto plex = context->CreateBuyOrderPlex(quantity, entry > 0 ? EntryOrderTypeLimit : EntryOrderTypeMarket, entry,
                                                0, 0, stop > 0 ? StopOrderTypeStop : StopOrderTypeNone, stop, 0, 0,
                                                target > 0 ? TargetOrderTypeLimit : TargetOrderTypeNone, target, 0, 0);
        if (execute) context->executeOrderPlex(plex);
        return plex;
    }

    std::shared_ptr<korvane::KorvaneAPI> root = korvane::createKorvaneAPI();
    std::shared_ptr<SymbolContracts> contracts = std::make_shared<SymbolContracts>();
    std::shared_ptr<testsupport::FakeRealtimeDataProvider> realtime =
        std::make_shared<testsupport::FakeRealtimeDataProvider>("realtime");
    std::shared_ptr<korvane::WorkSpace> workspace;
    std::vector<std::shared_ptr<korvane::Ticker>> tickers;
    std::map<const korvane::Ticker*, testsupport::FakeRealtimeDataReader*> readers;
    platform::Date now = 46023.5;
};

} // namespace summarytest
