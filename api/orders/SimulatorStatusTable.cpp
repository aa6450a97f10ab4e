#include "api/orders/SimulatorStatusTable.h"

#include <bit>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace korvane {

namespace {

// Short names so that the table below reads as one table.
constexpr int32_t Submit = SimulatorStimulusSubmit, Advance = SimulatorStimulusAdvance,
                  ParentFilled = SimulatorStimulusParentFilled, Cancel = SimulatorStimulusCancel,
                  CancelDone = SimulatorStimulusCancelDone, DelayExpired = SimulatorStimulusDelayExpired,
                  FilledUp = SimulatorStimulusFilledUp;
constexpr int32_t MOL = SimulatorConditionMarketOrLimit, STOP = SimulatorConditionStopKind,
                  PARENT = SimulatorConditionHasParent, DELAYS = SimulatorConditionUseDelays;
constexpr int32_t AtExchange = SimulatorActionAtExchange, Report = SimulatorActionReport,
                  StartDelay = SimulatorActionStartDelay, Note = SimulatorActionNoteCancelling,
                  Remove = SimulatorActionRemove, MatchQuotes = SimulatorActionMatchQuotes;

// A set of statuses, for rows that several statuses share.
constexpr uint32_t of(std::initializer_list<OrderStatuses> statuses) {
    uint32_t set = 0;
    for (OrderStatuses s : statuses)
        set |= 1u << s;
    return set;
}
constexpr uint32_t Created = of({OrderStatusCreated}), Rejected = of({OrderStatusRejected}),
                   PendingSubmit = of({OrderStatusPendingSubmit}), PreSubmitted = of({OrderStatusPreSubmitted}),
                   Submitted = of({OrderStatusSubmitted}), Filled = of({OrderStatusFilled}),
                   Cancelling = of({OrderStatusCancelling}), Cancelled = of({OrderStatusCancelled});
constexpr uint32_t Any =
    Created | Rejected | PendingSubmit | PreSubmitted | Submitted | Filled | Cancelling | Cancelled;
// A market or limit child not yet at the exchange.
constexpr uint32_t Waiting = Created | PendingSubmit | PreSubmitted;
// An order at the exchange or on its way there, and any other open order.
constexpr uint32_t Going = PreSubmitted | Submitted, Open = Created | Rejected | PendingSubmit | Cancelling;

struct Row {
    uint32_t from;
    int32_t stimulus;
    int32_t set;   // conditions that must all be set
    int32_t clear; // conditions that must all be clear
    uint32_t next; // one status
    std::vector<int32_t> actions;
};

// With the conditions an order can have, at most one row matches.
const std::vector<Row>& rows() {
    // clang-format off
    static const std::vector<Row> table = {
        // from         stimulus      set            clear            next           actions
        // Market and limit orders: a child waits pending for its parent; without a parent the order is at
        // the exchange at once, or after its delay.
        {Created,       Submit,       MOL | PARENT,  0,               PendingSubmit, {Report}},
        {Created,       Submit,       MOL,           PARENT | DELAYS, PendingSubmit, {Report}},
        {Created,       Submit,       MOL | DELAYS,  PARENT,          Submitted,     {Report, StartDelay}},
        {PendingSubmit, Submit,       MOL | PARENT,  0,               PreSubmitted,  {Report}},
        {PendingSubmit, Submit,       MOL,           PARENT,          Submitted,     {AtExchange, Report}},
        // Stop orders step through every status; a triggered stop is at the exchange at once, or after its
        // delay.
        {Created,       Submit,       STOP,          0,               PendingSubmit, {Report}},
        {PendingSubmit, Submit,       STOP,          0,               PreSubmitted,  {Report}},
        {PreSubmitted,  Submit,       STOP | DELAYS, 0,               Submitted,     {Report, StartDelay}},
        {PreSubmitted,  Submit,       STOP,          DELAYS,          Submitted,     {AtExchange, Report}},
        // A tick's second step: with delays on, a market or limit order left pending (by a change of rate)
        // goes to Submitted and waits its delay; otherwise the step is that of Submit.
        {PendingSubmit, Advance,      MOL,           PARENT | DELAYS, Submitted,     {AtExchange, Report}},
        {PendingSubmit, Advance,      MOL | DELAYS,  PARENT,          Submitted,     {Report, StartDelay}},
        {PendingSubmit, Advance,      STOP,          PARENT,          PreSubmitted,  {Report}},
        // The parent's fill sends a waiting market or limit child to the exchange; a stop child waits for
        // its trigger.
        {Waiting,       ParentFilled, MOL,           DELAYS,          Submitted,     {AtExchange, Report}},
        {Waiting,       ParentFilled, MOL | DELAYS,  0,               Submitted,     {Report, StartDelay}},
        // An order at or on its way to the exchange cancels on a later tick, or after its delay; any other
        // open order at once. A filled or cancelled order stays as it is.
        {Going,         Cancel,       DELAYS,        0,               Cancelling,    {Note, Report, StartDelay}},
        {Going,         Cancel,       0,             DELAYS,          Cancelling,    {Note, Report}},
        {Open,          Cancel,       0,             0,               Cancelled,     {Remove, Report}},
        {Cancelling,    CancelDone,   0,             0,               Cancelled,     {Remove, Report}},
        {Submitted,     DelayExpired, 0,             0,               Submitted,     {AtExchange, MatchQuotes}},
        {Cancelling,    DelayExpired, 0,             0,               Cancelled,     {Remove, Report}},
        // Whatever its status meanwhile (a report may have cancelled or changed it), an order with nothing
        // left to fill is filled.
        {Any,           FilledUp,     0,             0,               Filled,        {}},
    };
    // clang-format on
    return table;
}

} // namespace

std::shared_ptr<const velmora::StateTable> gSimulatorStatusTable() {
    static const std::shared_ptr<const velmora::StateTable> table = [] {
        auto t = velmora::createStateTable();
        for (const Row& r : rows())
            for (int32_t status = OrderStatusCreated; status <= OrderStatusCancelled; ++status)
                if (r.from & (1u << status))
                    t->addStateTableEntry(status, r.stimulus, r.set, r.clear, std::countr_zero(r.next), r.actions);
        t->makeImmutable();
        return std::shared_ptr<const velmora::StateTable>(std::move(t));
    }();
    return table;
}

const SubmitterStatusRules& submitterStatusRules(OrderStatuses status) {
    // clang-format off
    static constexpr SubmitterStatusRules byStatus[] = {
        //  cancelSent  targetCancellable  entryClosed
        {false,       false,             false}, // Created: never placed
        {true,        true,              false}, // Rejected
        {true,        true,              false}, // PendingSubmit
        {true,        true,              false}, // PreSubmitted
        {true,        true,              false}, // Submitted
        {false,       true,              true},  // Filled: a target cancel is let through, with nothing to do
        {false,       false,             true},  // Cancelling
        {false,       false,             true},  // Cancelled
    };
    // clang-format on
    static constexpr SubmitterStatusRules open = {true, true, false};
    const auto index = static_cast<size_t>(status);
    return index < std::size(byStatus) ? byStatus[index] : open;
}

} // namespace korvane
