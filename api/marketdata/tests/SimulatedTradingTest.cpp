// A whole trade without a broker: a ticker fed by a scripted real-time provider trades on the library's own
// simulated broker, which the registry adds for it. A bracket placed through the ticker's order context is
// filled by the ticks, and the position manager books the fills into the position and its profit.
#include "api/core/EnumTexts.h"
#include "api/core/WorkSpace.h"
#include "api/marketdata/tests/TickerFixture.h"
#include "api/orders/Executions.h"
#include "api/orders/Order.h"
#include "api/orders/OrderContext.h"
#include "api/orders/OrderPlex.h"

namespace tickertest {
namespace {

class SimulatedTradingTest : public TickerTest {
protected:
    SimulatedTradingTest() {
        // No role-4 provider: the registry brings in its own simulator.
        root->ServiceProviders()->remove(simulator);
    }

    // Every status report of the plex's three orders, in the order they came, as "entry Filled".
    void watch(const std::shared_ptr<OrderPlex>& plex) {
        const std::pair<const char*, std::shared_ptr<Order>> orders[] = {
            {"entry", plex->entryOrder()}, {"stop", plex->stoporder()}, {"target", plex->targetOrder()}};
        for (const auto& [role, order] : orders) {
            watched.push_back(order->StatusChanged.connect([this, role = std::string(role), o = order.get()] {
                reports.push_back(role + " " + OrderStatusToString(o->status()));
            }));
        }
    }

    std::vector<std::string> reports;
    std::vector<platform::Connection> watched;
};

TEST_F(SimulatedTradingTest, ABracketIsFilledByTheTicksAndBookedByThePositionManager) {
    auto t = running();
    auto pm = t->PositionManager();
    int readies = 0;
    auto ready = pm->ProviderReady.connect([&] { ++readies; });

    // The simulated market is ready once it has seen a bid and an ask.
    reader().pushBid(t0, 100.00, 10);
    EXPECT_EQ(readies, 0);
    reader().pushAsk(t0, 100.25, 10);
    EXPECT_EQ(readies, 1);
    ASSERT_TRUE(t->defaultOrderContext()->isReady());

    // Buy 2 at market, a sell stop at 99.50 and a sell limit target at 101.00.
    int32_t quantity = 2;
    auto plex = t->defaultOrderContext()->CreateBuyOrderPlex(quantity, EntryOrderTypeMarket, 0, 0, 0, StopOrderTypeStop,
                                                             99.50, 0, 0, TargetOrderTypeLimit, 101.00, 0, 0);
    watch(plex);
    ASSERT_TRUE(t->defaultOrderContext()->executeOrderPlex(plex));
    EXPECT_EQ(reports,
              (std::vector<std::string>{"entry Pending Submit", "stop Pending Submit", "target Pending Submit"}));

    // Tick size 0.25 and multiplier 50: a tick is worth 12.5. Long 2 from 100.50, the position is valued
    // at the bid while it is open, and at the end the two fills alone count:
    //   2 x (99.25 - 100.50) / 0.25 ticks x 12.5 = -125.
    struct Step {
        char kind; // 'B', 'A', 'T'
        double price;
        std::vector<std::string> reports;
        int32_t position;
        double profit;
    };
    const Step script[] = {
        {'A', 100.50, {"entry Submitted", "entry Filled", "target Submitted"}, 2, -50}, // filled at the ask
        {'B', 100.25, {"stop Presubmitted"}, 2, -25},
        {'T', 99.50, {"stop Submitted"}, 2, -100}, // at the trigger; a long position follows the trade down
        {'B', 99.25, {"stop Filled", "target Cancelling"}, 0, -125}, // the stop sells at the bid
        {'A', 99.50, {"target Cancelled"}, 0, -125},                 // its partner goes on the next tick
    };
    for (const Step& step : script) {
        SCOPED_TRACE(std::string(1, step.kind) + " " + num(step.price));
        reports.clear();
        switch (step.kind) {
        case 'B':
            reader().pushBid(t0, step.price, 10);
            break;
        case 'A':
            reader().pushAsk(t0, step.price, 10);
            break;
        default:
            reader().pushTrade(t0, step.price, 1);
            break;
        }
        EXPECT_EQ(reports, step.reports);
        EXPECT_EQ(pm->positionSize(), step.position);
        EXPECT_EQ(pm->profit().toDouble(), step.profit);
    }
    EXPECT_EQ(plex->State(), OrderPlexStateClosed);
    EXPECT_EQ(plex->entryOrder()->averagePrice(), 100.50);
    EXPECT_EQ(plex->stoporder()->averagePrice(), 99.25);
    EXPECT_EQ(pm->profit().toDouble(), -125);
    EXPECT_EQ(pm->profitLastTrade().toDouble(), -125);
    // Both fills are the ticker's executions and the workspace's; none is the dummy side's.
    EXPECT_EQ(t->Executions()->Count(), 2);
    EXPECT_EQ(root->defaultWorkSpace()->Executions()->Count(), 2);
    EXPECT_EQ(t->dummyExecutions()->Count(), 0);
    EXPECT_EQ(t->dummyPositionManager()->positionSize(), 0);
}

} // namespace
} // namespace tickertest
