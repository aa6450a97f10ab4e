/*
 * Holds the life cycle of an order plex as data: for a state, a stimulus and a set of condition
 * bits, a row gives the next state and the actions to carry out. The rows are turned once, on
 * first request, into a state table that is then frozen and handed to each caller as the same
 * shared object. Since the table carries no plex's own state, the current state and conditions
 * have to be kept by whoever uses it. Apart from the table, a process-wide counter gives out plex
 * index numbers. Both may be asked for from several threads at once.
 */
#include "api/orders/OrderPlexStateTable.h"

#include "api/orders/OrderPlexStateTableInternal.h"
#include "platform/Error.h"

#include <atomic>
#include <limits>
#include <vector>

namespace korvane {

namespace {

// Short names so that the table below reads as one table.
constexpr int32_t Created = OrderPlexStateCreated, Submitted = OrderPlexStateSubmitted,
                  Cancelling = OrderPlexStateCancelling, ClosingOut = OrderPlexStateClosingOut,
                  Closed = OrderPlexStateClosed;
// The two cancels part ways only in Submitted: with a position open, Cancel changes nothing (row
// 6), while CancelEvenIfFilled cancels the orders whatever the position (row 8). CloseOut has a
// row in Submitted alone, and Closed has no rows, so it is final.
constexpr int32_t Execute = OrderPlexStimulusExecute, Cancel = OrderPlexStimulusCancel,
                  CancelEvenIfFilled = OrderPlexStimulusCancelEvenIfFilled, CloseOut = OrderPlexStimulusCloseOut,
                  OrdersComplete = OrderPlexStimulusOrdersComplete,
                  EntryCancelled = OrderPlexStimulusEntryOrderCancelled,
                  StopCancelled = OrderPlexStimulusStopOrderCancelled,
                  TargetCancelled = OrderPlexStimulusTargetOrderCancelled, EntryFill = OrderPlexStimulusEntryOrderFill;
// These are combined with |, so each must keep a bit of its own. The plex sets SOC or TOC when
// that order's cancellation is reported, before it applies the matching stimulus; an entry fill
// that arrives later in Cancelling can then tell which orders need resubmitting.
constexpr int32_t CUF = OrderPlexConditionCancelUnlessFilled, SOC = OrderPlexConditionStopOrderCancelled,
                  TOC = OrderPlexConditionTargetOrderCancelled, SOE = OrderPlexConditionStopOrderExists,
                  TOE = OrderPlexConditionTargetOrderExists, OPEN = OrderPlexConditionPositionOpen;
// Complete stands beside CancelOrders only in the Created rows; from Submitted on, it waits for
// OrdersComplete. PlaceCloseout waits in the same way: row 13 first cancels the orders, row 34
// places the close-out once they are complete and a position is still open, and a further
// OrdersComplete with no position closes the plex through row 35.
constexpr int32_t Submit = OrderPlexActionSubmit, CancelOrders = OrderPlexActionCancelOrders,
                  CancelStop = OrderPlexActionCancelStopOrder, CancelTarget = OrderPlexActionCancelTargetOrder,
                  ResubmitStop = OrderPlexActionResubmitStopOrder, ResubmitTarget = OrderPlexActionResubmitTargetOrder,
                  ResubmitBoth = OrderPlexActionResubmitStopAndTargetOrders,
                  PlaceCloseout = OrderPlexActionPlaceCloseoutOrder, Complete = OrderPlexActionComplete;

// A 0 in set or clear asks nothing of the conditions, and a bit named in neither is ignored. Rows
// 21 to 29 stay exclusive only while SOC comes with SOE and TOC with TOE: CUF | SOC without SOE
// would match both row 21 and row 23, whereas CUF | SOE | SOC matches row 23 alone. An empty
// action list still accepts the stimulus, as in row 4, where a fill leaves the plex in Submitted.
struct Row {
    int32_t state;
    int32_t stimulus;
    int32_t set;   // conditions that must all be set
    int32_t clear; // conditions that must all be clear
    int32_t next;
    std::vector<int32_t> actions;
};

// The rows in the order they are added; with the condition words a plex can reach, at most one matches.
const std::vector<Row>& rows() {
    // clang-format off
    static const std::vector<Row> table = {
        //  state       stimulus            set                 clear       next        actions
        {Created,    Cancel,             0,                  0,          Closed,     {CancelOrders, Complete}},   // 1
        {Created,    CancelEvenIfFilled, 0,                  0,          Closed,     {CancelOrders, Complete}},   // 2
        {Created,    Execute,            0,                  0,          Submitted,  {Submit}},                   // 3
        {Submitted,  EntryFill,          0,                  0,          Submitted,  {}},                         // 4
        {Submitted,  OrdersComplete,     0,                  0,          Closed,     {Complete}},                 // 5
        {Submitted,  Cancel,             OPEN,               0,          Submitted,  {}},                         // 6
        {Submitted,  Cancel,             0,                  OPEN,       Cancelling, {CancelOrders}},             // 7
        {Submitted,  CancelEvenIfFilled, 0,                  0,          Cancelling, {CancelOrders}},             // 8
        {Submitted,  EntryCancelled,     0,                  OPEN,       Cancelling, {CancelStop, CancelTarget}}, // 9
        {Submitted,  EntryCancelled,     OPEN,               0,          ClosingOut, {CancelStop, CancelTarget}}, // 10
        {Submitted,  StopCancelled,      0,                  0,          ClosingOut, {CancelOrders}},             // 11
        {Submitted,  TargetCancelled,    0,                  0,          ClosingOut, {CancelOrders}},             // 12
        {Submitted,  CloseOut,           0,                  0,          ClosingOut, {CancelOrders}},             // 13
        {Cancelling, Cancel,             0,                  0,          Cancelling, {}},                         // 14
        {Cancelling, CancelEvenIfFilled, 0,                  0,          Cancelling, {}},                         // 15
        {Cancelling, OrdersComplete,     0,                  0,          Closed,     {Complete}},                 // 16
        {Cancelling, EntryCancelled,     0,                  0,          Cancelling, {}},                         // 17
        {Cancelling, StopCancelled,      0,                  0,          Cancelling, {}},                         // 18
        {Cancelling, TargetCancelled,    0,                  0,          Cancelling, {}},                         // 19
        {Cancelling, EntryFill,          0,                  CUF,        Cancelling, {CancelOrders}},             // 20
        {Cancelling, EntryFill,          CUF,                SOE | TOE,  Submitted,  {}},                         // 21
        {Cancelling, EntryFill,          CUF | SOE,          SOC | TOE,  Submitted,  {}},                         // 22
        {Cancelling, EntryFill,          CUF | SOC,          TOE,        Submitted,  {ResubmitStop}},             // 23
        {Cancelling, EntryFill,          CUF | TOE,          TOC | SOE,  Submitted,  {}},                         // 24
        {Cancelling, EntryFill,          CUF | SOE | TOE,    SOC | TOC,  Submitted,  {}},                         // 25
        {Cancelling, EntryFill,          CUF | SOC | TOE,    TOC,        Submitted,  {ResubmitStop}},             // 26
        {Cancelling, EntryFill,          CUF | TOC,          SOE,        Submitted,  {ResubmitTarget}},           // 27
        {Cancelling, EntryFill,          CUF | TOC | SOE,    SOC,        Submitted,  {ResubmitTarget}},           // 28
        {Cancelling, EntryFill,          CUF | SOC | TOC,    0,          Submitted,  {ResubmitBoth}},             // 29
        {ClosingOut, EntryCancelled,     0,                  0,          ClosingOut, {}},                         // 30
        {ClosingOut, EntryFill,          0,                  0,          ClosingOut, {}},                         // 31
        {ClosingOut, StopCancelled,      0,                  0,          ClosingOut, {}},                         // 32
        {ClosingOut, TargetCancelled,    0,                  0,          ClosingOut, {}},                         // 33
        {ClosingOut, OrdersComplete,     OPEN,               0,          ClosingOut, {PlaceCloseout}},            // 34
        {ClosingOut, OrdersComplete,     0,                  OPEN,       Closed,     {Complete}},                 // 35
    };
    // clang-format on
    return table;
}

// The next index to give out, not the last one given. It lives in memory only, so numbering starts
// again at 0 with each run of the process.
std::atomic<int32_t> nextPlexIndex{0};

} // namespace

// Every call returns the same table, so a change to a row affects all plexes that use it.
std::shared_ptr<const velmora::StateTable> gOrderPlexStateTable() {
    // The language runs this initializer once, and threads that arrive meanwhile wait for it. If
    // building throws, nothing is kept and the next call tries again.
    static const std::shared_ptr<const velmora::StateTable> table = [] {
        auto t = velmora::createStateTable();
        for (const Row& r : rows())
            t->addStateTableEntry(r.state, r.stimulus, r.set, r.clear, r.next, r.actions);
        // Freezing has to follow the last row added and come before the pointer leaves the lambda,
        // so that no caller ever sees a table still being filled.
        t->makeImmutable();
        return std::shared_ptr<const velmora::StateTable>(std::move(t));
    }();
    return table;
}

// Returns the counter's value from before the increment: 0 on the first call, 1 on the second. No
// two calls get the same number, even from different threads.
int32_t gNextOrderPlexIndex() {
    int32_t current = nextPlexIndex.load();
    do {
        // Tested on every pass, because a failed exchange reloads current with another thread's
        // value. It also keeps current + 1 from overflowing. The highest index given out is
        // therefore 2147483646; after that the counter stays put and each further call raises
        // Overflow.
        if (current == std::numeric_limits<int32_t>::max())
            platform::raiseRuntimeError(platform::vberr::Overflow, "Korvane25.GOrderPlex::gNextOrderPlexIndex");
    } while (!nextPlexIndex.compare_exchange_weak(current, current + 1));
    return current;
}

} // namespace korvane
