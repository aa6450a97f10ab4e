// The order side of the engine: numbering orders and filing them with their submitters, PLACE_ORDER,
// CANCEL_ORDER and the decoders of order statuses, open orders and executions.
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/Text.h"
#include "platform/Variant.h"
#include "providers/tws/EnumTexts.h"
#include "providers/tws/OrderSubmitter.h"
#include "providers/tws/TWSAPI.h"
#include "providers/tws/TWSSocketMsg.h"
#include "spinterfaces/IComboLeg.h"
#include "spinterfaces/IComboLegs.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IContractSpecifier.h"
#include "spinterfaces/IExecution.h"
#include "spinterfaces/IOrder.h"
#include "velmora/NumberText.h"

#include <charconv>
#include <exception>

namespace brokerlink {

namespace {

// The plain decimal text of a Double, always with "." whatever the host's locale: the workstation reads
// these two fields as numbers.
std::string plainDecimal(double value) {
    // Fifteen significant digits, a sign, a point and an exponent fit well within 40 characters,
    // which is why the result's error code is not looked at.
    char buffer[40];
    // Fifteen digits hide the noise of binary fractions: 0.1 + 0.2 gives "0.3" and not
    // "0.30000000000000004". to_chars writes no terminating zero, so the string is built from its
    // end pointer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    return std::string(buffer, result.ptr);
}

// Makes the key of orderIdMap_. The slash keeps pairs apart that would otherwise run together:
// client 1 with order 23 gives "1/23", client 12 with order 3 gives "12/3".
std::string mapKey(int32_t clientId, int32_t orderId) {
    return std::to_string(clientId) + "/" + std::to_string(orderId);
}

// A date of 0 stands for none and gives an empty text, which placeOrder still writes so that the
// field keeps its place. Otherwise the zone follows the time after one space.
std::string dateWithZone(platform::Date when, const std::string& zone) {
    if (static_cast<double>(when) == 0) return {};
    return velmora::formatTimestamp(when, 0, "yyyymmdd hh\\:nn\\:ss ") + zone;
}

} // namespace

// Sends a new order or sends a known one again; an empty brokerId tells the two apart. The message
// is a fixed run of unnamed fields, and each test of the server version adds those which that
// version expects. Empty strings and zeros hold the places of values the engine does not supply,
// so none may be left out or moved.
void TWSAPI::placeOrder(const std::shared_ptr<OrderSubmitter>& submitter,
                        const std::shared_ptr<korvanesp::IOrder>& order, bool transmit, const std::string& parentId,
                        const std::string& ocaGroup, const std::string& primaryExchange) {
    guardedRequest("placeOrder", [&] {
        requireConnected();
        // Everything that can fail is worked out before the order is numbered or a field is written.
        const std::string orderType = orderTypeToString(order->orderType());
        const auto spec = order->Contract()->Specifier();
        // An order without a parent is sent with 0.
        const int32_t parent = parentId.empty() ? 0 : FieldCodec::toLong(parentId);
        // An order that already has a number keeps it and its map entry, so a second call goes out
        // under the same number and the submitter passed then is not filed. A new one takes the
        // next number and is filed before sending, so that the first answer finds its owner.
        if (order->brokerId().empty()) {
            const int32_t id = nextOrderId_++;
            order->brokerId(std::to_string(id));
            // Filed under this engine's own client id, the same key that orderError and
            // getExecutionData look up. The entry is read through lock(), so it does not keep the
            // submitter alive.
            orderIdMap_[mapKey(clientID_, id)] = OrderIdMapEntry{order, submitter};
        }
        const int32_t sv = serverVersion_;
        double limitPrice = order->limitPrice();
        double auxPrice = order->triggerPrice();
        const std::string exchange = spec->Exchange();
        const std::string upperExchange = platform::UCase(exchange);
        // Up to server version 10, prices for these two exchanges are divided by 100: a limit of
        // 250 is sent as 2.5. The comparison ignores case, while the exchange field below keeps
        // the order's own spelling. Only local copies are changed, so sending the order again does
        // not divide twice.
        if ((upperExchange == "LSE" || upperExchange == "LIFFE") && sv <= 10) {
            limitPrice /= 100;
            auxPrice /= 100;
        }
        codec_.writeStringField(PLACE_ORDER);
        codec_.writeStringField(18);
        codec_.writeStringField(order->brokerId());
        codec_.writeStringField(spec->Symbol());
        codec_.writeStringField(secTypeToString(spec->SecType()));
        // Year and month only, as in the market data request.
        codec_.writeStringField(spec->Expiry().substr(0, 6));
        codec_.writeDoubleField(spec->Strike());
        codec_.writeStringField(optionRightToString(spec->Right()));
        if (sv >= 15) codec_.writeStringField("");
        codec_.writeStringField(exchange);
        if (sv >= 14) codec_.writeStringField(primaryExchange);
        codec_.writeStringField(spec->CurrencyCode());
        if (sv >= 2) codec_.writeStringField(spec->LocalSymbol());
        codec_.writeStringField(orderActionToString(order->Action()));
        codec_.writeStringField(order->quantity());
        codec_.writeStringField(orderType);
        codec_.writeDoubleField(limitPrice);
        codec_.writeDoubleField(auxPrice);
        codec_.writeStringField(orderTifToString(order->timeInForce()));
        codec_.writeStringField(ocaGroup);
        codec_.writeStringField("");
        codec_.writeStringField("");
        codec_.writeStringField(static_cast<int32_t>(order->origin()));
        codec_.writeStringField(order->originatorRef());
        codec_.writeBooleanField(transmit);
        // The number worked out above is written, so an empty parentId reaches the wire as 0 and
        // not as an empty field.
        if (sv >= 4) codec_.writeStringField(parent);
        if (sv >= 5) {
            codec_.writeBooleanField(order->blockOrder());
            codec_.writeBooleanField(order->sweepToFill());
            codec_.writeStringField(order->displaySize());
            codec_.writeStringField(stopTriggerMethodToString(order->stopTriggerMethod()));
            codec_.writeBooleanField(order->ignoreRegularTradingHours());
        }
        if (sv >= 7) codec_.writeBooleanField(order->hidden());
        // A combination always sends a leg count, "0" when it has no legs or no leg list, so the
        // reader does not take the next field for it. Each leg has five fields here, one more than
        // in sendMarketDataRequest: the open/close text comes last.
        if (sv >= 8 && spec->SecType() == korvanesp::SecTypeBag) {
            const auto legs = spec->ComboLegs();
            if (!legs || legs->Count() == 0) {
                codec_.writeStringField("0");
            } else {
                codec_.writeStringField(legs->Count());
                for (int32_t i = 1; i <= legs->Count(); ++i) {
                    const auto leg = legs->Item(i);
                    codec_.writeStringField(leg->ContractID());
                    codec_.writeStringField(leg->Ratio());
                    codec_.writeStringField(orderActionToString(leg->Action()));
                    codec_.writeStringField(leg->Exchange());
                    codec_.writeStringField(legOpenCloseToString(leg->OpenClose()));
                }
            }
        }
        if (sv >= 9) codec_.writeStringField("");
        if (sv >= 10) codec_.writeStringField(plainDecimal(order->discretionaryAmount()));
        if (sv >= 11) codec_.writeStringField(dateWithZone(order->goodAfterTime(), order->goodAfterTimeTZ()));
        if (sv >= 12) codec_.writeStringField(dateWithZone(order->goodTillDate(), order->goodTillDateTZ()));
        // Four empty fields that hold their places.
        if (sv >= 13)
            for (int i = 0; i < 4; ++i)
                codec_.writeStringField("");
        if (sv >= 18) {
            codec_.writeStringField("0");
            codec_.writeStringField("");
        }
        // Sixteen fields in all: ten written one by one, some from the order and some fixed, and
        // then six empty ones. A value put into one of the fixed places has to replace its writer,
        // not be added next to it.
        if (sv >= 19) {
            codec_.writeStringField("0");
            codec_.writeBooleanField(order->regularTradingHoursOnly());
            codec_.writeStringField("0");
            codec_.writeStringField(order->settlingFirm());
            codec_.writeBooleanField(order->allOrNone());
            codec_.writeStringField(order->minimumQuantity());
            codec_.writeStringField("");
            codec_.writeBooleanField(order->eTradeOnly());
            codec_.writeBooleanField(order->firmQuoteOnly());
            codec_.writeStringField(plainDecimal(order->NbboPriceCap()));
            for (int i = 0; i < 6; ++i)
                codec_.writeStringField("");
        }
        if (sv >= 22) codec_.writeBooleanField(order->overrideConstraints());
        // The number of fields differs between neighbouring versions: 26 writes seven, 27 writes
        // five and 28 writes six. The branch for 28 puts two empty fields where older ones get a
        // single "0", and the pair inside the sv == 26 test goes to that version alone.
        if (sv >= 26) {
            codec_.writeStringField("");
            codec_.writeStringField("");
            if (sv >= 28) {
                codec_.writeStringField("");
                codec_.writeStringField("");
            } else {
                codec_.writeStringField("0");
            }
            codec_.writeStringField("0");
            if (sv == 26) {
                codec_.writeStringField("");
                codec_.writeStringField("");
            }
            codec_.writeStringField("");
        }
        // The message is closed only after the last version test; any new field belongs above this
        // call.
        codec_.sendMessage();
    });
}

// Only sends the request. The id is not looked up and the map entry stays, because the outcome
// comes back later, through getOrderStatus or as error 202 through orderError, and both need the
// entry to find the submitter.
void TWSAPI::cancelOrder(int32_t orderId) {
    guardedRequest("cancelOrder", [&] {
        requireConnected();
        codec_.writeStringField(CANCEL_ORDER);
        codec_.writeStringField(1);
        codec_.writeStringField(orderId);
        codec_.sendMessage();
    });
}

void TWSAPI::requestOrdersAgain() {
    // A fill made while the link was down is only learnt by asking: the position manager drops the
    // executions it already holds.
    const uint64_t generation = generation_;
    RequestOpenOrders();
    // If generation_ has changed during the first request, the second is given up, as it would
    // belong to a state of the engine that no longer holds.
    if (generation != generation_) return;
    ExecutionFilter filter;
    // Limits the answer to executions of this client's own orders.
    filter.clientID = clientID_;
    RequestExecutions(filter);
}

// Decodes a status report and passes it to the submitter of the order. Only the status goes on;
// the quantities and prices end up in the log record. A report on an order that is not in the map,
// or whose submitter is gone, is taken off the stream without telling anyone.
bool TWSAPI::getOrderStatus(int32_t version) {
    const int32_t orderId = codec_.readLong();
    // Copied out of the codec's view, since more fields are read before the text is used.
    std::string statusText(codec_.readString());
    const int32_t filled = codec_.readLong();
    const int32_t remaining = codec_.readLong();
    double avgFillPrice = codec_.readDouble();
    const int32_t permId = version >= 2 ? codec_.readLong() : 0;
    const int32_t parentId = version >= 3 ? codec_.readLong() : 0;
    double lastFillPrice = version >= 4 ? codec_.readDouble() : 0;
    // Before version 5 the message names no client: it can only be about this engine's own orders.
    const int32_t clientId = version >= 5 ? codec_.readLong() : clientID_;
    if (codec_.incomplete()) return false;

    const auto status = orderStatusFromString(statusText);
    // The client id is part of the key, so when the message names one, a report on another
    // client's order 12 is not taken for this engine's order 12.
    const auto it = orderIdMap_.find(mapKey(clientId, orderId));
    if (it != orderIdMap_.end()) {
        // Copied because the relay runs foreign code that may change the map and so make the
        // iterator invalid. The copy also keeps the order at hand for the whole block.
        const OrderIdMapEntry entry = it->second;
        const auto spec = entry.order->Contract() ? entry.order->Contract()->Specifier() : nullptr;
        // The contract is needed for this, so prices are adjusted only for orders found in the
        // map; for others the record below shows them as received.
        avgFillPrice = adjustReceivedPrice(avgFillPrice, spec);
        lastFillPrice = adjustReceivedPrice(lastFillPrice, spec);
        // The entry stays: an execution of the order may still come, or come again after a reconnection.
        if (auto submitter = entry.submitter.lock())
            submitter->orderStatusRelay(platform::libraryKey, entry.order->korvaneId(), status);
    }
    if (logs(korvanesp::LogLevelHigh)) {
        auto r = std::make_shared<TWSSocketMsgOrderStatus>();
        r->msgType = ORDER_STATUS;
        r->version = version;
        r->orderId = orderId;
        r->status = statusText;
        r->filled = filled;
        r->remaining = remaining;
        r->avgFillPrice = avgFillPrice;
        r->permId = permId;
        r->parentId = parentId;
        r->lastFillPrice = lastFillPrice;
        r->clientID = clientId;
        notifyRecord(r, ValueTypeTWSSocketMsgOrderStatus);
    }
    return true;
}

// Reads an open order report to its end. Even the values that are not wanted must be read, with
// the right type and in this order, or the codec would take the rest of this message for the start
// of the next. The version tests add up: a version 10 report holds all the blocks, a version 3 one
// stops after the client id.
bool TWSAPI::getOpenOrder(int32_t version) {
    (void)codec_.readLong(); // order id
    std::string symbol(codec_.readString());
    std::string secType(codec_.readString());
    std::string expiry(codec_.readString());
    const double strike = codec_.readDouble();
    std::string right(codec_.readString());
    std::string exchange(codec_.readString());
    std::string currency(codec_.readString());
    std::string localSymbol = version >= 2 ? std::string(codec_.readString()) : std::string();
    (void)codec_.readString(); // action
    (void)codec_.readLong();   // total quantity
    (void)codec_.readString(); // order type
    (void)codec_.readDouble(); // limit price
    (void)codec_.readDouble(); // auxiliary price
    // The order mirrors the message, so these four strings stand between the prices and the origin
    // and cannot be gathered with other skipped fields.
    for (int i = 0; i < 4; ++i)
        (void)codec_.readString();             // time in force, OCA group, account, open/close
    (void)codec_.readLong();                   // origin
    (void)codec_.readString();                 // order reference
    if (version >= 3) (void)codec_.readLong(); // client id
    if (version >= 4) {
        (void)codec_.readLong(); // perm id
        (void)codec_.readBoolean();
        (void)codec_.readBoolean();
        (void)codec_.readDouble(); // discretionary amount
    }
    if (version >= 5) (void)codec_.readString(); // good-after time
    if (version >= 6) (void)codec_.readString(); // shares allocation
    if (version >= 7)
        for (int i = 0; i < 4; ++i)
            (void)codec_.readString();           // advisor fields
    if (version >= 8) (void)codec_.readString(); // good-till date
    // The longest block, with texts, whole numbers, doubles and booleans mixed. The loops only
    // join neighbours of one type, so their counts are part of the message layout.
    if (version >= 9) {
        (void)codec_.readString(); // rule 80A
        (void)codec_.readDouble(); // percent offset
        (void)codec_.readString(); // settling firm
        (void)codec_.readLong();   // short-sale slot
        (void)codec_.readString(); // designated location
        (void)codec_.readLong();   // auction strategy
        for (int i = 0; i < 5; ++i)
            (void)codec_.readDouble(); // starting price ... stock range upper
        (void)codec_.readLong();       // display size
        for (int i = 0; i < 4; ++i)
            (void)codec_.readBoolean(); // RTH only, block, sweep, all or none
        (void)codec_.readLong();        // minimum quantity
        (void)codec_.readLong();        // OCA type
        (void)codec_.readBoolean();
        (void)codec_.readBoolean();
        (void)codec_.readDouble(); // NBBO price cap
    }
    if (version >= 10) {
        (void)codec_.readLong(); // parent id
        (void)codec_.readLong(); // trigger method
    }
    // Tested once after all reads, before the consumer is asked for anything.
    if (codec_.incomplete()) return false;
    if (consumer_) {
        // Made and dropped as the workstation's report is not passed on.
        if (auto spec = consumer_->NewContractSpecifier()) {
            spec->Locked(true);
            spec->Symbol(symbol);
            spec->SecType(secTypeFromString(secType));
            spec->Expiry(expiry);
            spec->Strike(strike);
            spec->Right(optionRightFromString(right));
            spec->Exchange(exchange);
            spec->CurrencyCode(currency);
            if (version >= 2) spec->LocalSymbol(localSymbol);
        }
    }
    return true;
}

// Turns an execution report into an execution object made by the consumer and hands it to the
// order's submitter, followed by the status that results. Reports for orders not in the map still
// build the object, but it goes no further than the log record.
bool TWSAPI::getExecutionData(int32_t version) {
    const int32_t orderId = codec_.readLong();
    std::string symbol(codec_.readString());
    std::string secType(codec_.readString());
    std::string expiry(codec_.readString());
    const double strike = codec_.readDouble();
    std::string right(codec_.readString());
    std::string exchange(codec_.readString());
    std::string currency(codec_.readString());
    std::string localSymbol(codec_.readString());
    std::string execId(codec_.readString());
    std::string time(codec_.readString());
    std::string account(codec_.readString());
    std::string fillingExchange(codec_.readString());
    std::string side(codec_.readString());
    const int32_t quantity = codec_.readLong();
    const double price = codec_.readDouble();
    const int32_t permId = version >= 2 ? codec_.readLong() : 0;
    const int32_t clientId = version >= 3 ? codec_.readLong() : 0;
    const bool liquidation = version >= 4 ? codec_.readBoolean() : false;
    // Must stay ahead of the next test: a partial message has to return false even when there is
    // no consumer.
    if (codec_.incomplete()) return false;
    // True means that the message has been dealt with, so the stream moves on although nobody
    // wants the execution.
    if (!consumer_) return true;

    const auto it = orderIdMap_.find(mapKey(clientID_, orderId));
    auto spec = consumer_->NewContractSpecifier();
    auto execution = consumer_->NewExecution();
    if (!spec || !execution) return true; // a consumer that makes none takes no executions
    spec->Locked(true);
    spec->Symbol(symbol);
    spec->SecType(secTypeFromString(secType));
    spec->Expiry(expiry);
    spec->Strike(strike);
    spec->Right(optionRightFromString(right));
    spec->Exchange(exchange);
    spec->CurrencyCode(currency);
    spec->LocalSymbol(localSymbol);
    execution->ContractSpecifier(spec);
    execution->orderBrokerId(std::to_string(orderId));
    // The workstation's order number is set in any case; the engine's own id is known only for an
    // order in the map.
    if (it != orderIdMap_.end()) execution->orderKorvaneId(it->second.order->korvaneId());
    execution->execId(execId);
    execution->time(twsDateTime(time));
    execution->accountIdentifier(account);
    execution->fillingExchange(fillingExchange);
    execution->action(side == "BUY" ? korvanesp::ActionBuy : korvanesp::ActionSell);
    execution->quantity(quantity);
    // The execution carries the adjusted price, while the log record below keeps the price as it
    // was received.
    execution->price(brokerlink::adjustReceivedPrice(price, currency, serverVersion_));
    execution->isLiquidation(liquidation);

    if (it != orderIdMap_.end()) {
        // A copy, because the two relays call out and the map may change before the second one is
        // done.
        const OrderIdMapEntry entry = it->second;
        if (auto submitter = entry.submitter.lock()) {
            // Has to come before the status, whose argument reads quantityRemaining after this
            // call. For an order of 100 filled by 60 and then 40, the first execution is followed
            // by Submitted and the second by Filled; the other way round, the last fill would
            // still report Submitted.
            submitter->executionRelay(platform::libraryKey, spec, execution);
            // Filled only when nothing of the order remains once the consumer has booked this execution.
            submitter->orderStatusRelay(platform::libraryKey, entry.order->korvaneId(),
                                        entry.order->quantityRemaining() <= 0 ? korvanesp::OrderStatusFilled
                                                                              : korvanesp::OrderStatusSubmitted);
        }
    }
    if (logs(korvanesp::LogLevelHigh)) {
        auto r = std::make_shared<TWSSocketMsgExecutionData>();
        r->msgType = EXECUTION_DATA;
        r->version = version;
        r->orderId = orderId;
        // Symbol, expiry, strike, exchange, currency and local symbol are read back from the
        // specifier, so the record shows them as it holds them; the type and right stay in the
        // message's own text.
        r->symbol = spec->Symbol();
        r->sectype = secType;
        r->expiry = spec->Expiry();
        r->strike = spec->Strike();
        r->right = right;
        r->exchange = spec->Exchange();
        r->currencyCode = spec->CurrencyCode();
        r->localSymbol = spec->LocalSymbol();
        r->execId = execId;
        r->time = time;
        r->accountNumber = account;
        r->execExchange = fillingExchange;
        r->side = side;
        r->quantity = quantity;
        r->price = price;
        r->permId = permId;
        r->clientID = clientId;
        notifyRecord(r, ValueTypeTWSSocketMsgExecutionData);
    }
    return true;
}

// Brings an error that names an order to its submitter. When the order is not in the map or its
// submitter no longer exists, ownerGone takes the error over, so it is not lost.
void TWSAPI::orderError(int32_t id, int32_t errorCode, const std::string& errorMsg) {
    const auto it = orderIdMap_.find(mapKey(clientID_, id));
    if (it == orderIdMap_.end()) return ownerGone(id, errorCode, errorMsg);
    // Copied before any relay, as a submitter may react by placing or changing orders, which
    // alters the map.
    const OrderIdMapEntry entry = it->second;
    auto submitter = entry.submitter.lock();
    if (!submitter) return ownerGone(id, errorCode, errorMsg);
    // This code is told as a cancellation and ends here; otherwise the order would be reported as
    // rejected as well.
    if (errorCode == 202) {
        // The entry stays, so a repeated 202 is only told again.
        submitter->orderStatusRelay(platform::libraryKey, entry.order->korvaneId(), korvanesp::OrderStatusCancelled);
        return;
    }
    // The status goes first, so the submitter already knows the order as rejected when the message
    // text arrives. The two calls name the order differently: the status by the engine's own id,
    // the rejection by the number sent to the workstation.
    submitter->orderStatusRelay(platform::libraryKey, entry.order->korvaneId(), korvanesp::OrderStatusRejected);
    submitter->orderRejectedRelay(platform::libraryKey, id, errorMsg);
}

} // namespace brokerlink
