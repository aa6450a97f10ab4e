#include "api/orders/tests/PlexFixture.h"
#include "platform/LibraryKeyInternal.h"

using namespace plextest;

namespace {

using Entries = std::vector<std::pair<ProfitTypes, double>>;

class OrderPlexProfitTest : public PlexFixture {
protected:
    // A long plex of 2 filled at an average of 100.0 (multiplier 50).
    void longOfTwoAt100(OrderSpec stop = {}) {
        build(ActionBuy, 2, {OrderTypeLimit, 100.0}, stop);
        executeAndSubmit();
        pm->fill("O1", 2, 100.0);
        clearRecords();
    }
    Entries profitEvents() const {
        Entries out;
        for (const auto& e : profits->entries)
            out.emplace_back(e.type, e.amount);
        return out;
    }
};

} // namespace

TEST_F(OrderPlexProfitTest, BidsRevalueALongPlexAndMoveProfitMaximumAndDrawdown) {
    longOfTwoAt100();
    ticker->pushBid(99.5);
    EXPECT_EQ(profitEvents(), (Entries{{ProfitTypeProfit, -50.0}, {ProfitTypeDrawdown, 50.0}}));
    EXPECT_EQ(profits->currency, "USD");
    profits->entries.clear();
    ticker->pushBid(101.0);
    EXPECT_EQ(profitEvents(),
              (Entries{{ProfitTypeProfit, 100.0}, {ProfitTypeMaxProfit, 100.0}, {ProfitTypeDrawdown, 0.0}}));
    profits->entries.clear();
    ticker->pushBid(101.0);
    ticker->pushAsk(90.0); // asks value only a short plex
    EXPECT_TRUE(profits->entries.empty());
    // Below the best profit, the same quote again tells nobody either.
    ticker->pushBid(100.5);
    profits->entries.clear();
    ticker->pushBid(100.5);
    EXPECT_TRUE(profits->entries.empty());
}

TEST_F(OrderPlexProfitTest, AsksRevalueAShortPlex) {
    build(ActionSell, 1, {OrderTypeLimit, 100.0});
    executeAndSubmit();
    pm->fill("O1", 1, 100.0);
    clearRecords();
    ticker->pushBid(90.0);
    EXPECT_TRUE(profits->entries.empty());
    ticker->pushAsk(99.0);
    EXPECT_EQ(profitEvents(), (Entries{{ProfitTypeProfit, 50.0}, {ProfitTypeMaxProfit, 50.0}}));
}

TEST_F(OrderPlexProfitTest, EachThresholdFiresOnceUntilArmedAgain) {
    longOfTwoAt100();
    plex->profitNotificationThreshold(platform::Currency::fromInt(100));
    ticker->pushBid(101.0);
    ticker->pushBid(101.5);
    EXPECT_EQ(events, (Strings{"ProfitThresholdExceeded"}));
    EXPECT_EQ(changes->types, (Types{OrderPlexProfitThresholdExceeded}));
    plex->profitNotificationThreshold(platform::Currency::fromInt(150));
    ticker->pushBid(102.0);
    EXPECT_EQ(events.back(), "ProfitThresholdExceeded");

    // Drawdown counts from the best profit (200 now): giving back 75 fires it.
    clearRecords();
    plex->drawdownNotificationThreshold(platform::Currency::fromInt(75));
    ticker->pushBid(101.5);
    EXPECT_TRUE(events.empty());
    ticker->pushBid(101.25);
    EXPECT_EQ(events, (Strings{"DrawdownThresholdExceeded"}));

    // The loss threshold is a profit level.
    clearRecords();
    plex->lossNotificationThreshold(platform::Currency::fromInt(-250));
    ticker->pushBid(97.6);
    EXPECT_TRUE(events.empty());
    ticker->pushBid(97.5);
    EXPECT_EQ(events, (Strings{"LossThresholdExceeded"}));
    EXPECT_EQ(changes->types, (Types{OrderPlexLossThresholdExceeded}));
}

TEST_F(OrderPlexProfitTest, ADrawdownThresholdFiresOnALossFromNothing) {
    longOfTwoAt100();
    plex->drawdownNotificationThreshold(platform::Currency::fromInt(50));
    ticker->pushBid(99.5);
    EXPECT_EQ(events, (Strings{"DrawdownThresholdExceeded"}));
}

TEST_F(OrderPlexProfitTest, AStopFillIsValuedAtItsPriceBeforeItIsBooked) {
    longOfTwoAt100({OrderTypeStop, 0, 98.0});
    pm->fill("O2", 1, 98.0);
    // Valued with the size before the fill: (98 - 100) x 2 x 50.
    EXPECT_EQ(profitEvents(), (Entries{{ProfitTypeProfit, -200.0}, {ProfitTypeDrawdown, 200.0}}));
    EXPECT_EQ(plex->size(), 1);
}

// The same bid after a fill that changed the size values what is left, not what was there before.
TEST_F(OrderPlexProfitTest, AQuoteAfterAPartialExitValuesWhatIsLeft) {
    longOfTwoAt100({OrderTypeStop, 0, 98.0});
    pm->fill("O2", 1, 98.0);
    profits->entries.clear();
    ticker->pushBid(98.0); // (98 - 100) x 1 x 50
    EXPECT_EQ(profitEvents(), (Entries{{ProfitTypeProfit, -100.0}, {ProfitTypeDrawdown, 100.0}}));
    profits->entries.clear();
    ticker->pushBid(98.0);
    EXPECT_TRUE(profits->entries.empty());
}

// A long limit entry of 2 at 100.0 with its stop at 98.0, tick 0.25 worth 12.50.
TEST_F(OrderPlexProfitTest, RiskIsTheMoneyDownToTheStop) {
    build(ActionBuy, 2, {OrderTypeLimit, 100.0}, {OrderTypeStop, 0, 98.0});
    EXPECT_DOUBLE_EQ(plex->risk().toDouble(), 200.0);
    executeAndSubmit();
    // Half filled: the filled part at its price, the remaining part at the limit, the stop for both.
    pm->fill("O1", 1, 100.0);
    EXPECT_DOUBLE_EQ(plex->risk().toDouble(), 200.0);
    pm->fill("O1", 1, 99.0);
    EXPECT_DOUBLE_EQ(plex->risk().toDouble(), 150.0);
    pm->fill("O2", 2, 98.0);
    pm->orderStatus("O2", OrderStatusFilled);
    EXPECT_DOUBLE_EQ(plex->risk().toDouble(), 0.0);
}

TEST_F(OrderPlexProfitTest, AShortMarketEntryIsRiskedFromTheBid) {
    ticker->bid = 99.5;
    build(ActionSell, 2, {OrderTypeMarket}, {OrderTypeStop, 0, 101.5});
    // (2 x 101.5 - 2 x 99.5) = 4 points, at 12.50 per 0.25.
    EXPECT_DOUBLE_EQ(plex->risk().toDouble(), 200.0);
}

TEST_F(OrderPlexProfitTest, APlexWithoutAStopOrClosedRisksNothing) {
    build(ActionBuy, 2, {OrderTypeLimit, 100.0});
    EXPECT_DOUBLE_EQ(plex->risk().toDouble(), 0.0);
    plex->finish(platform::libraryKey);
    build(ActionBuy, 2, {OrderTypeLimit, 100.0}, {OrderTypeStop, 0, 98.0});
    plex->Cancel();
    EXPECT_EQ(plex->State(), OrderPlexStateClosed);
    EXPECT_DOUBLE_EQ(plex->risk().toDouble(), 0.0);
}
