/*
 * Sends the orders of one contract's order plexes to a shared engine and passes what comes back to
 * the consumer. start obtains the engine, listens to its connection events and asks for the
 * contract's details; the consumer hears ready once those details are held, and again when a lost
 * connection returns. Order members run inside guarded, which turns an exception into fail: the
 * error is reported, the engine and consumer are let go and the provider drops the submitter.
 * finish takes the same way out without the report. Consumers can call back into the submitter
 * while being notified, so members are tested again after such calls.
 */
#include "providers/tws/OrderSubmitter.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "providers/tws/EngineRegistry.h"
#include "providers/tws/OrderSubmissionSrvcProvider.h"
#include "providers/tws/TWSAPI.h"
#include "spinterfaces/EventCodes.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IOrder.h"
#include "spinterfaces/IOrderPlex.h"
#include "spinterfaces/IOrderSubmissionSrvcConsumer.h"
#include "spinterfaces/ReportingErrors.h"
#include "spinterfaces/ServiceProviderBase.h"
#include "velmora/UtilityGlobals.h"

#include <exception>

namespace brokerlink {

namespace {

constexpr const char* sourcePrefix = "BrokerlinkSP.OrderSubmitter::";

// Tells whether a cancel makes sense. A created order has not been placed, a filled or cancelled
// one is over, and a cancelling one has been asked already; a status outside these four counts as
// working.
bool working(korvanesp::OrderStatuses status) {
    return status != korvanesp::OrderStatusCreated && status != korvanesp::OrderStatusFilled &&
           status != korvanesp::OrderStatusCancelling && status != korvanesp::OrderStatusCancelled;
}

// Orders keep the broker's number as text, while the engine cancels by integer.
int32_t brokerNumber(const korvanesp::IOrder& order) {
    return FieldCodec::toLong(order.brokerId());
}

} // namespace

OrderSubmitter::OrderSubmitter(platform::Passkey<OrderSubmissionSrvcProvider>,
                               std::shared_ptr<OrderSubmissionSrvcProvider> provider,
                               std::shared_ptr<korvanesp::ICommonServiceConsumer> commonConsumer,
                               std::shared_ptr<korvanesp::IOrderSubmissionSrvcConsumer> serviceConsumer,
                               std::shared_ptr<korvanesp::IContract> contract, const ProviderSettings& settings,
                               int32_t handle)
    : provider_(provider), commonConsumer_(std::move(commonConsumer)), serviceConsumer_(std::move(serviceConsumer)),
      contract_(std::move(contract)), settings_(settings), handle_(handle) {}

OrderSubmitter::~OrderSubmitter() = default;

// Runs body and sends an error to fail under the member's name. self is held because body may
// reach the consumer, whose finish takes the submitter off the provider's list and could drop the
// last reference to it.
template <typename F> void OrderSubmitter::guarded(const char* member, F&& body) {
    auto self = shared_from_this();
    korvanesp::reportingErrors(
        body, [&](int32_t number, const std::string& description) { fail(member, number, description); });
}

// Connects the handlers before looking at the connection state, so that a later change is heard.
// It is not guarded itself: an error here goes up to the provider's CreateOrderSubmitter. A second
// call with the engine still held skips the setup and just asks for the contract again.
void OrderSubmitter::start(platform::LibraryKey) {
    if (!engine_) {
        engine_ = EngineRegistry::instance().obtainEngine(settings_.server, settings_.port, settings_.clientID,
                                                          settings_.providerKey, settings_.connectionRetryIntervalSecs,
                                                          settings_.keepConnection);
        engine_->logLevel(settings_.logLevel);
        engineConnections_.clear();
        engineConnections_.push_back(engine_->Connected.connect([this] {
            guarded("mTWSAPI_Connected", [&] {
                if (!engine_) return;
                notify(korvanesp::OrderSubmissionEventConnected, "Connected to " + engine_->connectionDescription());
                // ready needs the contract's details as well as the connection. On a first
                // connection the record is usually still missing and contractsLoaded makes the
                // call; after a reconnection the record is still held, so it is made here.
                if (contractRecord_ && serviceConsumer_) serviceConsumer_->ready();
            });
        }));
        engineConnections_.push_back(engine_->ConnectFailed.connect([this](const std::string& d, bool retrying) {
            guarded("mTWSAPI_ConnectFailed", [&] {
                notify(retrying ? korvanesp::OrderSubmissionEventRetryingConnection
                                : korvanesp::OrderSubmissionEventCantConnect,
                       d);
                // Tested after notify, because the consumer may have finished the submitter from
                // within that event, which empties serviceConsumer_.
                if (serviceConsumer_) serviceConsumer_->notReady();
            });
        }));
        engineConnections_.push_back(engine_->ConnectionToIBClosed.connect([this] {
            guarded("mTWSAPI_ConnectionToIBClosed", [&] {
                // The workstation is still connected here; it is its own link to the broker's
                // servers that has gone, so orders must wait although the engine's connection
                // stands.
                notify(korvanesp::OrderSubmissionEventReconnecting, "Lost connection from TWS to IB servers");
                if (serviceConsumer_) serviceConsumer_->notReady();
            });
        }));
        engineConnections_.push_back(engine_->ConnectionToIBRecovered.connect([this] {
            guarded("mTWSAPI_ConnectionToIBRecovered", [&] {
                // Undoes the notReady given when the servers were lost, but not before the details
                // have come.
                if (contractRecord_ && serviceConsumer_) serviceConsumer_->ready();
            });
        }));
        engineConnections_.push_back(engine_->ConnectionToTWSClosed.connect([this](bool reconnecting) {
            guarded("mTWSAPI_ConnectionToTWSClosed", [&] {
                if (reconnecting)
                    notify(korvanesp::OrderSubmissionEventReconnecting, "Lost connection to TWS (reconnecting)");
                else
                    notify(korvanesp::OrderSubmissionEventConnectionLost, "Lost connection to TWS");
                if (serviceConsumer_) serviceConsumer_->notReady();
            });
        }));
        engineConnections_.push_back(engine_->Disconnected.connect([this](const std::string& reason) {
            guarded("mTWSAPI_Disconnected", [&] { notify(korvanesp::OrderSubmissionEventDisconnected, reason); });
        }));
        // A shared engine may have been connected long before this submitter came, in which case
        // its Connected event has passed and the consumer is told here instead.
        if (engine_->connectionState() == ConnConnected)
            notify(korvanesp::OrderSubmissionEventConnected, "Connected to " + engine_->connectionDescription());
    }
    // The notice above may have led the consumer to finish, so engine_ is tested again. The answer
    // comes back through contractsLoaded or contractSpecifierInvalid.
    if (engine_) engine_->RequestContract(contract_ ? contract_->Specifier() : nullptr, nullptr, shared_from_this());
}

// Guards the four permitted values. They do not run inside guarded, so this error reaches the
// caller directly and the submitter stays usable; asking again after ready succeeds.
const Contract& OrderSubmitter::requireRecord() const {
    if (!contractRecord_)
        throw platform::Error(platform::errors::InvalidState, std::string(sourcePrefix) + "permittedValues",
                              "Contract details not yet received");
    return *contractRecord_;
}

int32_t OrderSubmitter::permittedOrderAttributes() const {
    return requireRecord().permittedOrderAttributes;
}
int32_t OrderSubmitter::permittedOrderTifs() const {
    return requireRecord().permittedOrderTifs;
}
int32_t OrderSubmitter::permittedOrderTypes() const {
    return requireRecord().permittedOrderTypes;
}
int32_t OrderSubmitter::permittedStopTriggerMethods() const {
    return requireRecord().permittedStopTriggerMethods;
}

// engine_ is empty before start and after finish or a failure. The callers are guarded members, so
// an order given then is reported through fail instead of reaching a null engine.
TWSAPI& OrderSubmitter::requireEngine() const {
    if (!engine_)
        throw platform::Error(platform::vberr::ObjectNotSet, "", "Object variable or With block variable not set");
    return *engine_;
}

// Hands the submitter over with the order so that the engine can relay statuses and executions to
// it. A parentId of "0" means no parent and an empty ocaGroup means no group.
void OrderSubmitter::place(const std::shared_ptr<korvanesp::IOrder>& order, bool transmit, const std::string& parentId,
                           const std::string& ocaGroup) {
    requireEngine().placeOrder(shared_from_this(), order, transmit, parentId, ocaGroup, "");
}

void OrderSubmitter::executeOrderPlex(const std::shared_ptr<korvanesp::IOrderPlex>& plex) {
    guarded("IOrderSubmitter_executeOrderPlex", [&] {
        const auto entry = plex->entryOrder();
        if (!entry) return;
        auto stop = plex->stoporder();
        auto target = plex->targetOrder();
        // Automatic stops and targets are not sent to the workstation. Only the local pointers are
        // cleared; the plex keeps its orders.
        if (stop && stop->orderType() == korvanesp::OrderTypeAutoStop) stop.reset();
        if (target && target->orderType() == korvanesp::OrderTypeAutoLimit) target.reset();
        // The workstation holds an order sent with transmit off until a child of the same parent
        // arrives with it on, so the entry cannot fill before its protection is there. With stop
        // and target the flags run false, false, true; with a stop alone, false, true; with
        // neither, the entry goes at once. The entry must be placed first because the children
        // name its broker id as their parent.
        place(entry, !stop && !target, "0", "");
        if (stop) place(stop, !target, entry->brokerId(), "");
        if (target) place(target, true, entry->brokerId(), "");
    });
}

void OrderSubmitter::modifyOrderPlex(const std::shared_ptr<korvanesp::IOrderPlex>& plex, bool entryOrderChanged,
                                     bool stopOrderChanged, bool targetOrderChanged, bool closeoutOrderChanged) {
    guarded("IOrderSubmitter_modifyOrderPlex", [&] {
        const auto entry = plex->entryOrder();
        // The orders are already at the workstation, so the changed ones are sent with transmit on
        // and do not wait for one another. The stop and target name the entry as parent again; the
        // closeout order stands alone.
        if (entryOrderChanged) place(entry, true, "0", "");
        if (stopOrderChanged) place(plex->stoporder(), true, entry->brokerId(), "");
        if (targetOrderChanged) place(plex->targetOrder(), true, entry->brokerId(), "");
        if (closeoutOrderChanged) place(plex->closeoutOrder(), true, "0", "");
    });
}

// Returns true when at least one cancel was sent. An entry that was merely created leads to no
// cancel at all, for itself or its children.
bool OrderSubmitter::cancelOrderPlex(const std::shared_ptr<korvanesp::IOrderPlex>& plex) {
    bool sent = false;
    guarded("IOrderSubmitter_cancelOrderPlex", [&] {
        const auto entry = plex->entryOrder();
        if (working(entry->status())) {
            requireEngine().cancelOrder(brokerNumber(*entry));
            sent = true;
        }
        // Children are cancelled by themselves once the entry is over; while it works, cancelling
        // the parent takes its attached children along at the workstation. For example, with a
        // filled entry, a working stop and a filled target, one cancel goes out, for the stop.
        const bool entryDone = !working(entry->status()) && entry->status() != korvanesp::OrderStatusCreated;
        for (const auto& child : {plex->stoporder(), plex->targetOrder()}) {
            if (child && working(child->status()) && entryDone) {
                requireEngine().cancelOrder(brokerNumber(*child));
                sent = true;
            }
        }
    });
    return sent;
}

void OrderSubmitter::cancelStopOrder(const std::shared_ptr<korvanesp::IOrderPlex>& plex) {
    guarded("IOrderSubmitter_cancelStopOrder", [&] {
        const auto stop = plex->stoporder();
        // This throw and the next pass through guarded to fail, so asking to cancel a stop that is
        // absent or no longer working ends the submitter. Callers must check first.
        if (!stop)
            throw platform::Error(platform::errors::InvalidState, std::string(sourcePrefix) + "cancelStopOrder",
                                  "Order plex " + plex->Key() + " has no stop order");
        if (!working(stop->status()))
            throw platform::Error(platform::errors::InvalidState, std::string(sourcePrefix) + "cancelStopOrder",
                                  "Stop order state invalid for cancellation");
        requireEngine().cancelOrder(brokerNumber(*stop));
    });
}

void OrderSubmitter::cancelTargetOrder(const std::shared_ptr<korvanesp::IOrderPlex>& plex) {
    guarded("IOrderSubmitter_cancelTargetOrder", [&] {
        const auto target = plex->targetOrder();
        // As with the stop, a missing or finished target is a fatal error here and not a request
        // that is ignored.
        if (!target)
            throw platform::Error(platform::errors::InvalidState, std::string(sourcePrefix) + "cancelTargetOrder",
                                  "Order plex " + plex->Key() + " has no target order");
        if (!working(target->status()))
            throw platform::Error(platform::errors::InvalidState, std::string(sourcePrefix) + "cancelTargetOrder",
                                  "Target order state invalid for cancellation");
        requireEngine().cancelOrder(brokerNumber(*target));
    });
}

void OrderSubmitter::resubmitStopAndTargetOrders(const std::shared_ptr<korvanesp::IOrderPlex>& plex) {
    guarded("IOrderSubmitter_resubmitStopAndTargetOrders", [&] {
        // A new one-cancels-all group ties the pair together, since they no longer have a parent
        // to do so: when one fills, the other is cancelled. Both orders must exist.
        const std::string group = velmora::generateGUIDString();
        const auto stop = plex->stoporder();
        const auto target = plex->targetOrder();
        stop->brokerId("");
        place(stop, false, "0", group);
        target->brokerId("");
        place(target, true, "0", group);
    });
}

void OrderSubmitter::resubmitStopOrder(const std::shared_ptr<korvanesp::IOrderPlex>& plex) {
    guarded("IOrderSubmitter_resubmitStopOrder", [&] {
        const auto stop = plex->stoporder();
        const auto target = plex->targetOrder();
        // The old broker number is cleared so that the stop does not go out under it. The target
        // keeps its number and is sent again below so that it joins the new group.
        stop->brokerId("");
        if (!target) {
            place(stop, true, "0", "");
            return;
        }
        const std::string group = velmora::generateGUIDString();
        place(stop, false, "0", group);
        place(target, true, "0", group);
    });
}

void OrderSubmitter::resubmitTargetOrder(const std::shared_ptr<korvanesp::IOrderPlex>& plex) {
    guarded("IOrderSubmitter_resubmitTargetOrder", [&] {
        const auto stop = plex->stoporder();
        const auto target = plex->targetOrder();
        // The mirror of resubmitStopOrder: the target loses its old number, while an existing stop
        // keeps its own and is placed again to join the group.
        target->brokerId("");
        if (!stop) {
            place(target, true, "0", "");
            return;
        }
        const std::string group = velmora::generateGUIDString();
        place(stop, false, "0", group);
        place(target, true, "0", group);
    });
}

// The consumer asked for this itself, so it is not told. self keeps the object alive once the
// provider has dropped it.
void OrderSubmitter::finish() {
    auto self = shared_from_this();
    finishStep(false);
    if (auto provider = provider_.lock()) provider->removeSubmitter(platform::libraryKey, this);
}

// Nothing is let go here: the engine and consumer stay held until finish or a failure.
void OrderSubmitter::providerGone(platform::LibraryKey) {
    auto self = shared_from_this();
    if (auto consumer = serviceConsumer_) consumer->submitterReleased();
}

void OrderSubmitter::cancelRequest(const TWSContractDetailsRequestQueueEntry&, const std::string&) {}

// Reported as an event, not as a failure: the submitter keeps its engine, but without a record the
// permitted values go on raising.
void OrderSubmitter::contractSpecifierInvalid(const TWSContractDetailsRequestQueueEntry&, const std::string&) {
    notify(korvanesp::OrderSubmissionEventContractNotRecognised, "Contract not known");
}

void OrderSubmitter::contractsLoaded(const TWSContractDetailsRequestQueueEntry& request) {
    // Exactly one match is accepted; none and two are both reported as ambiguous, and ready is not
    // called.
    if (request.localContracts.size() != 1) {
        notify(korvanesp::OrderSubmissionEventContractAmbiguous, "Contract is not uniquely specified");
        return;
    }
    contractRecord_ = request.localContracts.front();
    if (serviceConsumer_) serviceConsumer_->ready();
}

// The consumer is tested because finishStep may already have emptied it. The relays are not
// guarded, so an exception from the consumer goes back to the engine.
void OrderSubmitter::orderStatusRelay(platform::LibraryKey, const std::string& orderId,
                                      korvanesp::OrderStatuses status) {
    if (serviceConsumer_) serviceConsumer_->orderStatus(orderId, status);
}

void OrderSubmitter::executionRelay(platform::LibraryKey, const std::shared_ptr<korvanesp::IContractSpecifier>& spec,
                                    const std::shared_ptr<korvanesp::IExecution>& execution) {
    if (serviceConsumer_) serviceConsumer_->executionDetails(spec, execution);
}

void OrderSubmitter::orderRejectedRelay(platform::LibraryKey, int32_t, const std::string& text) {
    notify(korvanesp::OrderSubmissionEventInvalidOrder, text);
}

void OrderSubmitter::notify(int32_t code, const std::string& message) {
    // The local copy keeps the consumer alive through the call, during which a finish may clear
    // the member.
    if (auto consumer = serviceConsumer_) consumer->NotifyEvent(code, message, handle_);
}

// Can be repeated or re-entered: engine_ is emptied before the engine is released, and the local
// pointer keeps the engine alive meanwhile. The handlers are disconnected first so that the
// release raises no events here.
void OrderSubmitter::finishStep(bool tellConsumer) {
    auto self = shared_from_this();
    if (engine_) {
        auto engine = std::move(engine_);
        engine_.reset();
        engineConnections_.clear();
        EngineRegistry::instance().releaseEngine(engine.get(), false);
    }
    // Moving the consumer out before the call means submitterReleased cannot be sent twice from
    // here.
    if (auto consumer = std::move(serviceConsumer_); consumer && tellConsumer) consumer->submitterReleased();
}

// Gives failMade the two steps of the way out: let go of the engine and tell the consumer, and
// leave the provider's list. commonConsumer_ outlives finishStep, so the error can still be
// reported.
void OrderSubmitter::fail(const char* member, int32_t number, const std::string& description) {
    auto self = shared_from_this();
    korvanesp::failMade(
        commonConsumer_, number, std::string(sourcePrefix) + member, description, handle_, [&] { finishStep(true); },
        [&] {
            if (auto provider = provider_.lock()) provider->removeSubmitter(platform::libraryKey, this);
        });
}

} // namespace brokerlink
