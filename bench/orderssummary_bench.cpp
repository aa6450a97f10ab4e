// Profit updates into the orders summary's model, headless: fifty working brackets of a running ticker shown
// by an OrdersSummary, each told its profit on every tick of the sample tick file (the profit of one bought
// at its entry, valued at the tick's price), through the listener the plex calls; beside a hand-written loop
// that keeps the same figures and writes the same texts and colours into a plain array of cells.
// items_per_second is profit updates per second; cell_writes_per_update counts the grid's cell changes (a
// figure that shows as before writes nothing); row_searches counts searches for a row's place during the
// measured loop (none: a figure finds its row through its plex's number); allocs_per_update counts heap
// allocations once warm.
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/orders/OrderContext.h"
#include "api/orders/OrderPlex.h"
#include "api/orders/ProfitListener.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "api/workspace/WorkSpace.h"
#include "api/workspace/WorkSpaces.h"
#include "bench/AllocationReport.h"
#include "platform/Currency.h"
#include "platform/DecimalText.h"
#include "platform/ManualLoop.h"
#include "platform/PerThread.h"
#include "testing/AllocationCounter.h"
#include "testing/fakes/FakeContractInfoProvider.h"
#include "testing/fakes/FakeRealtimeDataProvider.h"
#include "ui/trading/OrdersSummary.h"

#include <benchmark/benchmark.h>

#include <array>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#ifndef ORDERSSUMMARY_SAMPLE
#error "ORDERSSUMMARY_SAMPLE names the sample tick file"
#endif

namespace {

using korvaneui::OrdersSummary;

constexpr int kPlexes = 50;
constexpr double kTickValue = 12.5; // 0.25 a tick, 50 a point

// Every price of the sample file's bids, asks and trades, in file order.
std::vector<double> samplePrices() {
    std::vector<double> prices;
    std::ifstream in(ORDERSSUMMARY_SAMPLE);
    std::string line;
    while (std::getline(in, line)) {
        // time,timestamp,kind,price[,size]
        size_t field = 0, start = 0;
        std::string kind;
        for (size_t i = 0; i <= line.size(); ++i) {
            if (i < line.size() && line[i] != ',') continue;
            const std::string_view text(line.data() + start, i - start);
            if (field == 2) kind = std::string(text);
            if (field == 3 && (kind == "B" || kind == "A" || kind == "T")) {
                double price = 0;
                if (platform::tryReadDecimal(text, price)) prices.push_back(price);
            }
            ++field;
            start = i + 1;
        }
    }
    return prices;
}

// The profit of plex p at each price: one bought at its own entry, a tick apart from the next plex's.
std::vector<std::array<platform::Currency, kPlexes>> profits(const std::vector<double>& prices) {
    std::vector<std::array<platform::Currency, kPlexes>> out(prices.size());
    for (size_t t = 0; t < prices.size(); ++t)
        for (int p = 0; p < kPlexes; ++p) {
            const double entry = 1450 + 0.25 * (p - kPlexes / 2);
            out[t][static_cast<size_t>(p)] = platform::Currency::fromDouble((prices[t] - entry) / 0.25 * kTickValue);
        }
    return out;
}

// A running ticker of a workspace that the summary monitors, with fifty working brackets.
struct Setup {
    Setup() {
        root->ServiceProviders()->add(
            std::make_shared<testsupport::FakeContractInfoProvider>("c", std::vector<std::string>{"KXM7"}));
        root->ServiceProviders()->add(realtime);
        workspace = root->WorkSpaces()->add("W");
        summary.monitorWorkspace(workspace);
        ticker = workspace->Tickers()->add(false);
        ticker->StartTicker(root->newContractSpecifier("KXM7", "KX", "GLOBEX", 2));
        auto& reader = *realtime->readers.back();
        reader.pushBid(platform::Date(46023.5), 1450, 10);
        reader.pushAsk(platform::Date(46023.5), 1450.25, 10);
        auto context = ticker->defaultOrderContext();
        for (int p = 0; p < kPlexes; ++p) {
            int32_t one = 1;
            auto plex = context->CreateBuyOrderPlex(one, korvane::EntryOrderTypeLimit, 1400 - 0.25 * p, 0, 0,
                                                    korvane::StopOrderTypeStop, 1390, 0, 0,
                                                    korvane::TargetOrderTypeLimit, 1500, 0, 0);
            context->executeOrderPlex(plex);
            plexes.push_back(plex);
        }
    }
    ~Setup() {
        summary.finish();
        ticker->StopTicker();
        realtime->readers.clear();
    }
    bool ready() const {
        for (const auto& p : plexes)
            if (!summary.plexProfitListener(p->indexApplication()) || summary.plexRow(p->indexApplication()) == 0)
                return false;
        return true;
    }

