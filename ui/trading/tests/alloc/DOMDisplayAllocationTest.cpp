// Once warm, a depth update into the ladder allocates nothing: sizes into cells that have held a text as
// long, cells emptied and filled again (re-coloured), the row found by arithmetic. This executable links
// the allocation counter, which replaces the global allocation functions, so it is kept apart.
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "platform/ManualLoop.h"
#include "testing/AllocationCounter.h"
#include "testing/fakes/FakeContractInfoProvider.h"
#include "testing/fakes/FakeRealtimeDataProvider.h"
#include "ui/trading/DOMDisplay.h"

#include <gtest/gtest.h>

namespace {

TEST(DOMDisplayAllocation, WarmDepthUpdatesAllocateNothing) {
    platform::ManualLoop loop;
    auto root = korvane::createKorvaneAPI();
    root->ServiceProviders()->add(
        std::make_shared<testsupport::FakeContractInfoProvider>("c", std::vector<std::string>{"ESH7"}));
    auto realtime = std::make_shared<testsupport::FakeRealtimeDataProvider>("r");
    realtime->depthByPosition = realtime->depthOtherForm = true;
    root->ServiceProviders()->add(realtime);
    auto ticker = root->Tickers()->add(false);
    ticker->StartTicker(root->newContractSpecifier("ESH7", "ES", "GLOBEX", 2));
    ASSERT_EQ(ticker->State(), korvane::TickerStateRunning);
    realtime->readers.back()->pushTrade(46023.5, 4500.0, 1);
    {
        korvaneui::DOMDisplay display;
        display.resize(6000, 40 * uicommon::GridModel::DefaultRowHeight);
        display.ticker(ticker);
        int64_t recolours = 0;
        auto c = display.DOMGrid.SelectionChanged.connect([&] { ++recolours; });
        korvane::MarketDepthEvent ev;
        const auto update = [&](int i) {
            const bool bid = (i / 10) % 2 == 0;
            ev.side = bid ? korvane::DOMBid : korvane::DOMAsk;
            ev.price = 4500.0 + (bid ? -0.25 : 0.25) * (1 + i % 10);
            ev.size = i % 8 == 7 ? 0 : 1000 + (i * 7) % 40;
            display.setMarketDepthCell(ev);
        };
        for (int i = 0; i < 1000; ++i)
            update(i);
        recolours = 0;
        const int64_t before = testsupport::allocationCount();
        for (int i = 0; i < 4000; ++i)
            update(i);
        EXPECT_EQ(testsupport::allocationCount(), before);
        EXPECT_GT(recolours, 0);
        EXPECT_EQ(display.ladderRows(), 50);
        display.finish();
    }
    ticker->StopTicker();
}

} // namespace
