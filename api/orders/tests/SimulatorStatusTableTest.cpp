#include "api/orders/SimulatorStatusTable.h"

#include <gtest/gtest.h>

#include <string>

using namespace korvane;

namespace {

// An order is a market or limit order, a stop order, or of a type the exchange does not take.
constexpr int32_t Kinds[] = {0, SimulatorConditionMarketOrLimit, SimulatorConditionStopKind};
constexpr int32_t Stimuli[] = {SimulatorStimulusSubmit,  SimulatorStimulusAdvance,    SimulatorStimulusParentFilled,
                               SimulatorStimulusCancel,  SimulatorStimulusCancelDone, SimulatorStimulusDelayExpired,
                               SimulatorStimulusFilledUp};

int matches(int32_t status, int32_t stimulus, int32_t conditions) {
    int n = 0;
    for (const auto& e : gSimulatorStatusTable()->entries())
        if (e.state == status && e.stimulus == stimulus && (conditions & e.conditionsSet) == e.conditionsSet &&
            (conditions & e.conditionsClear) == 0)
            ++n;
    return n;
}

} // namespace

// The exchange takes the first row that matches; a second one that also matched would be dead, and a
// slip in the masks that made one would change a walk without anyone seeing it.
TEST(SimulatorStatusTable, AtMostOneRowMatchesAnyOrderTheExchangeCanHold) {
    EXPECT_TRUE(gSimulatorStatusTable()->isImmutable());
    for (int32_t status = OrderStatusCreated; status <= OrderStatusCancelled; ++status)
        for (int32_t stimulus : Stimuli)
            for (int32_t kind : Kinds)
                for (int32_t other = 0; other < 4; ++other) {
                    const int32_t conditions = kind | (other & 1 ? SimulatorConditionHasParent : 0) |
                                               (other & 2 ? SimulatorConditionUseDelays : 0);
                    SCOPED_TRACE("status " + std::to_string(status) + " stimulus " + std::to_string(stimulus) +
                                 " conditions " + std::to_string(conditions));
                    EXPECT_LE(matches(status, stimulus, conditions), 1);
                }
}

// Submission takes only the order kinds the exchange trades, and only from the statuses on their way.
TEST(SimulatorStatusTable, SubmissionRefusesWhatTheExchangeDoesNotWalk) {
    for (int32_t status = OrderStatusCreated; status <= OrderStatusCancelled; ++status)
        EXPECT_EQ(matches(status, SimulatorStimulusSubmit, SimulatorConditionUseDelays), 0) << status;
    for (int32_t status : {OrderStatusSubmitted, OrderStatusFilled, OrderStatusCancelling, OrderStatusCancelled})
        for (int32_t kind : Kinds)
            EXPECT_EQ(matches(status, SimulatorStimulusSubmit, kind), 0) << status << " " << kind;
    EXPECT_EQ(matches(OrderStatusPreSubmitted, SimulatorStimulusSubmit, SimulatorConditionMarketOrLimit), 0);
}
