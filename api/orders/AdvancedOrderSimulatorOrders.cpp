// The simulated exchange: placing orders, their submission step and cancelling them.
#include "api/orders/AdvancedOrderSimulator.h"

#include "api/contracts/Contract.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/orders/AdvancedOrderSimulatorInternal.h"
#include "api/orders/Order.h"
#include "api/orders/SimulatorOrder.h"
#include "api/orders/SimulatorStatusTable.h"
#include "platform/Check.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "runtime/TimerList.h"
#include "spinterfaces/IOrderSubmissionSrvcConsumer.h"
#include "velmora/NumberText.h"

#include <algorithm>
#include <bit>

namespace korvane {

using detail::simulator::isStopKind;
using detail::simulator::source;

namespace {

bool isMarketOrLimit(OrderTypes type) {
    return type == OrderTypeMarket || type == OrderTypeLimit;
}

// placeOrder takes only these four order types. It reports any other to the consumer as rejected,
// before the order gets a broker id or an entry.
bool isTaken(OrderTypes type) {
    return isMarketOrLimit(type) || isStopKind(type);
}

} // namespace

// --- reporting and the submission step ----------------------------------------------------------------

void AdvancedOrderSimulator::report(SimulatedMarket& m, SimulatorOrder& o) {
    // Code run by the consumer may call back into the exchange and even close the market, which is
    // why the loops over a market's orders test m.inUse again at each step.
    if (auto consumer = m.serviceConsumer) consumer->orderStatus(o.order_->id(), o.status_);
}

// The bits that, with the status and the stimulus, pick a row of the status table. They are read
// afresh on each call: fillConsequences clears parentId_ before it sends ParentFilled, so that
// lookup already sees an order without a parent.
int32_t AdvancedOrderSimulator::conditions(const SimulatedMarket& m, const SimulatorOrder& o) {
    int32_t c = 0;
    if (isMarketOrLimit(o.type_))
        c |= SimulatorConditionMarketOrLimit;
    else if (isStopKind(o.type_))
        c |= SimulatorConditionStopKind;
    if (!o.parentId_.empty()) c |= SimulatorConditionHasParent;
    if (m.useDelays) c |= SimulatorConditionUseDelays;
    return c;
}

// Moves the order one step through the status table. With no row for the present status, stimulus
// and conditions, it changes nothing and returns false; setSubmitOrder turns that into an error,
// while the other callers let it pass.
bool AdvancedOrderSimulator::walkStatus(SimulatedMarket& m, SimulatorOrder& o, SimulatorStimuli stimulus) {
    static const velmora::StateTable& table = *gSimulatorStatusTable();
    const velmora::StateTable::Entry* row = table.find(o.status_, stimulus, conditions(m, o));
    if (!row) return false;
    // The order is held for the actions: a report may let everything else of it go.
    auto held = o.shared_from_this();
    // The new status is set before the actions run, so that a report carries it and a nested walk,
    // such as a fill started by matchQuotes, begins from it.
    o.setStatus(static_cast<OrderStatuses>(row->nextState));
    // Actions run in the order the row lists them. One of them may fill the order, which comes
    // back into walkStatus before the rest of this row is done.
    for (int32_t action : row->actions) {
        switch (action) {
        case SimulatorActionAtExchange:
            o.atExchange_ = true;
            break;
        case SimulatorActionReport:
            report(m, o);
            break;
        case SimulatorActionStartDelay:
            startDelay(o);
            break;
        case SimulatorActionNoteCancelling:
            o.cancellingSince_ = m.tickNumber;
            break;
        case SimulatorActionRemove:
            // This may take the order out of its list and out of both maps; from then on the
            // pointer held above may be the last one to it.
            removeFinished(m, o);
            break;
        case SimulatorActionMatchQuotes:
            matchQuotes(m, held);
            break;
        default:
            break;
        }
    }
    return true;
}

// For an order that has just become Working. A status without a row for Submit throws instead of
// leaving the order silently unsubmitted.
void AdvancedOrderSimulator::setSubmitOrder(SimulatedMarket& m, SimulatorOrder& o) {
    if (!walkStatus(m, o, SimulatorStimulusSubmit))
        throw platform::Error(platform::errors::InvalidArgument, source("setSubmitOrder"),
                              "Order type " + std::to_string(static_cast<int32_t>(o.type_)) +
                                  " invalid for submission");
}

// The timer item carries the order itself, so the order outlives its market entry until the delay
// ends. Nothing here withdraws the timer when the order leaves the market; delayExpired tests the
// order's place instead.
void AdvancedOrderSimulator::startDelay(SimulatorOrder& o) {
    mTimerList->Add(platform::Variant(o.shared_from_this()), platform::Variant(drawDelay()),
                    chronel::ExpiryTimeUnitMilliseconds);
}

void AdvancedOrderSimulator::delayExpired(const std::shared_ptr<chronel::TimerListItem>& item) {
    auto o = std::dynamic_pointer_cast<SimulatorOrder>(item->data().objectValue());
    // An order that has left its market meanwhile (filled, cancelled, superseded, market closed) is done.
    if (!o || o->place_ != SimulatorOrder::Place::Working) return;
    // The walk makes removals leave holes and keeps the market alive while the consumer is called.
    Walk walk(markets_[static_cast<size_t>(o->marketIndex_)]);
    SimulatedMarket& m = walk.market();
    walkStatus(m, *o, SimulatorStimulusDelayExpired);
}

// --- cancelling ---------------------------------------------------------------------------------------

void AdvancedOrderSimulator::cancelOne(SimulatedMarket& m, const std::shared_ptr<SimulatorOrder>& o) {
    // The result is ignored on purpose: an order whose status has no row for Cancel stays as it
    // is.
    walkStatus(m, *o, SimulatorStimulusCancel);
}

// Cancels an order with its family. A live number is acted on, a finished one is ignored, and a
// number never given out, or superseded by a new placing, throws.
void AdvancedOrderSimulator::cancelOrder(int32_t brokerId) {
    const auto found = byBrokerId_.find(brokerId);
    if (found == byBrokerId_.end()) {
        if (isFinished(brokerId)) return; // filled or cancelled already
        throw platform::Error(platform::errors::InvalidArgument, source("cancelOrder"),
                              "Unknown order id " + std::to_string(brokerId));
    }
    // A copy of the pointer, not a reference into the map: retire erases the map's entry while the
    // cancellation is still under way.
    const auto o = found->second;
    if (o->place_ == SimulatorOrder::Place::None) return; // filled or cancelled already
    // Keeps the exchange alive to the end of the call, should the consumer drop its last reference
    // to it during a report.
    auto self = shared_from_this();
    Walk walk(markets_[static_cast<size_t>(o->marketIndex_)]);
    SimulatedMarket& m = walk.market();
    // The family goes with the order, from the list the order is in: a held order takes its held family.
    OrderList& list = o->place_ == SimulatorOrder::Place::Working ? m.workingOrders : m.heldOrders;
    // Copied before anything is cancelled, because the reports run outside code: a fill of the
    // parent meanwhile, for one, clears parentId_ in its children.
    const std::string id = o->order_->id();
    const std::string parentId = o->parentId_;
    const std::string group = o->ocaGroup_;
    // Goes by position and reads the size anew each time, as the list may grow during a report.
    // The order itself is passed over, since it is cancelled last, and y is copied because
    // cancelling may turn its place in the list into a hole.
    auto cancelWhere = [&](auto&& belongs) {
        for (size_t i = 0; i < list.items.size() && m.inUse; ++i) {
            if (!list.items[i] || list.items[i] == o || !belongs(*list.items[i])) continue;
            auto y = list.items[i];
            cancelOne(m, y);
        }
    };
    // A child takes its parent and siblings with it, and its own group is not looked at. With
    // parent P and children A and B, cancelling A cancels P, then B, then A; cancelling P cancels
    // A, then B, then P. An order without a parent also takes its group partners.
    if (!parentId.empty()) {
        if (auto parent = list.find(parentId)) cancelOne(m, parent);
        cancelWhere([&](const SimulatorOrder& y) { return y.parentId_ == parentId; });
    } else {
        cancelWhere([&](const SimulatorOrder& y) { return y.parentId_ == id; });
        if (!group.empty()) cancelWhere([&](const SimulatorOrder& y) { return y.ocaGroup_ == group; });
    }
    // One of the cancellations above may already have led to this order leaving the market.
    if (m.inUse && o->place_ != SimulatorOrder::Place::None) cancelOne(m, o);
}

// --- placing ------------------------------------------------------------------------------------------

std::shared_ptr<SimulatorOrder> AdvancedOrderSimulator::findOrder(const std::string& orderId) const {
    // A live entry comes back as it is, shared with the exchange. For a finished order a new entry
    // is built from its record on each call, so changing that one does not change the record.
    const auto found = allOrders_.find(orderId);
    if (found != allOrders_.end()) return found->second;
    const std::optional<FinishedOrder> done = findFinished(orderId);
    if (!done) return nullptr;
    const FinishedOrder& f = *done;
    // Only what FinishedOrder keeps can be restored. The total quantity and the parent's id are
    // not part of it and are not set here.
    auto copy = createOrder();
    copy->id(platform::libraryKey, orderId);
    copy->brokerId(platform::libraryKey, std::to_string(f.brokerNumber));
    copy->action(platform::libraryKey, f.action);
    copy->limitPrice(platform::libraryKey, f.limitPrice);
    copy->triggerPrice(platform::libraryKey, f.triggerPrice);
    copy->quantityRemaining(platform::libraryKey, f.quantityRemaining);
    copy->status(platform::libraryKey, f.status);
    auto entry = std::make_shared<SimulatorOrder>();
    entry->order_ = std::move(copy);
    entry->sync();
    entry->marketIndex_ = f.marketIndex;
    entry->ocaGroup_ = f.group;
    entry->atExchange_ = f.atExchange;
    entry->brokerNumber_ = f.brokerNumber;
    return entry;
}

// Works by elimination: a number that was given out, is not live and was not superseded must be
// finished. With nextBrokerId_ at 8, orders 3 and 5 live and 4 superseded, 2 is finished, while 4
// and 8 are not. The binary search needs supersededBrokerIds_ sorted, which each insertion keeps
// up.
bool AdvancedOrderSimulator::isFinished(int32_t brokerId) const {
    return brokerId >= 1 && brokerId < nextBrokerId_ && !byBrokerId_.contains(brokerId) &&
           !std::binary_search(supersededBrokerIds_.begin(), supersededBrokerIds_.end(), brokerId);
}

// The caller must hold its own pointer to the order, as the list and both maps may let go of it
// here. An order removed in any other status gets no finished record.
void AdvancedOrderSimulator::removeFinished(SimulatedMarket& m, SimulatorOrder& o) {
    m.removeOrder(o);
    if (o.status_ == OrderStatusFilled || o.status_ == OrderStatusCancelled) retire(o);
}

// Replaces a live entry by its compact record. Once the number is gone from byBrokerId_,
// isFinished answers true for it, so a late cancelOrder is ignored rather than refused.
void AdvancedOrderSimulator::retire(SimulatorOrder& o) {
    const std::string& id = o.order_->id();
    const auto live = allOrders_.find(id);
    // An entry already superseded by a new placing of its order is forgotten already.
    if (live == allOrders_.end() || live->second.get() != &o) return;
    const Order& copy = *o.order_;
    FinishedOrder f;
    f.limitPrice = copy.limitPrice();
    f.triggerPrice = copy.triggerPrice();
    f.brokerNumber = o.brokerNumber_;
    f.quantityRemaining = copy.quantityRemaining();
    f.marketIndex = o.marketIndex_;
    f.status = o.status_;
    f.action = copy.action();
    f.atExchange = o.atExchange_;
    f.group = o.ocaGroup_;
    addFinished(id, f);
    byBrokerId_.erase(o.brokerNumber_);
    allOrders_.erase(live); // last: it may hold the id read above
}

namespace {

// The groups the submitter makes: a counter written in upper-case hex digits, one to eight of them, with
// no leading zero. Such a text comes back exactly from its number; any other does not fit.
bool groupNumber(const std::string& group, uint32_t& out) {
    // "1F" gives 31 and "0" gives 0. "01F" is refused because groupText would write 31 back as
    // "1F", and nine digits would not fit 32 bits.
    if (group.empty() || group.size() > 8 || (group[0] == '0' && group.size() > 1)) return false;
    uint64_t value = 0;
    if (!velmora::readHex(group, value)) return false;
    out = static_cast<uint32_t>(value);
    return true;
}

std::string groupText(uint32_t value) {
    int digits = 1;
    // For 31, a shift by 4 leaves 1 and a shift by 8 leaves 0, so two digits are written; 0 still
    // gets one. The digit count is tested first because shifting a 32-bit value by 32 is
    // undefined.
    while (digits < 8 && (value >> (4 * digits)) != 0)
        ++digits;
    char text[8];
    velmora::writeHex(text, value, digits);
    return std::string(text, static_cast<size_t>(digits));
}

// Where a record keeps its small numbers. A packed id's version digit is always 4 and its variant bits
// always 2, so those six bits of the id hold the status, whether at the exchange and the action: every
// status and action the library names fits (checked when compiled), so that only a caller's own value
// makes an order be kept whole.
using VersionBits = platform::BitField<uint64_t, 12, 4>;
using VariantBits = platform::BitField<uint64_t, 62, 2>;
constexpr uint64_t Version = 0x4, Variant = 0x2;
using StatusBits = platform::EnumField<uint64_t, 12, 3, OrderStatusBounds>;
using AtExchangeBit = platform::BitField<uint64_t, 15, 1>;
using ActionBits = platform::EnumField<uint64_t, 62, 2, OrderActionBounds>;
// Bits 12 to 14 and bit 15 of the high half are the version digit; bits 62 and 63 of the low half
// are the variant. A wider field would overwrite bits that tell one id from another.
static_assert((StatusBits::Mask | AtExchangeBit::Mask) == VersionBits::Mask && ActionBits::Mask == VariantBits::Mask,
              "the small numbers sit in the bits every packed id has fixed");
// The record's word: the remaining quantity in its low 20 bits, then the market in 8, which price the
// record holds in 2, whether it has a group and whether the order is kept apart in one each.
enum PriceKind : uint32_t { NoPrice, LimitPrice, TriggerPrice };
using QuantityBits = platform::BitField<uint32_t, 0, 20>;
using MarketBits = platform::BitField<uint32_t, 20, 8>;
using PriceBits = platform::EnumField<uint32_t, 28, 2, platform::EnumBounds<PriceKind>{NoPrice, TriggerPrice}>;
using GroupedBit = platform::BitField<uint32_t, 30, 1>;
using ApartBit = platform::BitField<uint32_t, 31, 1>;

uint64_t bitsOf(double value) {
    return std::bit_cast<uint64_t>(value);
}

} // namespace

// Puts the fixed version and variant back over the status, exchange and action bits, which gives
// the id as it was packed. Every comparison and hash of a stored id must go through here, not
// through high and low.
AdvancedOrderSimulator::PackedId AdvancedOrderSimulator::FinishedRecords::Record::id() const {
    return PackedId{VersionBits::put(high, Version), VariantBits::put(low, Variant)};
}

// Expects r to hold just the packed id. On false, r may already have a price or a group written
// into it, so the caller has to set it up again before using it.
bool AdvancedOrderSimulator::FinishedRecords::compact(const FinishedOrder& f, Record& r) {
    // Prices are compared by their bits, so that a negative zero comes back as it went.
    const uint64_t limit = bitsOf(f.limitPrice), trigger = bitsOf(f.triggerPrice);
    PriceKind kind = NoPrice;
    // There is room for one price only, so an order with both a limit and a trigger price is kept
    // whole.
    if (limit != 0 && trigger != 0) return false;
    if (limit != 0) {
        kind = LimitPrice;
        r.price = limit;
    } else if (trigger != 0) {
        kind = TriggerPrice;
        r.price = trigger;
    }
    const bool grouped = !f.group.empty();
    if (grouped && !groupNumber(f.group, r.group)) return false;
    // Twenty bits hold a remaining quantity up to 1048575 and eight bits a market index up to 255;
    // anything beyond makes the order be kept whole.
    if (!QuantityBits::fits(f.quantityRemaining) || !MarketBits::fits(f.marketIndex)) return false;
    if (!StatusBits::fits(f.status) || !ActionBits::fits(f.action)) return false;
    const PackedId id = r.id();
    r.high = AtExchangeBit::put(StatusBits::put(r.high, f.status), f.atExchange);
    r.low = ActionBits::put(r.low, f.action);
    TK_CHECK(r.id() == id); // only the bits every packed id has fixed were used
    r.word = QuantityBits::of(f.quantityRemaining) | MarketBits::of(f.marketIndex) | PriceBits::of(kind) |
             GroupedBit::of(grouped);
    return true;
}

// The reverse of compact. The broker number is not stored in the record, since it is the record's
// position.
AdvancedOrderSimulator::FinishedOrder AdvancedOrderSimulator::FinishedRecords::expand(const Record& r,
                                                                                      int32_t brokerNumber) {
    FinishedOrder f;
    const PriceKind kind = PriceBits::get(r.word);
    if (kind == LimitPrice) f.limitPrice = std::bit_cast<double>(r.price);
    if (kind == TriggerPrice) f.triggerPrice = std::bit_cast<double>(r.price);
    f.brokerNumber = brokerNumber;
    f.quantityRemaining = QuantityBits::get<int32_t>(r.word);
    f.marketIndex = MarketBits::get<int32_t>(r.word);
    f.status = StatusBits::get(r.high);
    f.atExchange = AtExchangeBit::get(r.high) != 0;
    f.action = ActionBits::get(r.low);
    if (GroupedBit::get(r.word) != 0) f.group = groupText(r.group);
    return f;
}

// Growing blocks_ moves only the pointers to the blocks, never the records, so a pointer from here
// stays good while records are added.
const AdvancedOrderSimulator::FinishedRecords::Record*
AdvancedOrderSimulator::FinishedRecords::at(uint32_t position) const {
    return &blocks_[position / Block][position % Block];
}

// The index holds bare positions, so a hash match is confirmed by reading the id out of the record
// at that position. None means the id is not there.
size_t AdvancedOrderSimulator::FinishedRecords::bucketOf(const PackedId& id) const {
    return index_.find(PackedIdHash{}(id), [&](uint32_t position) { return at(position)->id() == id; });
}

size_t AdvancedOrderSimulator::FinishedRecords::hashAt(uint32_t position) const {
    return PackedIdHash{}(at(position)->id());
}

std::optional<AdvancedOrderSimulator::FinishedOrder>
AdvancedOrderSimulator::FinishedRecords::find(const PackedId& id) const {
    const size_t bucket = bucketOf(id);
    if (bucket == None) return std::nullopt;
    const uint32_t position = index_.at(bucket);
    const Record& r = *at(position);
    const auto brokerNumber = static_cast<int32_t>(position);
    // The record's flag and the entry in apart_ are set together in add and cleared together in
    // erase, so the lookup finds its entry.
    if (ApartBit::get(r.word) != 0) return apart_.at(brokerNumber);
    return expand(r, brokerNumber);
}

void AdvancedOrderSimulator::FinishedRecords::add(const PackedId& id, const FinishedOrder& f) {
    // An id has at most one record, so an earlier one under the same id goes first.
    erase(id);
    // Broker numbers start at 1 and only grow; the place is the number itself, whose record is blank.
    const auto position = static_cast<uint32_t>(f.brokerNumber);
    // Adds blocks until the position exists: with one block, position Block gives 1, which is not
    // below the size of 1, so a second block is made. Numbers that finish out of order leave blank
    // records between them.
    while (blocks_.size() <= position / Block)
        blocks_.push_back(std::make_unique<Record[]>(Block));
    Record& r = blocks_[position / Block][position % Block];
    TK_CHECK(position >= 1 && r.high == 0 && r.low == 0 && r.word == 0);
    r = Record{id.high, id.low};
    if (!compact(f, r)) {
        // Starts again from the bare id, as compact may have stopped halfway. The record then
        // serves only the index, and the order's values are read from apart_.
        r = Record{id.high, id.low};
        r.word = ApartBit::of(1);
        apart_[f.brokerNumber] = f;
    }
    // Room is made before the position is placed, because growing the index hashes the positions
    // already in it through their records.
    index_.reserveOne(16, [this](uint32_t p) { return hashAt(p); });
    index_.place(position, PackedIdHash{}(id));
}

// Does nothing for an unknown id. The index lets the position go before the record is blanked,
// since both the search and the removal read ids from the records.
void AdvancedOrderSimulator::FinishedRecords::erase(const PackedId& id) {
    const size_t bucket = bucketOf(id);
    if (bucket == None) return;
    const uint32_t position = index_.at(bucket);
    index_.remove(bucket, [this](uint32_t p) { return hashAt(p); });
    blocks_[position / Block][position % Block] = Record{};
    apart_.erase(static_cast<int32_t>(position));
}

// Returns false for an id that cannot be rebuilt exactly from its bits; such an order goes to
// finishedByText_. out may be written even then, so it counts only on true.
bool AdvancedOrderSimulator::pack(const std::string& orderId, PackedId& out) {
    // 8-4-4-4-12 upper-case hex digits (lower case too would not come back exactly as it was).
    const std::string_view text = orderId;
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return false;
    uint64_t a = 0, b = 0, c = 0, d = 0, e = 0;
    if (!velmora::readHex(text.substr(0, 8), a) || !velmora::readHex(text.substr(9, 4), b) ||
        !velmora::readHex(text.substr(14, 4), c) || !velmora::readHex(text.substr(19, 4), d) ||
        !velmora::readHex(text.substr(24, 12), e))
        return false;
    // "0000000A-000B-4001-8002-000000000003" gives high 0x0000000A000B4001 and low
    // 0x8002000000000003. Bits 12 to 15 of high are 4 and the top two bits of low are binary 10,
    // so this id is accepted.
    out = PackedId{a << 32 | b << 16 | c, d << 48 | e};
    // Only an id of the library's own form: a record uses the bits that form fixes.
    return VersionBits::get(out.high) == Version && VariantBits::get(out.low) == Variant;
}

std::optional<AdvancedOrderSimulator::FinishedOrder>
AdvancedOrderSimulator::findFinished(const std::string& orderId) const {
    // findFinished, addFinished and supersedeFinished all choose the store by the same pack test,
    // so an id is looked for where it was put.
    if (PackedId key; pack(orderId, key)) return finished_.find(key);
    const auto found = finishedByText_.find(orderId);
    if (found == finishedByText_.end()) return std::nullopt;
    return found->second;
}

void AdvancedOrderSimulator::addFinished(const std::string& orderId, const FinishedOrder& f) {
    if (PackedId key; pack(orderId, key))
        finished_.add(key, f);
    else
        finishedByText_[orderId] = f;
}

// Drops the record of a finished order that is being placed anew. Its old number joins the
// superseded ones, so that cancelOrder refuses it instead of taking it for finished.
void AdvancedOrderSimulator::supersedeFinished(const std::string& orderId, int32_t brokerNumber) {
    supersededBrokerIds_.insert(
        std::lower_bound(supersededBrokerIds_.begin(), supersededBrokerIds_.end(), brokerNumber), brokerNumber);
    if (PackedId key; pack(orderId, key))
        finished_.erase(key);
    else
        finishedByText_.erase(orderId);
}

// For callers that need an order to exist: where findOrder returns null, this raises an error.
std::shared_ptr<SimulatorOrder> AdvancedOrderSimulator::getOrder(const std::string& orderId) const {
    auto o = findOrder(orderId);
    if (!o) platform::raiseRuntimeError(platform::vberr::InvalidProcedureCall, source("getOrder"));
    return o;
}

// Removes a live entry from both maps without making a finished record, and marks its number
// superseded. The list the order may be in is left to the caller.
void AdvancedOrderSimulator::forget(const std::shared_ptr<SimulatorOrder>& o) {
    allOrders_.erase(o->order_->id());
    const auto byId = byBrokerId_.find(o->brokerNumber_);
    if (byId != byBrokerId_.end() && byId->second == o) {
        byBrokerId_.erase(byId);
        supersededBrokerIds_.insert(
            std::lower_bound(supersededBrokerIds_.begin(), supersededBrokerIds_.end(), o->brokerNumber_),
            o->brokerNumber_);
    }
}

// The caller must hold old through a pointer of its own, since the maps and the market's list all
// let go of it here.
void AdvancedOrderSimulator::supersede(const std::shared_ptr<SimulatorOrder>& old) {
    forget(old);
    // The old entry must not trade or report on: what it would report would reach the new order, which
    // has the same id.
    if (old->place_ != SimulatorOrder::Place::None) markets_[static_cast<size_t>(old->marketIndex_)]->removeOrder(*old);
}

// Moves a held order to the working list and submits it. The pointer passed in must not be the
// list's own element, which the removal resets. The place is set before submitting, because the
// submission may fill the order at once and its removal goes by place_.
void AdvancedOrderSimulator::release(SimulatedMarket& m, const std::shared_ptr<SimulatorOrder>& o) {
    m.heldOrders.remove(o.get(), m.walking());
    o->place_ = SimulatorOrder::Place::Working;
    m.workingOrders.add(o);
    m.stepsDue = true;
    setSubmitOrder(m, *o);
}

// Takes a new order, a change to one, or a new placing under a known id. Without transmit a new
// order is only held; with it, the held family is released first and the order itself submitted
// last.
void AdvancedOrderSimulator::placeOrder(const std::shared_ptr<Order>& order, const std::string& parentId,
                                        const std::string& ocaGroup, int32_t marketIndex, bool transmit) {
    const char* member = "placeOrder";
    if (!order) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, source(member));
    const std::string& id = order->id();
    // Checked before anything is touched, so a bad or closed market leaves both the order and the
    // exchange unchanged.
    if (marketIndex < 0 || marketIndex >= marketCount() || !markets_[static_cast<size_t>(marketIndex)]->inUse)
        throw platform::Error(platform::errors::InvalidArgument, source(member),
                              "Invalid marketIndex " + std::to_string(marketIndex) + " in order " + id);
    auto self = shared_from_this();
    Walk walk(markets_[static_cast<size_t>(marketIndex)]);
    SimulatedMarket& m = walk.market();

