// Quotes into the ticker grid's model, headless: a running ticker shown in row 1 of a TickerGrid, whose
// row listener gets a script of bids, asks, trades (each with its price change) and volumes made up
// beforehand, beside a hand-written loop that writes the same texts and colours straight into a bare grid
// model. A third case pushes the same script through the ticker itself, grid and all.
// items_per_second is quote events per second; allocs_per_quote counts heap allocations per quote once warm.
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "api/workspace/WorkSpace.h"
#include "api/workspace/WorkSpaces.h"
#include "bench/AllocationReport.h"
#include "platform/DecimalText.h"
#include "platform/ManualLoop.h"
#include "platform/PerThread.h"
#include "testing/AllocationCounter.h"
#include "testing/fakes/FakeContractInfoProvider.h"
#include "testing/fakes/FakeRealtimeDataProvider.h"
#include "ui/common/GridModel.h"
#include "ui/trading/TickerGrid.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <memory>
#include <string>
#include <vector>

namespace {

using korvaneui::TickerGrid;

// For 'V' the size is the running total of the day and the price is an unused 0.
struct ScriptedQuote {
    char kind; // 'B', 'A', 'T', 'V'
    double price;
    int32_t size;
};

// Gives 4,096 quotes: 1,024 rounds of bid, ask, trade and volume. The ask climbs in 0.25 steps
// from 4500 to 4509.75 and falls back after 40 rounds, with the bid always one step below.
std::vector<ScriptedQuote> script() {
    std::vector<ScriptedQuote> quotes;
    int32_t volume = 0;
    for (int i = 0; i < 1024; ++i) {
        const double mid = 4500 + 0.25 * (i % 40);
        quotes.push_back({'B', mid - 0.25, 10 + i % 7});
        quotes.push_back({'A', mid, 12 + i % 5});
        const int32_t size = 1 + i % 3;
        // Odd rounds trade at the ask and even ones at the bid. Round 1 has bid 4500.00 and ask
        // 4500.25, trades 2 at 4500.25, and brings the volume to 3 after the 1 of round 0.
        quotes.push_back({'T', i % 2 ? mid : mid - 0.25, size});
        volume += size;
        quotes.push_back({'V', 0, volume});
    }
    return quotes;
}

// A running ticker of a workspace that the grid monitors: row 1.
struct Setup {
    // The order matters: both providers are added before the ticker starts, and the grid monitors
    // the workspace before the ticker is added to it. The previous close goes through the reader,
    // so it can be sent only after StartTicker.
    Setup() {
        root->ServiceProviders()->add(
            std::make_shared<testsupport::FakeContractInfoProvider>("c", std::vector<std::string>{"ESH7"}));
        root->ServiceProviders()->add(realtime);
        workspace = root->WorkSpaces()->add("W");
        grid.monitorWorkspace(workspace);
        ticker = workspace->Tickers()->add(false);
        ticker->StartTicker(root->newContractSpecifier("ESH7", "ES", "GLOBEX", 2));
        realtime->readers.back()->dataConsumer->PreviousClose(platform::Date(46023.5), 4500);
    }
    // The grid is finished and the fake's readers are dropped while all members are still alive;
    // only then does their destruction begin.
    ~Setup() {
        grid.finish();
        realtime->readers.clear();
    }
    // Row 1 is the ticker's row, so a next free row of 2 means that the grid has taken it in. The
    // benchmarks rely on this when they use row 1.
    bool running() const { return ticker->State() == korvane::TickerStateRunning && grid.nextRow() == 2; }

