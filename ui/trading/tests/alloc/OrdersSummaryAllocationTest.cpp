// The orders summary takes a shown plex's and position's profit figures into their rows without allocating
// once the cells have their usual lengths. This executable links the allocation counter, which replaces the
// global allocation functions, so it is kept apart.
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/orders/OrderContext.h"
#include "api/orders/OrderPlex.h"
#include "api/orders/PositionManager.h"
#include "api/orders/ProfitListener.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "api/workspace/WorkSpace.h"
#include "api/workspace/WorkSpaces.h"
#include "testing/AllocationCounter.h"
#include "testing/ThreadState.h"
#include "testing/fakes/FakeContractInfoProvider.h"
#include "testing/fakes/FakeRealtimeDataProvider.h"
#include "ui/trading/OrdersSummary.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using korvaneui::OrdersSummary;

class OrdersSummaryAllocation : public testsupport::ThreadStateTest {};

TEST_F(OrdersSummaryAllocation, ProfitFiguresIntoTheirRowsAllocateNothing) {
    auto root = korvane::createKorvaneAPI();
    auto realtime = std::make_shared<testsupport::FakeRealtimeDataProvider>("r");
    root->ServiceProviders()->add(
        std::make_shared<testsupport::FakeContractInfoProvider>("c", std::vector<std::string>{"ESH7"}));
    root->ServiceProviders()->add(realtime);
    auto workspace = root->WorkSpaces()->add("W");
    const uicommon::FixedTextMeasurer measurer;
    OrdersSummary summary(measurer);
    summary.monitorWorkspace(workspace);
    auto ticker = workspace->Tickers()->add(false);
    ticker->StartTicker(root->newContractSpecifier("ESH7", "ES", "GLOBEX", 2));
    realtime->readers.back()->pushBid(platform::Date(46023.5), 4500, 10);
    realtime->readers.back()->pushAsk(platform::Date(46023.5), 4500.25, 10);
    int32_t one = 1;
    auto context = ticker->defaultOrderContext();
    auto plex = context->CreateBuyOrderPlex(one, korvane::EntryOrderTypeLimit, 4490, 0, 0, korvane::StopOrderTypeNone,
                                            0, 0, 0, korvane::TargetOrderTypeNone, 0, 0, 0);
    context->executeOrderPlex(plex);
    const auto plexListener = summary.plexProfitListener(plex->indexApplication());
    const auto pm = ticker->PositionManager();
    const auto pmListener = summary.positionProfitListener(pm->indexApplication());
    ASSERT_TRUE(plexListener && pmListener);

    std::vector<korvane::ProfitEvent> plexEvents, pmEvents;
    for (int i = 0; i < 8; ++i) {
        const auto amount = platform::Currency::fromDouble(12.5 * (i - 4) * 1000);
        plexEvents.push_back({plex, static_cast<korvane::ProfitTypes>(i % 3), amount, "USD"});
        pmEvents.push_back({pm, static_cast<korvane::ProfitTypes>(3 + i % 3), amount, "USD"});
    }
    const auto push = [&](size_t i) {
        plexListener->profitAmount(plexEvents[i % plexEvents.size()]);
        pmListener->profitAmount(pmEvents[i % pmEvents.size()]);
    };
    for (size_t i = 0; i < 16; ++i)
        push(i);
    const int64_t before = testsupport::allocationCount();
    for (size_t i = 0; i < 1000; ++i)
        push(i);
    EXPECT_EQ(testsupport::allocationCount() - before, 0);
    EXPECT_EQ(summary.Grid.TextMatrix(summary.plexRow(plex->indexApplication()), OrdersSummary::ColProfit), "25000.00");
    summary.finish();
    ticker->StopTicker();
    realtime->readers.clear();
}

} // namespace