    const OrderTypes type = order->orderType();
    if (!isTaken(type)) {
        if (auto consumer = m.serviceConsumer)
            consumer->rejectOrder(id, "Order rejected - reason: Order type " +
                                          std::to_string(static_cast<int32_t>(type)) + " not supported by simulator");
        return;
    }
    const auto& contract = order->Contract();
    const auto& specifier = contract ? contract->specifier() : nullptr;
    if (!specifier || !specifier->Equals(m.contractSpecifier))
        throw platform::Error(platform::errors::InvalidState, source(member),
                              "Incorrect contract in order " + id + ": " + (specifier ? specifier->ToString() : ""));

    if (const std::optional<FinishedOrder> done = findFinished(id)) {
        // A change of an order the exchange has finished with is taken and changes nothing; one whose
        // broker id was cleared is taken anew, as a superseded entry would be.
        if (!order->brokerId().empty()) return;
        supersedeFinished(id, done->brokerNumber);
        order->status(platform::libraryKey, OrderStatusCreated);
    } else if (auto existing = findOrder(id)) {
        // A broker id on the caller's order marks it as a change. parentId, ocaGroup and transmit
        // then have no effect, so a change does not release a held order.
        if (!order->brokerId().empty()) {
            // A change: the exchange's copy takes the caller's attributes, but what the exchange has
            // already filled stays filled.
            Order& copy = *existing->order_;
            // Read before copyTo overwrites the quantities. With 10 ordered and 6 left, 4 are
            // filled: a change to 8 leaves 4, and a change to 3 leaves 0 rather than -1.
            const int32_t filledHere = copy.quantity() - copy.quantityRemaining();
            order->copyTo(platform::libraryKey, copy);
            copy.quantityRemaining(platform::libraryKey, std::max(copy.quantity() - filledHere, 0));
            existing->sync();
            if (existing->place_ == SimulatorOrder::Place::Working)
                markets_[static_cast<size_t>(existing->marketIndex_)]->stepsDue = true;
            return;
        }
        supersede(existing);
        order->status(platform::libraryKey, OrderStatusCreated);
    }