    std::shared_ptr<korvane::KorvaneAPI> root = korvane::createKorvaneAPI();
    std::shared_ptr<testsupport::FakeRealtimeDataProvider> realtime =
        std::make_shared<testsupport::FakeRealtimeDataProvider>("r");
    std::shared_ptr<korvane::WorkSpace> workspace;
    uicommon::FixedTextMeasurer measurer;
    // Built from measurer, so it must stay declared after it; members are made in this order and
    // destroyed in reverse.
    TickerGrid grid{measurer};
    std::shared_ptr<korvane::Ticker> ticker;
};

// The events as the ticker would make them, texts formatted beforehand.
struct Prepared {
    char kind;
    korvane::QuoteEvent quote;
    // Filled only for trades; other kinds leave it at its defaults.
    korvane::PriceChangeEvent change;
};

// Replays the script once and remembers the last price and size of each side to work out the
// directions. These start at 0, so the first bid, ask and trade count as up. The directions are
// fixed here: when a benchmark wraps round, the first bid of 4499.75 is still marked up, although
// the bid before it was 4505.50.
std::vector<Prepared> prepare(const korvane::Ticker& ticker, const std::shared_ptr<platform::Object>& source) {
    std::vector<Prepared> out;
    double bid = 0, ask = 0, last = 0;
    int32_t bidSize = 0, askSize = 0, lastSize = 0;
    const auto direction = [](double now, double before) {
        return now > before   ? korvane::ValueChangeUp
               : now < before ? korvane::ValueChangeDown
                              : korvane::ValueChangeNone;
    };
    for (const ScriptedQuote& q : script()) {
        Prepared p{q.kind, {}, {}};
        p.quote.source = source;
        p.quote.price = q.price;
        p.quote.size = q.size;
        // A volume has no price to show, so its text stays empty. The str() call further down
        // drops its result; it is there so that any text made on first use is made now and not in
        // the measured loop.
        if (q.kind != 'V') p.quote.priceString = ticker.formatPrice(q.price);
        // A volume would pick the trade's variables here, but the block below skips it, so they
        // keep the last trade.
        double& price = q.kind == 'B' ? bid : q.kind == 'A' ? ask : last;
        int32_t& size = q.kind == 'B' ? bidSize : q.kind == 'A' ? askSize : lastSize;
        if (q.kind != 'V') {
            // The comparison must come before the new price and size are stored, or each change
            // would be none.
            p.quote.priceChange = direction(q.price, price);
            p.quote.sizeChange = direction(q.size, size);
            price = q.price;
            size = q.size;
        }
        if (q.kind == 'T') {
            p.change.source = source;
            // Measured from 4500, the previous close that Setup sends. A trade at 4502.25 gives a
            // change of 2.25 and 0.05 percent.
            p.change.Change = q.price - 4500;
            p.change.ChangeString = ticker.formatPrice(p.change.Change);
            p.change.ChangePercent = p.change.Change * 100 / 4500;
        }
        (void)p.quote.priceString.str();
        out.push_back(std::move(p));
    }
    return out;
}

// Calls the grid's row listeners directly, so the ticker's own work is not in the figure. The
// inner block destroys the Setup before the thread's services are reset, while the loop still
// exists.
void BM_QuotesIntoTheGridModel(benchmark::State& state) {
    platform::ManualLoop loop;
    {
        Setup s;
        if (!s.running()) {
            state.SkipWithError("ticker not running");
            return;
        }
        const auto quotes = s.grid.rowQuoteListener(1);
        const auto changes = s.grid.rowPriceChangeListener(1);
        const auto events = prepare(*s.ticker, s.ticker);
        size_t next = 0;
        const auto push = [&] {
            const Prepared& p = events[next];
            // Wraps to the start after the last event, so the script repeats for as many
            // iterations as the library asks for.
            next = next + 1 == events.size() ? 0 : next + 1;
            switch (p.kind) {
            case 'B':
                quotes->bid(p.quote);
                break;
            case 'A':
                quotes->ask(p.quote);
                break;
            case 'T':
                quotes->trade(p.quote);
                // A trade makes two listener calls but counts as one quote.
                changes->Change(p.change);
                break;
            default:
                quotes->volume(p.quote);
                break;
            }
        };
        // Two full passes, after which next is 0 again, so the measured part starts at the top of
        // the script.
        for (size_t i = 0; i < 2 * events.size(); ++i)
            push(); // warm up: every cell's text at its usual length
        const int64_t before = testsupport::allocationCount();
        for (auto _ : state)
            push();
        benchsupport::countAllocations(state, before, "allocs_per_quote");
        state.SetItemsProcessed(state.iterations());
        benchmark::DoNotOptimize(s.grid.Grid.TextMatrix(1, TickerGrid::ColLast).data());
    }
    platform::resetThreadServices();
}
BENCHMARK(BM_QuotesIntoTheGridModel);

// The baseline: the same cells written by hand into a bare grid model.
void BM_HandWrittenLoopIntoAGridModel(benchmark::State& state) {
    platform::ManualLoop loop;
    {
        Setup s; // for the same formatted texts
        // The writes go to this model, not to the grid inside s, which only provides the ticker
        // for prepare.
        uicommon::GridModel grid(25, 23);
        const auto events = prepare(*s.ticker, s.ticker);
        // No change writes nothing, so the cell keeps the colour of its last move.
        const auto colour = [&](int32_t col, korvane::ValueChanges change) {
            if (change == korvane::ValueChangeUp) grid.CellForeColor(1, col, TickerGrid::ColorUp);
            if (change == korvane::ValueChangeDown) grid.CellForeColor(1, col, TickerGrid::ColorDown);
        };
        // Formats on the stack, without a heap allocation. An int32_t needs at most 11 characters,
        // sign included. to_chars adds no terminating zero, so the length comes from the end
        // pointer.
        const auto number = [&](int32_t col, int32_t value) {
            char text[16];
            const auto end = std::to_chars(text, text + sizeof text, value).ptr;
            grid.TextMatrix(1, col, std::string_view(text, static_cast<size_t>(end - text)));
        };
        size_t next = 0;
        const auto push = [&] {
            const Prepared& p = events[next];
            next = next + 1 == events.size() ? 0 : next + 1;
            // Volumes leave here, so the column choices below see only bids, asks and trades, and
            // their last branch means a trade.
            if (p.kind == 'V') {
                number(TickerGrid::ColVolume, p.quote.size);
                return;
            }
            const int32_t priceCol = p.kind == 'B'   ? TickerGrid::ColBid
                                     : p.kind == 'A' ? TickerGrid::ColAsk
                                                     : TickerGrid::ColLast;
            const int32_t sizeCol = p.kind == 'B'   ? TickerGrid::ColBidSize
                                    : p.kind == 'A' ? TickerGrid::ColAskSize
                                                    : TickerGrid::ColLastSize;
            grid.TextMatrix(1, priceCol, p.quote.priceString.str());
            colour(priceCol, p.quote.priceChange);
            number(sizeCol, p.quote.size);
            colour(sizeCol, p.quote.sizeChange);
            if (p.kind == 'T') {
                grid.TextMatrix(1, TickerGrid::ColChange, p.change.ChangeString);
                // The change columns colour the background, and a change of exactly zero counts as
                // up.
                grid.CellBackColor(1, TickerGrid::ColChange,
                                   p.change.Change >= 0 ? TickerGrid::ColorUp : TickerGrid::ColorDown);
                // writeFixed returns the end of the text, so subtracting the buffer's start gives
                // its length.
                char percent[platform::maxFixedText];
                grid.TextMatrix(
                    1, TickerGrid::ColChangePercent,
                    std::string_view(percent, static_cast<size_t>(
                                                  platform::writeFixed(percent, p.change.ChangePercent, 1) - percent)));
                grid.CellBackColor(1, TickerGrid::ColChangePercent,
                                   p.change.ChangePercent >= 0 ? TickerGrid::ColorUp : TickerGrid::ColorDown);
            }
        };
        for (size_t i = 0; i < 2 * events.size(); ++i)
            push();
        const int64_t before = testsupport::allocationCount();
        for (auto _ : state)
            push();
        benchsupport::countAllocations(state, before, "allocs_per_quote");
        state.SetItemsProcessed(state.iterations());
        benchmark::DoNotOptimize(grid.TextMatrix(1, TickerGrid::ColLast).data());
    }
    platform::resetThreadServices();
}
BENCHMARK(BM_HandWrittenLoopIntoAGridModel);

// The whole path: the provider's ticks through the ticker into the grid (the ticker's own work included).
void BM_TicksThroughTheTickerIntoTheGrid(benchmark::State& state) {
    platform::ManualLoop loop;
    {
        Setup s;
        if (!s.running()) {
            state.SkipWithError("ticker not running");
            return;
        }
        // A reference into the provider's list of readers, valid until ~Setup clears that list.
        auto& reader = *s.realtime->readers.back();
        const auto ticks = script();
        platform::Date t = 46023.5;
        size_t next = 0;
        const auto push = [&] {
            const ScriptedQuote& k = ticks[next];
            next = next + 1 == ticks.size() ? 0 : next + 1;
            // A step of 1e-8 days is 0.864 ms, far above the precision of a double near 46023, so
            // each tick is later than the one before. The time keeps rising when the script wraps
            // round.
            t = t.days + 1e-8;
            switch (k.kind) {
            case 'B':
                reader.pushBid(t, k.price, k.size);
                break;
            case 'A':
                reader.pushAsk(t, k.price, k.size);
                break;
            case 'T':
                reader.pushTrade(t, k.price, k.size);
                break;
            default:
                reader.pushVolume(t, k.size);
                break;
            }
        };
        for (size_t i = 0; i < 2 * ticks.size(); ++i)
            push();
        const int64_t before = testsupport::allocationCount();
        for (auto _ : state)
            push();
        benchsupport::countAllocations(state, before, "allocs_per_quote");
        state.SetItemsProcessed(state.iterations());
    }
    platform::resetThreadServices();
}
BENCHMARK(BM_TicksThroughTheTickerIntoTheGrid);

} // namespace
