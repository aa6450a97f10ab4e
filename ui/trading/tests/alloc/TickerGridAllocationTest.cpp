// The ticker grid takes a shown ticker's quotes and price changes into its row without allocating once its
// cells have their usual lengths. This executable links the allocation counter, which replaces the global
// allocation functions, so it is kept apart.
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "api/workspace/WorkSpace.h"
#include "api/workspace/WorkSpaces.h"
#include "testing/AllocationCounter.h"
#include "testing/ThreadState.h"
#include "testing/fakes/FakeContractInfoProvider.h"
#include "testing/fakes/FakeRealtimeDataProvider.h"
#include "ui/trading/TickerGrid.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using korvaneui::TickerGrid;

class TickerGridAllocation : public testsupport::ThreadStateTest {};

TEST_F(TickerGridAllocation, QuotesAndChangesIntoARowAllocateNothing) {
    auto root = korvane::createKorvaneAPI();
    auto realtime = std::make_shared<testsupport::FakeRealtimeDataProvider>("r");
    root->ServiceProviders()->add(
        std::make_shared<testsupport::FakeContractInfoProvider>("c", std::vector<std::string>{"ESH7"}));
    root->ServiceProviders()->add(realtime);
    auto workspace = root->WorkSpaces()->add("W");
    const uicommon::FixedTextMeasurer measurer;
    TickerGrid grid(measurer);
    grid.monitorWorkspace(workspace);
    auto ticker = workspace->Tickers()->add(false);
    ticker->StartTicker(root->newContractSpecifier("ESH7", "ES", "GLOBEX", 2));
    ASSERT_EQ(grid.nextRow(), 2);
    const auto quotes = grid.rowQuoteListener(1);
    const auto changes = grid.rowPriceChangeListener(1);
    ASSERT_TRUE(quotes && changes);

    std::vector<korvane::QuoteEvent> events(8);
    std::vector<korvane::PriceChangeEvent> moves(8);
    for (size_t i = 0; i < events.size(); ++i) {
        events[i].source = ticker;
        events[i].priceString = ticker->formatPrice(4500 + 0.25 * static_cast<double>(i));
        events[i].size = 10 + static_cast<int32_t>(i);
        events[i].priceChange = i % 2 ? korvane::ValueChangeUp : korvane::ValueChangeDown;
        (void)events[i].priceString.str();
        moves[i].source = ticker;
        moves[i].Change = 0.25 * static_cast<double>(i) - 1;
        moves[i].ChangeString = ticker->formatPrice(moves[i].Change);
        moves[i].ChangePercent = moves[i].Change * 100 / 4500;
    }
    const auto push = [&](size_t i) {
        const auto& ev = events[i % events.size()];
        quotes->bid(ev);
        quotes->ask(ev);
        quotes->trade(ev);
        quotes->volume(ev);
        quotes->high(ev);
        changes->Change(moves[i % moves.size()]);
    };
    for (size_t i = 0; i < 16; ++i)
        push(i);
    const int64_t before = testsupport::allocationCount();
    for (size_t i = 0; i < 1000; ++i)
        push(i);
    EXPECT_EQ(testsupport::allocationCount() - before, 0);
    EXPECT_EQ(grid.Grid.TextMatrix(1, TickerGrid::ColBid), events[999 % 8].priceString.str());
    EXPECT_EQ(grid.Grid.TextMatrix(1, TickerGrid::ColChangePercent), "0.0");
    grid.finish();
    realtime->readers.clear();
}

} // namespace