    std::shared_ptr<korvane::KorvaneAPI> root = korvane::createKorvaneAPI();
    std::shared_ptr<testsupport::FakeRealtimeDataProvider> realtime =
        std::make_shared<testsupport::FakeRealtimeDataProvider>("r");
    std::shared_ptr<korvane::WorkSpace> workspace;
    uicommon::FixedTextMeasurer measurer;
    OrdersSummary summary{measurer};
    std::shared_ptr<korvane::Ticker> ticker;
    std::vector<std::shared_ptr<korvane::OrderPlex>> plexes;
};

void BM_ProfitUpdatesIntoTheSummary(benchmark::State& state) {
    platform::ManualLoop loop;
    {
        Setup s;
        if (!s.ready()) {
            state.SkipWithError("the plexes are not shown");
            return;
        }
        const auto table = profits(samplePrices());
        std::vector<std::shared_ptr<korvane::ProfitListener>> listeners;
        std::vector<korvane::ProfitEvent> events;
        for (const auto& p : s.plexes) {
            listeners.push_back(s.summary.plexProfitListener(p->indexApplication()));
            events.push_back(korvane::ProfitEvent{p, korvane::ProfitTypeProfit, {}, "USD"});
        }
        int64_t writes = 0;
        auto counted = s.summary.Grid.CellsChanged.connect([&](const uicommon::GridRange&) { ++writes; });
        size_t tick = 0;
        size_t plex = 0;
        const auto push = [&] {
            korvane::ProfitEvent& ev = events[plex];
            ev.profitAmount = table[tick][plex];
            listeners[plex]->profitAmount(ev);
            if (++plex == kPlexes) {
                plex = 0;
                tick = tick + 1 == table.size() ? 0 : tick + 1;
            }
        };
        for (size_t i = 0; i < table.size() * kPlexes; ++i)
            push(); // warm up: every cell's text at its usual length
        writes = 0;
        const int64_t searches = s.summary.rowSearches();
        const int64_t before = testsupport::allocationCount();
        for (auto _ : state)
            push();
        benchsupport::countAllocations(state, before, "allocs_per_update");
        state.counters["cell_writes_per_update"] =
            benchmark::Counter(static_cast<double>(writes) / static_cast<double>(state.iterations()));
        state.counters["row_searches"] = benchmark::Counter(static_cast<double>(s.summary.rowSearches() - searches));
        state.SetItemsProcessed(state.iterations());
        benchmark::DoNotOptimize(s.summary.Grid.TextMatrix(s.summary.plexRow(s.plexes[0]->indexApplication()), 4));
    }
    platform::resetThreadServices();
}
BENCHMARK(BM_ProfitUpdatesIntoTheSummary);

// The baseline: the same figures kept by hand, and their texts and colours written into a plain array.
void BM_HandWrittenLoopIntoAPlainArray(benchmark::State& state) {
    struct Cell {
        std::string text;
        uicommon::OleColor colour = 0;
        int64_t shown = 0;
        bool written = false;
    };
    const auto table = profits(samplePrices());
    std::vector<Cell> cells(kPlexes);
    int64_t writes = 0;
    size_t tick = 0;
    size_t plex = 0;
    const auto push = [&] {
        const int64_t scaled = table[tick][plex].scaled();
        const int64_t magnitude = ((scaled < 0 ? -scaled : scaled) + 50) / 100;
        const int64_t shown = scaled < 0 ? -magnitude : magnitude;
        Cell& c = cells[plex];
        if (!c.written || c.shown != shown) {
            c.written = true;
            c.shown = shown;
            char text[32];
            char* out = text;
            if (shown < 0) *out++ = '-';
            out = platform::writeWhole(out, magnitude / 100);
            *out++ = '.';
            *out++ = static_cast<char>('0' + magnitude / 10 % 10);
            *out++ = static_cast<char>('0' + magnitude % 10);
            c.text.assign(text, out);
            c.colour = shown >= 0 ? OrdersSummary::ColorProfit : OrdersSummary::ColorLoss;
            ++writes;
        }
        if (++plex == kPlexes) {
            plex = 0;
            tick = tick + 1 == table.size() ? 0 : tick + 1;
        }
    };
    for (size_t i = 0; i < table.size() * kPlexes; ++i)
        push();
    writes = 0;
    const int64_t before = testsupport::allocationCount();
    for (auto _ : state)
        push();
    benchsupport::countAllocations(state, before, "allocs_per_update");
    state.counters["cell_writes_per_update"] =
        benchmark::Counter(static_cast<double>(writes) / static_cast<double>(state.iterations()));
    state.SetItemsProcessed(state.iterations());
    benchmark::DoNotOptimize(cells[0].text.data());
}
BENCHMARK(BM_HandWrittenLoopIntoAPlainArray);

} // namespace
