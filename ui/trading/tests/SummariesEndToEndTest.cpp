// The two summaries on the whole library: the sample tick file replayed at full speed into two tickers of
// one workspace, each trading ten brackets on the built-in simulated broker. As each ticker closes, every
// row of the orders summary shows what its plex, orders and position manager last reported; at the end the
// executions summary holds one line for each fill the position managers booked.
#include "DialogFixture.h"

#include "api/common/EnumTexts.h"
#include "api/orders/Execution.h"
#include "api/orders/Executions.h"
#include "api/orders/Order.h"
#include "api/orders/OrderContext.h"
#include "api/orders/OrderPlex.h"
#include "api/orders/OrderPlexes.h"
#include "api/orders/PositionManager.h"
#include "api/orders/ProfitListener.h"
#include "api/replay/Tapemill.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "api/workspace/WorkSpace.h"
#include "api/workspace/WorkSpaces.h"
#include "platform/Format.h"
#include "providers/tickfile/TickfileServiceProvider.h"
#include "ui/trading/ExecutionsSummary.h"
#include "ui/trading/OrdersSummary.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace korvane; // NOLINT(google-build-using-namespace)
using korvaneui::OrdersSummary;

// What each plex and position manager last reported, heard beside the summary.
class Reports : public ProfitListener, public velmora::CollectionChangeListener {
public:
    // Keyed by the whole object, whichever of its bases the pointer names.
    void profitAmount(const ProfitEvent& ev) override {
        // The event type is the second half of the key, so profit, maximum profit and drawdown of
        // one source are stored apart. A later event overwrites the earlier one of its kind, which
        // leaves the last figure reported.
        last[{dynamic_cast<const void*>(ev.source.get()), ev.profitType}] = ev.profitAmount;
    }
    // One listener hears both the tickers and the plexes collections, and the runtime type of the
    // added item decides what is done with it. Hooking in on the addition means figures are heard
    // from the start of a plex or ticker.
    void Change(const velmora::CollectionChangeEvent& ev) override {
        if (ev.changeType != velmora::CollectionItemAdded) return;
        if (auto plex = std::dynamic_pointer_cast<OrderPlex>(ev.affectedItem)) {
            plex->addProfitListener(self.lock());
            plexes.push_back(plex);
        } else if (auto ticker = std::dynamic_pointer_cast<Ticker>(ev.affectedItem)) {
            ticker->PositionManager()->addProfitListener(self.lock());
        }
    }
    // Casts the source the same way as the store above does, otherwise a pointer to another base
    // could miss its entry. Returns null when that figure was never reported. The pointer leads
    // into the map, whose nodes stay put when others are inserted.
    template <class T> const platform::Currency* find(const T* source, ProfitTypes type) const {
        const auto at = last.find({dynamic_cast<const void*>(source), type});
        return at == last.end() ? nullptr : &at->second;
    }
    // Set by the test right after construction, before the object is registered anywhere, because
    // the handlers lock it to register themselves. It is weak so that the object does not keep
    // itself alive.
    std::weak_ptr<Reports> self;
    // The addresses serve for comparison and are not dereferenced, so an entry does not keep its
    // source alive.
    std::map<std::pair<const void*, int32_t>, platform::Currency> last;
    std::vector<std::shared_ptr<OrderPlex>> plexes;
};

std::string money(platform::Currency amount) {
    return platform::FormatNumber(amount.toDouble(), "0.00");
}

class SummariesEndToEnd : public dialogtest::DialogTest {};

