// The engine's market-data side: subscriptions in the ticker table, their requests and cancels, and the
// decoders of prices, sizes and depth, which route each tick to its subscriber's consumer.
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Variant.h"
#include "providers/tws/EnumTexts.h"
#include "providers/tws/TWSAPI.h"
#include "providers/tws/TWSSocketMsg.h"
#include "spinterfaces/IComboLeg.h"
#include "spinterfaces/IComboLegs.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/IContractSpecifier.h"
#include "spinterfaces/IStreamingDataConsumer.h"
#include "velmora/UtilityGlobals.h"

#include <exception>

namespace brokerlink {

namespace {

// Keeps the caught error's number and source and puts the decoder's name and failpoint in front of
// its description. An error thrown while getTickSize stands at 200 comes out as
// "TWSAPI::getTickSize(failpoint=200): " followed by the first text, so callers that branch on the
// number still work.
[[noreturn]] void rethrowAt(const char* decoder, int failpoint, const platform::Error& e) {
    throw platform::Error(e.number(), e.source(),
                          std::string("TWSAPI::") + decoder + "(failpoint=" + std::to_string(failpoint) +
                              "): " + e.description());
}

} // namespace

// Stands between an id read off the wire and the ticker table: the decoders index tickers_ only
// with what this returns. It checks the range alone, so a slot that passes may still be unused and
// the caller has to look at inUse itself.
int32_t TWSAPI::checkedSlot(int32_t slot) const {
    if (!tickers_.contains(slot)) platform::raiseRuntimeError(platform::vberr::SubscriptOutOfRange);
    return slot;
}

// ---- requests ----

int32_t TWSAPI::RequestMarketDataEx(const std::shared_ptr<korvanesp::IContractSpecifier>& contractSpec,
                                    const std::shared_ptr<MarketDataSubscriber>& reader,
                                    const std::shared_ptr<korvanesp::IStreamingDataConsumer>& dataConsumer,
                                    bool withDepth) {
    // Holds the engine alive for the whole call, as a consumer told of an error could let go of
    // the last other reference. The engine must already be owned by a shared_ptr for this to work.
    auto self = shared_from_this();
    // Stays -1 when the call fails before a slot is taken: no connection, no contract specifier or
    // a full table.
    int32_t slot = -1;
    // The slot is answered even when its request failed after it was taken.
    korvanesp::reportingErrors(
        [&] {
            requireConnected();
            if (!contractSpec) throw platform::Error(platform::errors::InvalidArgument, "", "No contract specifier");
            contractSpec->Locked(true);
            slot = tickers_.allocate();
            if (slot < 0)
                throw platform::Error(platform::errors::InvalidState, "",
                                      "No ticker slot free: at most " + std::to_string(MaxTickerSlots) + " tickers");
            // The entry has to be complete before sendMarketDataRequest, which is given only the
            // slot and reads the contract back out of the table.
            TickerTableEntry& e = tickers_[slot];
            e.inUse = true;
            e.dataConsumer = dataConsumer;
            e.contractSpec = contractSpec;
            e.reader = reader;
            // A throw from here on leaves the entry in use, so the caller needs the returned slot
            // to cancel it.
            sendMarketDataRequest(slot);
            if (withDepth) {
                // The flag is what reRequestMarketDepth and CancelMarketDataEx go by to know that
                // this ticker has a depth request too.
                tickers_[slot].marketDepth = true;
                sendMarketDepthRequest(slot);
            }
        },
        fatalAt("RequestMarketData"));
    return slot;
}

void TWSAPI::RequestMarketDepth(int32_t slot) {
    auto self = shared_from_this();
    korvanesp::reportingErrors(
        [&] {
            requireConnected();
            // The contract is tested rather than inUse because sendMarketDepthRequest dereferences
            // it unchecked.
            if (!tickers_.contains(slot) || !tickers_[slot].contractSpec)
                throw platform::Error(platform::errors::InvalidArgument, "",
                                      "Invalid ticker id: " + std::to_string(slot));
            tickers_[slot].marketDepth = true;
            sendMarketDepthRequest(slot);
        },
        fatalAt("RequestMarketDepth"));
}

void TWSAPI::CancelMarketData(int32_t slot) {
    auto self = shared_from_this();
    korvanesp::reportingErrors([&] { CancelMarketDataEx(slot, true); }, fatalAt("CancelMarketData"));
}

// With release true the subscriber is finished and the slot is freed; with release false only the
// requests are cancelled and the entry is kept, which is how reRequestMarketData uses it. Errors
// are thrown to the caller, and CancelMarketData wraps the call to report them.
void TWSAPI::CancelMarketDataEx(int32_t slot, bool release) {
    if (state_ != ConnConnected) {
        // Nothing can be sent, but the subscriber is done with the slot: were it kept, the next connection
        // would request it again for a ticker that has stopped.
        if (release && tickers_.contains(slot) && tickers_[slot].inUse) releaseTicker(slot);
        return;
    }
    if (!tickers_.contains(slot) || !tickers_[slot].inUse)
        throw platform::Error(platform::errors::InvalidArgument, "", "Invalid ticker id " + std::to_string(slot));
    // Taken while the entry is still intact, so that the cancel names the id the request was made
    // under.
    const int32_t id = tickers_.marketDataId(slot);
    // Must come before releaseTicker: cancelMarketDepth refuses a slot that is no longer in use,
    // and the depth request would then go on without a ticker.
    if (tickers_[slot].marketDepth) cancelMarketDepth(slot);
    if (release) releaseTicker(slot);
    codec_.writeStringField(CANCEL_MKT_DATA);
    codec_.writeStringField(2);
    codec_.writeStringField(id);
    codec_.sendMessage();
}

void TWSAPI::cancelMarketDepth(int32_t slot) {
    auto self = shared_from_this();
    korvanesp::reportingErrors(
        [&] {
            // Without a connection there is nothing to cancel at the other end, but the flag is
            // cleared so that reRequestMarketDepth leaves this ticker out next time.
            if (state_ != ConnConnected) {
                if (tickers_.contains(slot)) tickers_[slot].marketDepth = false;
                return;
            }
            if (!tickers_.contains(slot) || !tickers_[slot].inUse)
                throw platform::Error(platform::errors::InvalidArgument, "",
                                      "Invalid ticker id " + std::to_string(slot));
            if (!tickers_[slot].marketDepth)
                throw platform::Error(platform::errors::InvalidState, "",
                                      "Ticker id " + std::to_string(slot) + " not currently receiving market depth");
            tickers_[slot].marketDepth = false;
            codec_.writeStringField(CANCEL_MKT_DEPTH);
            codec_.writeStringField(1);
            // A depth id is the slot plus a fixed base, with none of the offset that advanceOffset
            // moves for market data. The same sum is sent in sendMarketDepthRequest, and the depth
            // decoders turn it back with slotOfDepthId, so the three must change together.
            codec_.writeStringField(slot + MarketDepthIdBase);
            codec_.sendMessage();
        },
        fatalAt("CancelMarketDepth"));
}

// Writes one request from the slot's contract. The fields carry no names, only their order, so a
// field added, dropped or moved shifts the meaning of those after it. The caller makes sure that
// the slot is valid and its contract is not null.
void TWSAPI::sendMarketDataRequest(int32_t slot) {
    const auto& spec = tickers_[slot].contractSpec;
    codec_.writeStringField(REQ_MKT_DATA);
    codec_.writeStringField(3);
    codec_.writeStringField(tickers_.marketDataId(slot));
    codec_.writeStringField(spec->Symbol());
    codec_.writeStringField(secTypeToString(spec->SecType()));
    // Cuts the expiry to year and month: an eight-digit yyyymmdd loses its last two digits. A
    // shorter or empty expiry passes unchanged, since substr from position 0 does not throw.
    codec_.writeStringField(std::string_view(spec->Expiry()).substr(0, 6));
    codec_.writeDoubleField(spec->Strike());
    codec_.writeStringField(optionRightToString(spec->Right()));
    codec_.writeStringField(spec->Exchange());
    codec_.writeStringField(spec->CurrencyCode());
    if (serverVersion_ >= 2) codec_.writeStringField(spec->LocalSymbol());
    // Only a combination has legs to list, and only servers from 8 up are sent them. The count
    // goes out even when it is 0, so the reader knows that no leg follows.
    if (spec->SecType() == korvanesp::SecTypeBag && serverVersion_ >= 8) {
        const auto legs = spec->ComboLegs();
        const int32_t count = legs ? legs->Count() : 0;
        codec_.writeStringField(count);
        // Legs are numbered from 1, so the loop runs to count inclusive.
        for (int32_t i = 1; i <= count; ++i) {
            const auto leg = legs->Item(platform::Variant(i));
            codec_.writeStringField(leg->ContractID());
            codec_.writeStringField(leg->Ratio());
            codec_.writeStringField(orderActionToString(leg->Action()));
            codec_.writeStringField(leg->Exchange());
        }
    }
    codec_.sendMessage();
}

// Sends much the same contract fields as sendMarketDataRequest, but with the local symbol whatever
// the server version and without combination legs.
void TWSAPI::sendMarketDepthRequest(int32_t slot) {
    const auto& spec = tickers_[slot].contractSpec;
    codec_.writeStringField(REQ_MKT_DEPTH);
    codec_.writeStringField(1);
    codec_.writeStringField(slot + MarketDepthIdBase);
    codec_.writeStringField(spec->Symbol());
    codec_.writeStringField(secTypeToString(spec->SecType()));
    codec_.writeStringField(std::string_view(spec->Expiry()).substr(0, 6));
    codec_.writeDoubleField(spec->Strike());
    codec_.writeStringField(optionRightToString(spec->Right()));
    codec_.writeStringField(spec->Exchange());
    codec_.writeStringField(spec->CurrencyCode());
    codec_.writeStringField(spec->LocalSymbol());
    codec_.sendMessage();
}

// Asks again for every ticker in use. After a new connection there are no running requests to
// stop; on a live one each is cancelled first.
void TWSAPI::reRequestMarketData(bool afterConnect) {
    for (int32_t slot = 0; slot < tickers_.size(); ++slot) {
        if (!tickers_[slot].inUse) continue;
        if (!afterConnect) {
            // CancelMarketDataEx cancels the depth as well and clears the flag. It is put back so
            // that a later reRequestMarketDepth still finds the ticker; without this the
            // subscriber would lose its depth for good.
            const bool hadDepth = tickers_[slot].marketDepth;
            CancelMarketDataEx(slot, false);
            if (hadDepth) tickers_[slot].marketDepth = true;
        }
        // Goes between the two messages: the cancel needs the id of the old request, and the new
        // request is written with the id that holds after the move.
        tickers_.advanceOffset(slot);
        sendMarketDataRequest(slot);
    }
}

// Handles the tickers whose depth flag is set. Each consumer is told to reset its book, and
// requestAgain tells it whether a fresh one has been asked for; with false the reset is all that
// happens.
void TWSAPI::reRequestMarketDepth(bool requestAgain) {
    for (int32_t slot = 0; slot < tickers_.size(); ++slot) {
        if (!tickers_[slot].inUse || !tickers_[slot].marketDepth) continue;
        if (requestAgain) sendMarketDepthRequest(slot);
        if (auto consumer = tickers_[slot].dataConsumer)
            consumer->ResetMarketDepth(velmora::getTimestamp(), requestAgain);
    }
}

void TWSAPI::releaseTicker(int32_t slot) {
    tickers_.release(slot);
}

void TWSAPI::releaseAllTickers() {
    for (int32_t slot = 0; slot < tickers_.size(); ++slot)
        tickers_.release(slot);
}

// ---- decoders ----

bool TWSAPI::getTickPrice(int32_t version) {
    // Marks how far decoding has come, for the text rethrowAt builds. It is raised after each
    // step, so 300 means the price was being read, and 500 covers everything after the reads,
    // errors thrown by the consumer included.
    int failpoint = 100;
    try {
        const int32_t id = codec_.readLong();
        failpoint = 200;
        const int32_t tickType = codec_.readLong();
        failpoint = 300;
        const double price = codec_.readDouble();
        failpoint = 400;
        // Version 1 sends no size. It counts as 0 here, which further down means that the last
        // known size is used.
        const int32_t size = version >= 2 ? codec_.readLong() : 0;
        if (version >= 3) (void)codec_.readBoolean(); // can auto-execute: not used
        // All fields are read before anything is changed, so a message that has only partly
        // arrived leaves the table and the consumer untouched.
        if (codec_.incomplete()) return false;
        failpoint = 500;
        const platform::Date timestamp = velmora::getTimestamp();
        const int32_t slot = checkedSlot(TickerTable::slotOfMarketDataId(id));
        TickerTableEntry& e = tickers_[slot];
        // Drops any price below half the last trade, whatever its tick type. With a last trade of
        // 100, a bid of 49 is ignored and one of 50 passes. While lastTradePrice is 0, a price of
        // zero or more passes.
        if (e.inUse && !(e.lastTradePrice / 2 > price)) {
            const auto consumer = e.dataConsumer; // the call may free or move the slot
            switch (tickType) {
            case TICK_BID: {
                // A size of 0 means that none came with the price. With lastBidSize 7, a tick of
                // 10.25 and size 0 calls Bid with 10.25 and 7 and keeps the 7 for later. Ask and
                // last follow the same pattern.
                const int32_t passed = size != 0 ? size : e.lastBidSize;
                // The entry is updated before the consumer is called, because e may not be used
                // after that call.
                e.lastBidPrice = price;
                if (size != 0) e.lastBidSize = size;
                if (consumer) consumer->Bid(timestamp, price, passed);
                break;
            }
            case TICK_ASK: {
                const int32_t passed = size != 0 ? size : e.lastAskSize;
                e.lastAskPrice = price;
                if (size != 0) e.lastAskSize = size;
                if (consumer) consumer->Ask(timestamp, price, passed);
                break;
            }
            case TICK_LAST: {
                const int32_t passed = size != 0 ? size : e.lastTradeSize;
                e.lastTradePrice = price;
                if (size != 0) e.lastTradeSize = size;
                if (consumer) consumer->Trade(timestamp, price, passed);
                break;
            }
            case TICK_HIGH:
                if (consumer) consumer->High(timestamp, price);
                break;
            case TICK_LOW:
                if (consumer) consumer->Low(timestamp, price);
                break;
            case TICK_CLOSE:
                if (consumer) consumer->PreviousClose(timestamp, price);
                break;
            default:
                break;
            }
        }
        // The record is made for ignored ticks too, those of unused slots and those stopped by the
        // half-price test, and it holds the size as received, not the one passed on.
        if (logs(korvanesp::LogLevelHigh)) {
            auto r = std::make_shared<TWSSocketMsgTickPrice>();
            r->msgType = TICK_PRICE;
            r->version = version;
            r->tickerid = id;
            r->tickType = tickType;
            r->price = price;
            r->size = size;
            notifyRecord(r, ValueTypeTWSSocketMsgTickPrice);
        }
    } catch (const platform::Error& e) {
        rethrowAt("getTickPrice", failpoint, e);
    }
    return true;
}

bool TWSAPI::getTickSize(int32_t version) {
    int failpoint = 100;
    try {
        const int32_t id = codec_.readLong();
        failpoint = 200;
        const int32_t tickType = codec_.readLong();
        failpoint = 300;
        const int32_t size = codec_.readLong();
        if (codec_.incomplete()) return false;
        failpoint = 400;
        const platform::Date timestamp = velmora::getTimestamp();
        const int32_t slot = checkedSlot(TickerTable::slotOfMarketDataId(id));
        TickerTableEntry& e = tickers_[slot];
        if (e.inUse) {
            const auto consumer = e.dataConsumer;
            switch (tickType) {
            case TICK_BID_SIZE:
                // Speaks up only when the size differs from the stored one. If getTickPrice has
                // just passed on a bid with size 7, a size tick of 7 for that bid adds nothing and
                // is dropped. Here, unlike there, 0 is a real value: 7 followed by 0 calls Bid
                // with the last price and 0.
                if (size != e.lastBidSize) {
                    e.lastBidSize = size;
                    if (consumer) consumer->Bid(timestamp, e.lastBidPrice, size);
                }
                break;
            case TICK_ASK_SIZE:
                if (size != e.lastAskSize) {
                    e.lastAskSize = size;
                    if (consumer) consumer->Ask(timestamp, e.lastAskPrice, size);
                }
                break;
            case TICK_LAST_SIZE:
                if (size != e.lastTradeSize) {
                    e.lastTradeSize = size;
                    if (consumer) consumer->Trade(timestamp, e.lastTradePrice, size);
                }
                break;
            case TICK_VOLUME:
                // Volume is not stored, so a repeated figure is passed on again; only 0 is held
                // back.
                if (size != 0 && consumer) consumer->Volume(timestamp, size);
                break;
            default:
                break;
            }
        }
        if (logs(korvanesp::LogLevelHigh)) {
            auto r = std::make_shared<TWSSocketMsgTickSize>();
            r->msgType = TICK_SIZE;
            r->version = version;
            r->tickerid = id;
            r->tickType = tickType;
            r->size = size;
            notifyRecord(r, ValueTypeTWSSocketMsgTickSize);
        }
    } catch (const platform::Error& e) {
        rethrowAt("getTickSize", failpoint, e);
    }
    return true;
}

bool TWSAPI::getMarketDepth(int32_t version) {
    const int32_t id = codec_.readLong();
    const int32_t position = codec_.readLong();
    const int32_t operation = codec_.readLong();
    const int32_t side = codec_.readLong();
    const double price = codec_.readDouble();
    const int32_t size = codec_.readLong();
    if (codec_.incomplete()) return false;
    const platform::Date timestamp = velmora::getTimestamp();
    const int32_t slot = checkedSlot(TickerTable::slotOfDepthId(id));
    // Goes by inUse alone and not by marketDepth, so an update still under way when the depth is
    // cancelled reaches the consumer as long as the slot is held.
    if (tickers_[slot].inUse)
        if (const auto consumer = tickers_[slot].dataConsumer)
            consumer->UpdateMktDepth(timestamp, position, operation, side, price, size);
    if (logs(korvanesp::LogLevelHigh)) {
        auto r = std::make_shared<TWSSocketMsgMarketDepth>();
        r->msgType = MARKET_DEPTH;
        r->version = version;
        r->tickerid = id;
        r->position = position;
        r->operation = operation;
        r->side = side;
        r->price = price;
        r->size = size;
        notifyRecord(r, ValueTypeTWSSocketMsgMarketDepth);
    }
    return true;
}

bool TWSAPI::getMarketDepthL2(int32_t version) {
    const int32_t id = codec_.readLong();
    const int32_t position = codec_.readLong();
    const std::string_view marketMakerField = codec_.readString();
    // A string_view does not own its characters, so they are copied before the codec reads on.
    const std::string marketMaker(marketMakerField);
    const int32_t operation = codec_.readLong();
    const int32_t side = codec_.readLong();
    const double price = codec_.readDouble();
    const int32_t size = codec_.readLong();
    if (codec_.incomplete()) return false;
    const platform::Date timestamp = velmora::getTimestamp();
    const int32_t slot = checkedSlot(TickerTable::slotOfDepthId(id));
    if (tickers_[slot].inUse)
        if (const auto consumer = tickers_[slot].dataConsumer)
            consumer->UpdateMktDepthL2(timestamp, position, marketMaker, operation, side, price, size);
    if (logs(korvanesp::LogLevelHigh)) {
        auto r = std::make_shared<TWSSocketMsgMarketDepthL2>();
        r->msgType = MARKET_DEPTH_L2;
        r->version = version;
        r->tickerid = id;
        r->position = position;
        r->marketmaker = marketMaker;
        r->operation = operation;
        r->side = side;
        r->price = price;
        r->size = size;
        notifyRecord(r, ValueTypeTWSSocketMsgMarketDepthL2);
    }
    return true;
}

} // namespace brokerlink