    const int32_t brokerId = nextBrokerId_++;
    // Set before the clone is made, so that the caller's order and the exchange's copy carry the
    // same number.
    order->brokerId(platform::libraryKey, std::to_string(brokerId));
    auto entry = std::make_shared<SimulatorOrder>();
    entry->order_ = order->clone();
    entry->sync();
    entry->marketIndex_ = marketIndex;
    entry->ocaGroup_ = ocaGroup;
    entry->parentId_ = parentId;
    entry->brokerNumber_ = brokerId;
    // Entered in both maps before any submission, as the order may fill during it and retire looks
    // for the entry here.
    allOrders_[id] = entry;
    byBrokerId_[brokerId] = entry;

    if (!transmit) {
        entry->place_ = SimulatorOrder::Place::Held;
        m.heldOrders.add(entry);
        return;
    }
    if (auto stale = m.heldOrders.find(id)) m.removeOrder(*stale);
    auto& held = m.heldOrders.items;
    if (!parentId.empty()) {
        // The parent is released before its other held children. With P and A held and B sent with
        // transmit, the order of submission is P, A, B.
        if (auto parent = m.heldOrders.find(parentId)) {
            release(m, parent);
            if (!m.inUse) return;
        }
        // Each release leaves a hole in the held list, as the walk is still open, so the positions
        // stay valid while the loop goes on.
        for (size_t i = 0; i < held.size() && m.inUse; ++i) {
            if (!held[i] || held[i]->parentId_ != parentId) continue;
            auto y = held[i];
            release(m, y);
        }
    } else {
        for (size_t i = 0; i < held.size() && m.inUse; ++i) {
            if (!held[i]) continue;
            // The group is compared only when it is not empty; otherwise each held order without a
            // group would count as a partner.
            if (held[i]->parentId_ != id && (ocaGroup.empty() || held[i]->ocaGroup_ != ocaGroup)) continue;
            auto y = held[i];
            release(m, y);
        }
    }
    if (!m.inUse) return;
    if (m.workingOrders.find(id)) return; // the entry already working stays
    entry->place_ = SimulatorOrder::Place::Working;
    m.workingOrders.add(entry);
    m.stepsDue = true;
    // Comes last, with place and list already set, because submitting may match the quotes and
    // fill the order straight away.
    setSubmitOrder(m, *entry);
}

} // namespace korvane