TEST_F(SummariesEndToEnd, TwentyBracketsOnTwoReplayedTickersShowWhatTheLibraryReports) {
    root->ServiceProviders()->add(tapereel::createTickfileServiceProvider(), LogLevelNone, "Tick files");
    auto workspace = root->WorkSpaces()->add("Replay");
    uicommon::FixedTextMeasurer measurer;
    OrdersSummary orders(measurer);
    korvaneui::ExecutionsSummary executions;
    // Both summaries are attached while the workspace has no tickers, so they follow every ticker
    // and plex from its addition.
    orders.monitorWorkspace(workspace);
    executions.monitorWorkspace(workspace);
    auto reports = std::make_shared<Reports>();
    reports->self = reports;
    workspace->Tickers()->addCollectionChangeListener(reports);
    workspace->OrderPlexes()->addCollectionChangeListener(reports);

    int errors = 0;
    auto onError = root->Error.connect([&](const velmora::ErrorEvent&) { ++errors; });
    // Counted per ticker; the first use of a ticker through operator[] starts it at 0.
    std::map<const Ticker*, int> trades, placed;
    std::vector<std::string> mismatches;
    // A set, so an execution met twice counts once. Its size is the number of lines the executions
    // summary must have at the end.
    std::set<std::string> booked;
    // These three counters show that the comparisons really ran: with no ticker closing, the list
    // of mismatches would be empty too.
    int checkedTickers = 0;
    int checkedPlexes = 0;
    int figures = 0; // money cells compared
    // Differences are collected as text and not asserted here, because the check runs inside a
    // state change handler. The end of the test reports how many there are and the first of them.
    const auto mismatch = [&](const std::string& what, int32_t row, int32_t col, const std::string& expected) {
        const std::string& shown = orders.Grid.TextMatrix(row, col);
        if (shown != expected)
            mismatches.push_back(what + " row " + std::to_string(row) + " column " + std::to_string(col) + ": '" +
                                 shown + "' != '" + expected + "'");
    };
    // The last moment a ticker's plexes and position manager are there.
    const auto check = [&](const std::shared_ptr<Ticker>& ticker) {
        const auto pm = ticker->PositionManager();
        // Row 0 belongs to the headers, so 0 serves as the answer for an item without a row.
        const int32_t pos = orders.positionRow(pm->indexApplication());
        if (pos == 0) {
            mismatches.push_back("no position row");
            return;
        }
        mismatch("position size", pos, OrdersSummary::ColSize, std::to_string(pm->positionSize()));
        if (const auto* p = reports->find(pm.get(), ProfitTypeSessionProfit)) {
            mismatch("session profit", pos, OrdersSummary::ColProfit, money(*p));
            // Closes the chain for the session profit: the cell equals what was reported, and what
            // was reported equals what the manager holds.
            if (*p != pm->profit()) mismatches.push_back("session profit reported differs from the manager's");
        }
        // Drawdowns are shown with the sign turned: a reported 25 is expected as -25.00.
        if (const auto* d = reports->find(pm.get(), ProfitTypeSessionDrawdown))
            mismatch("session drawdown", pos, OrdersSummary::ColDrawdown, money(-*d));
        for (const auto& plex : reports->plexes) {
            // The list holds the plexes of both tickers, while only the closing one is checked
            // here; the others have their turn when their own ticker closes.
            if (std::dynamic_pointer_cast<Ticker>(plex->Ticker()) != ticker) continue;
            const int32_t index = plex->indexApplication();
            const int32_t row = orders.plexRow(index);
            if (row == 0) {
                mismatches.push_back("no row for plex " + std::to_string(index));
                continue;
            }
            // Only these two columns add to the money cells counted, so a plex contributes 2 at
            // most and twenty plexes 40.
            for (const auto& [type, col] : std::vector<std::pair<ProfitTypes, int32_t>>{
                     {ProfitTypeProfit, OrdersSummary::ColProfit}, {ProfitTypeMaxProfit, OrdersSummary::ColMaxProfit}})
                if (const auto* p = reports->find(plex.get(), type)) {
                    mismatch("plex profit", row, col, money(*p));
                    ++figures;
                }
            if (const auto* d = reports->find(plex.get(), ProfitTypeDrawdown))
                mismatch("plex drawdown", row, OrdersSummary::ColDrawdown, money(-*d));
            // An empty size cell is accepted as it is; once it shows something, that must be the
            // size of the plex.
            if (!orders.Grid.TextMatrix(row, OrdersSummary::ColSize).empty())
                mismatch("plex size", row, OrdersSummary::ColSize, std::to_string(plex->size()));
            // The position in this array is the role number that orderRow takes: 0 entry, 1 stop,
            // 2 target, 3 closeout. Changing the order would compare orders with each other's
            // rows. A role the plex lacks is null and is skipped.
            const std::shared_ptr<Order> roles[] = {plex->entryOrder(), plex->stoporder(), plex->targetOrder(),
                                                    plex->closeoutOrder()};
            for (int32_t role = 0; role < 4; ++role) {
                if (!roles[role]) continue;
                const int32_t r = orders.orderRow(index, role);
                if (r == 0) {
                    mismatches.push_back("no row for an order of plex " + std::to_string(index));
                    continue;
                }
                const Order& o = *roles[role];
                // Order rows share the grid's columns with plex rows but fill them differently:
                // the status stands under ColMaxProfit, the filled quantity under ColSize and the
                // average price under ColProfit.
                mismatch("status", r, OrdersSummary::ColMaxProfit, OrderStatusToString(o.status()));
                mismatch("filled", r, OrdersSummary::ColSize, std::to_string(o.quantityFilled()));
                mismatch("remaining", r, OrdersSummary::ColQuantityRemaining, std::to_string(o.quantityRemaining()));
                mismatch("average", r, OrdersSummary::ColProfit, ticker->formatPrice(o.averagePrice(), true));
                mismatch("broker id", r, OrdersSummary::ColBrokerId, o.brokerId());
            }
            ++checkedPlexes;
        }
        for (const auto& e : *ticker->Executions())
            booked.insert(e->execId());
        ++checkedTickers;
    };
    // The comparison is tied to the Closing state, so each ticker is checked while its figures can
    // still be read, and not after the replay as a whole.
    auto closing = workspace->Tickers()->stateChange.connect([&](const velmora::StateChangeEvent& ev) {
        if (ev.State != TickerStateClosing) return;
        if (auto t = std::dynamic_pointer_cast<Ticker>(ev.source)) check(t);
    });

    std::vector<std::shared_ptr<Tapemill>> mills;
    std::vector<platform::Connection> connections;
    int completed = 0;
    for (int i = 0; i < 2; ++i) {
        auto mill = workspace->Tickers()->createTapemill();
        mill->replaySpeed(0);
        mill->useTickfileContracts(true);
        TickfileSpecifier spec;
        spec.filename = TICKERGRID_SAMPLE;
        mill->TickfileSpecifier(spec);
        // The trade handler is connected as soon as the mill allocates its ticker. It takes i by
        // value, since the loop variable is gone when the replay runs, and the ticker weakly,
        // since a handler owning the ticker whose signal holds it would keep it alive.
        connections.push_back(mill->TickerAllocated.connect([&, i](const std::shared_ptr<Ticker>& t) {
            connections.push_back(t->trade.connect([&, i, weak = std::weak_ptr(t)](const QuoteEvent&) {
                auto ticker = weak.lock();
                // Stop and target are worked out from both quotes, so a trade that comes before
                // either of them is passed over and not counted.
                if (!ticker || !ticker->Contract() || ticker->BidPrice() == 0 || ticker->AskPrice() == 0) return;
                auto context = ticker->defaultOrderContext();
                // Ten brackets each, the second ticker's a little later than the first's.
                if (!context->isReady() || ++trades[ticker.get()] % 150 != 40 + 30 * i || placed[ticker.get()] == 10)
                    return;
                // Counted before the side is chosen: brackets 1, 3, 5, 7 and 9 buy and the even
                // ones sell, five of each per ticker. The trade count above lets the first ticker
                // place at trades 40, 190, 340 up to 1390, and the second at 70, 220 up to 1420.
                ++placed[ticker.get()];
                const double tick = ticker->Contract()->TickSize();
                int32_t one = 1;
                const bool buy = placed[ticker.get()] % 2 == 1;
                // Stop and target lie six ticks outside the quotes. With a tick of 0.25, a bid of
                // 4500 and an ask of 4500.25, a buy gets its stop at 4498.50 and its target at
                // 4501.75; a sell has the two the other way round.
                auto plex =
                    buy ? context->CreateBuyOrderPlex(one, EntryOrderTypeMarket, 0, 0, 0, StopOrderTypeStop,
                                                      ticker->BidPrice() - 6 * tick, 0, 0, TargetOrderTypeLimit,
                                                      ticker->AskPrice() + 6 * tick, 0, 0)
                        : context->CreateSellOrderPlex(one, EntryOrderTypeMarket, 0, 0, 0, StopOrderTypeStop,
                                                       ticker->AskPrice() + 6 * tick, 0, 0, TargetOrderTypeLimit,
                                                       ticker->BidPrice() - 6 * tick, 0, 0);
                context->executeOrderPlex(plex);
            }));
        }));
        // Only the second completion ends the loop, since quitting on the first would cut the
        // other replay short.
        connections.push_back(mill->ReplayCompleted.connect([&] {
            if (++completed == 2) loop.quit();
        }));
        mills.push_back(mill);
    }
    // The starts are posted so that both replays begin inside the running loop; each closure holds
    // its own reference to the mill.
    for (const auto& mill : mills)
        loop.post([mill] { mill->StartReplay(); });
    ASSERT_TRUE(loop.runFor(120000));
    QCoreApplication::processEvents();

    EXPECT_EQ(errors, 0);
    EXPECT_EQ(completed, 2);
    EXPECT_EQ(checkedTickers, 2);
    ASSERT_EQ(reports->plexes.size(), 20u);
    EXPECT_EQ(checkedPlexes, 20);
    EXPECT_GE(figures, 20) << "every plex reported its profit";
    // The streamed text is evaluated only when the expectation fails, so front() is not reached
    // with an empty list.
    EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " mismatches, the first: " << mismatches.front();
    // Something happened: fills, closed brackets and money.
    int closed = 0;
    for (const auto& plex : reports->plexes)
        closed += plex->State() == OrderPlexStateClosed ? 1 : 0;
    EXPECT_GE(closed, 10);
    EXPECT_GE(booked.size(), 20u);
    // One line per fill booked, and none besides.
    const auto& list = executions.ExecutionsList;
    // Equal counts together with the look-up of every id below leave room for neither a missing
    // line nor an extra one.
    EXPECT_EQ(list.LineCount(), static_cast<int32_t>(booked.size()));
    EXPECT_EQ(workspace->Executions()->Count(), static_cast<int32_t>(booked.size()));
    for (const auto& id : booked)
        EXPECT_GE(list.FindLine(id), 0) << id;
    std::printf("%zu plexes, %d closed, %zu fills\n", reports->plexes.size(), closed, booked.size());
    // The handlers refer to locals of this test, so they are dropped before the summaries finish
    // and the providers go.
    connections.clear();
    orders.finish();
    executions.finish();
    reports->plexes.clear(); // they hold the listener that holds them
    root->ServiceProviders()->RemoveAll();
}

} // namespace
