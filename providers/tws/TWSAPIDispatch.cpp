// The engine's dispatcher: the handshake, message ids and versions, the decoders of the account, news,
// advisor and scanner messages, and the workstation's error messages.
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Format.h"
#include "platform/Variant.h"
#include "providers/tws/EnumTexts.h"
#include "providers/tws/TWSAPI.h"
#include "providers/tws/TWSSocketMsg.h"
#include "runtime/ElapsedTimer.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/IContractSpecifier.h"
#include "velmora/UtilityGlobals.h"

#include <exception>

namespace brokerlink {

namespace {

// Re-raises a decoder's failure with the decoder and the step it failed in.
[[noreturn]] void rethrowAt(const char* decoder, int failpoint, const platform::Error& e) {
    // Number and source are passed on unchanged, so that a handler further up can still tell
    // errors apart by number.
    throw platform::Error(e.number(), e.source(),
                          std::string("TWSAPI::") + decoder + "(failpoint=" + std::to_string(failpoint) +
                              "): " + e.description());
}

// Fills in the two fields that the log records share; the decoder adds the rest and hands the
// record to notifyRecord.
template <typename T> std::shared_ptr<T> record(TWSSocketInMsgTypes type, int32_t version) {
    auto r = std::make_shared<T>();
    r->msgType = type;
    r->version = version;
    return r;
}

} // namespace

// The position in the table is the message id, so entries must not be reordered. The size of 21
// belongs together with the range check of 1 to 20 in processMessages; a new id needs both
// changed.
const std::array<TWSAPI::Decoder, 21>& TWSAPI::decoders() {
    // Indexed by message id; nullptr where no message has that id.
    static const std::array<Decoder, 21> table{
        nullptr,                       // 0
        &TWSAPI::getTickPrice,         // 1 TICK_PRICE
        &TWSAPI::getTickSize,          // 2 TICK_SIZE
        &TWSAPI::getOrderStatus,       // 3 ORDER_STATUS
        &TWSAPI::getErrorMsg,          // 4 ERR_MSG
        &TWSAPI::getOpenOrder,         // 5 OPEN_ORDER
        &TWSAPI::getAccountValue,      // 6 ACCT_VALUE
        &TWSAPI::getPortfolioValue,    // 7 PORTFOLIO_VALUE
        &TWSAPI::getAccountTime,       // 8 ACCT_UPDATE_TIME
        &TWSAPI::getNextValidId,       // 9 NEXT_VALID_ID
        &TWSAPI::getContractData,      // 10 CONTRACT_DATA
        &TWSAPI::getExecutionData,     // 11 EXECUTION_DATA
        &TWSAPI::getMarketDepth,       // 12 MARKET_DEPTH
        &TWSAPI::getMarketDepthL2,     // 13 MARKET_DEPTH_L2
        &TWSAPI::getNewsBulletin,      // 14 NEWS_BULLETINS
        &TWSAPI::getManagedAccounts,   // 15 MANAGED_ACCTS
        &TWSAPI::getFAData,            // 16 RECEIVE_FA
        &TWSAPI::getHistoricalData,    // 17 HISTORICAL_DATA
        &TWSAPI::getBondContractData,  // 18 BOND_CONTRACT_DATA
        &TWSAPI::getScannerParameters, // 19 SCANNER_PARAMETERS
        &TWSAPI::getScannerData,       // 20 SCANNER_DATA
    };
    return table;
}

// Decodes as many messages as the buffer holds. Id, version and body are separate stages, kept in
// dispatch_ between calls, and each commits its position when it is complete. If only half a body
// has arrived, the next call goes straight back to the decoder and reads the body again from its
// start, without reading id and version twice.
void TWSAPI::processMessages() {
    // Keeps the engine alive until the loop ends, whatever the callbacks made by the decoders let
    // go of.
    auto self = shared_from_this();
    if (!stopwatch_) {
        stopwatch_ = std::make_unique<chronel::ElapsedTimer>();
        stopwatch_->StartTiming();
    }
    // Compared again after each step that may lose the connection. Once the number differs, the
    // buffer and the dispatch state no longer belong to this run, so the method leaves without
    // committing or rewinding.
    const uint64_t generation = generation_;
    try {
        if (state_ != ConnConnected) {
            // False means that the greeting has not fully arrived. On true the loop below carries
            // on, as the first messages may already be in the same buffer.
            if (!handshake()) {
                codec_.rewindToCommit();
                return;
            }
            if (generation != generation_) return;
        }
        while (codec_.hasUnread()) {
            if (dispatch_ == DispatchState::AwaitingMessageId) {
                const int32_t id = codec_.readLong();
                if (codec_.incomplete()) break;
                // Stored only after the incomplete check, so that a half-received number does not
                // become the id.
                messageId_ = id;
                codec_.commitParsePosition();
                dispatch_ = DispatchState::AwaitingVersion;
            }
            if (dispatch_ == DispatchState::AwaitingVersion) {
                const int32_t version = codec_.readLong();
                if (codec_.incomplete()) break;
                version_ = version;
                codec_.commitParsePosition();
                dispatch_ = DispatchState::InDecoder;
            }
            // Without a decoder there is no way to tell where the message ends and the next one
            // begins, so the stream cannot be picked up again and the connection is given up. The
            // check also keeps the table index in range.
            if (messageId_ < 1 || messageId_ > 20) {
                disconnect(invalidMessageText());
                return;
            }
            const Decoder decoder = decoders()[static_cast<size_t>(messageId_)];
            if (decoder == nullptr) notYetDecoded();
            // False means that the rest of the body is still to come. dispatch_ stays at
            // InDecoder, and the rewind after the loop puts back what was read.
            if (!(this->*decoder)(version_)) break;
            if (generation != generation_) return; // the connection went while the message was handled
            ++messageCount_;
            // The limit is ten seconds in microseconds, hence the division by 10.0: 250 messages
            // are logged as 25.0 per second. Count and timer start afresh even when the log level
            // hides the line.
            if (stopwatch_->ElapsedTimeMicroseconds() >= 10000000.0f) {
                if (logs(korvanesp::LogLevelMedium))
                    logMessage("Event rate per second = " + platform::FormatNumber(messageCount_ / 10.0, "0.0"),
                               korvanesp::LogLevelMedium);
                messageCount_ = 0;
                stopwatch_->StartTiming();
            }
            // Only now is the message used up. A commit before the decoder had finished would lose
            // the part already read of a message that comes in pieces.
            codec_.commitParsePosition();
            dispatch_ = DispatchState::AwaitingMessageId;
        }
        // Gives back the bytes of a field or body that was cut short. After a complete message
        // there is nothing to give back.
        codec_.rewindToCommit();
    } catch (const platform::Error& e) {
        // A failure that comes after the connection has changed is dropped, so that it is not
        // reported against the new one.
        if (generation != generation_) return;
        reportDecoderFailure(e.number(), e.description());
    } catch (const std::exception& e) {
        if (generation != generation_) return;
        // Standard exceptions carry no error number, so they are reported under Unexpected with
        // their own text.
        reportDecoderFailure(platform::errors::Unexpected, e.what());
    }
}

// Reads the greeting in two committed steps, so that a call after a partial arrival goes on where
// the last one stopped. When it is complete, the method restores what the engine had asked for
// before. Returns false only while data is still to come.
bool TWSAPI::handshake() {
    if (handshake_ == Handshake::AwaitingServerVersion) {
        const int32_t version = codec_.readLong();
        if (codec_.incomplete()) return false;
        // Kept as a member because the next step depends on it, and that step may run in a later
        // call.
        serverVersion_ = version;
        codec_.commitParsePosition();
        handshake_ = Handshake::AwaitingTime;
    }
    if (handshake_ == Handshake::AwaitingTime) {
        // Only servers from version 20 on send the time. Waiting for it from an older one would
        // stall the handshake or swallow part of the first message.
        if (serverVersion_ >= 20) {
            (void)codec_.readString(); // the workstation's time: not used
            if (codec_.incomplete()) return false;
        }
        codec_.commitParsePosition();
        handshake_ = Handshake::Done;
    }
    // Must come before the calls below: submitNextContractDetailsRequest, for one, returns without
    // sending unless the state is ConnConnected.
    state_ = ConnConnected;
    dispatch_ = DispatchState::AwaitingMessageId;
    const uint64_t generation = generation_;
    logMessage("Connection to TWS successful", korvanesp::LogLevelLow);
    SetServerLogLevel(twsLogLevel_);
    reRequestMarketData(true);
    reRequestMarketDepth(true);
    // Sends a request that the lost connection cut off again, or else starts the first one queued
    // while there was no connection.
    submitNextContractDetailsRequest();
    // One of the calls above may have ended the connection. True is still right, since the
    // greeting was read; processMessages compares the generation itself and stops.
    if (generation != generation_) return true;
    // Skipped on the first connection, when there are no earlier orders to ask about. The flag is
    // set only after this test.
    if (connectedBefore_) requestOrdersAgain();
    connectedBefore_ = true;
    if (generation != generation_) return true;
    // Comes last, when the engine's own repeated requests have been made.
    Connected();
    return true;
}

// Builds the text for the disconnect: id, version and both buffer positions, then what the buffer
// still holds.
std::string TWSAPI::invalidMessageText() const {
    std::string text = "Invalid message code from TWS: msgID=" + std::to_string(messageId_) +
                       " version=" + std::to_string(version_) + "\r\nmIndexIn=" + std::to_string(codec_.writeIndex()) +
                       " mInputIndex=" + std::to_string(codec_.readIndex()) + "\r\nBuffer contents: \r\n";
    const std::string_view held = codec_.held();
    // Fifty characters to a line, each line led by its offset: 0000, 0050, 0100. The last line may
    // be shorter, as substr stops at the end of the text.
    for (size_t i = 0; i < held.size(); i += 50) {
        text += platform::FormatNumber(static_cast<double>(i), "0000");
        text += "  ";
        text += FieldCodec::visibleText(held.substr(i, 50));
        if (i + 50 < held.size()) text += "\r\n";
    }
    return text;
}

// Throws instead of returning, so that processMessages does not call through a null decoder. The
// error is then handled there like any other decoder failure.
void TWSAPI::notYetDecoded() const {
    throw platform::Error(platform::errors::Unexpected, "",
                          "Message not handled by this engine: msgID=" + std::to_string(messageId_));
}

bool TWSAPI::getAccountValue(int32_t version) {
    std::string key(codec_.readString());
    std::string value(codec_.readString());
    std::string currency(codec_.readString());
    std::string account = version >= 2 ? std::string(codec_.readString()) : std::string();
    if (codec_.incomplete()) return false;
    // The values go into the log record and nowhere else, which is why the strings can be moved.
    // At lower log levels they are read only to keep the stream in step.
    if (logs(korvanesp::LogLevelHigh)) {
        auto r = record<TWSSocketMsgAcctValue>(ACCT_VALUE, version);
        r->key = std::move(key);
        r->value = std::move(value);
        r->currencyCode = std::move(currency);
        r->accountName = std::move(account);
        notifyRecord(r, ValueTypeTWSSocketMsgAcctValue);
    }
    return true;
}

// The message grew with its versions: local symbol from 2, average cost and profit figures from 3,
// account from 4. Each is read only where it was sent, as an extra read would take fields from the
// next message; otherwise the value stays 0 or empty.
bool TWSAPI::getPortfolioValue(int32_t version) {
    std::string symbol(codec_.readString());
    std::string secType(codec_.readString());
    std::string expiry(codec_.readString());
    const double strike = codec_.readDouble();
    std::string right(codec_.readString());
    std::string currency(codec_.readString());
    std::string localSymbol = version >= 2 ? std::string(codec_.readString()) : std::string();
    const int32_t position = codec_.readLong();
    const double marketPrice = codec_.readDouble();
    const double marketValue = codec_.readDouble();
    double averageCost = 0, unrealizedPNL = 0, realizedPNL = 0;
    if (version >= 3) {
        averageCost = codec_.readDouble();
        unrealizedPNL = codec_.readDouble();
        realizedPNL = codec_.readDouble();
    }
    std::string account = version >= 4 ? std::string(codec_.readString()) : std::string();
    if (codec_.incomplete()) return false;

    // The message has been read in full, so true is returned even when nobody takes the position.
    // False would make processMessages wait for more data.
    if (!consumer_) return true;
    auto spec = consumer_->NewContractSpecifier();
    if (!spec) return true;
    spec->Locked(true);
    spec->Symbol(symbol);
    spec->SecType(secTypeFromString(secType));
    spec->Expiry(expiry);
    spec->Strike(strike);
    spec->Right(optionRightFromString(right));
    spec->CurrencyCode(currency);
    if (version >= 2) spec->LocalSymbol(localSymbol);
    updatePortfolioValue(spec, position, marketPrice, marketValue, averageCost, unrealizedPNL, realizedPNL, account);
    if (logs(korvanesp::LogLevelHigh)) {
        auto r = record<TWSSocketMsgPortfolioValue>(PORTFOLIO_VALUE, version);
        r->symbol = spec->Symbol();
        // This is the text as received, while getContractData records the number of the enum
        // value.
        r->sectype = secType;
        r->expiry = spec->Expiry();
        r->strike = spec->Strike();
        r->right = right;
        r->currencyCode = spec->CurrencyCode();
        r->localSymbol = spec->LocalSymbol();
        r->position = position;
        r->marketPrice = marketPrice;
        r->marketValue = marketValue;
        r->averageCost = averageCost;
        r->unrealizedPNL = unrealizedPNL;
        r->realizedPNL = realizedPNL;
        r->accountName = account;
        notifyRecord(r, ValueTypeTWSSocketMsgPortfolioValue);
    }
    return true;
}

// The time is used for the log record only.
bool TWSAPI::getAccountTime(int32_t version) {
    std::string time(codec_.readString());
    if (codec_.incomplete()) return false;
    if (logs(korvanesp::LogLevelHigh)) {
        auto r = record<TWSSocketMsgAcctUpdateTime>(ACCT_UPDATE_TIME, version);
        r->accountTime = std::move(time);
        notifyRecord(r, ValueTypeTWSSocketMsgAcctUpdateTime);
    }
    return true;
}

bool TWSAPI::getNextValidId(int32_t version) {
    const int32_t id = codec_.readLong();
    if (codec_.incomplete()) return false;
    // Order ids start at OrderIdBase, because the ids below it belong to market data, depth and
    // historical requests and reactToError tells them apart by range. A lower id from the
    // workstation is raised to the base; a higher one is taken as it is.
    nextOrderId_ = id < OrderIdBase ? OrderIdBase : id;
    if (logs(korvanesp::LogLevelHigh)) {
        auto r = record<TWSSocketMsgNextValidId>(NEXT_VALID_ID, version);
        // The record shows the id that was sent, not the raised one.
        r->id = id;
        notifyRecord(r, ValueTypeTWSSocketMsgNextValidId);
    }
    return true;
}

bool TWSAPI::getNewsBulletin(int32_t version) {
    const int32_t newsID = codec_.readLong();
    const int32_t newsType = codec_.readLong();
    std::string message(codec_.readString());
    std::string exchange(codec_.readString());
    if (codec_.incomplete()) return false;
    // The event carries a 16-bit id: keep the low 16 bits rather than failing the stream.
    updateNewsBulletin(static_cast<int16_t>(newsID), newsType, message, exchange);
    if (logs(korvanesp::LogLevelHigh)) {
        auto r = record<TWSSocketMsgNewsBulletins>(NEWS_BULLETINS, version);
        // The full number is kept here. An id of 65537, for example, reaches the event above as 1.
        r->newsID = newsID;
        r->newsType = newsType;
        r->newsMessage = message;
        r->originatingExch = exchange;
        notifyRecord(r, ValueTypeTWSSocketMsgNewsBulletins);
    }
    return true;
}

bool TWSAPI::getManagedAccounts(int32_t version) {
    std::string accounts(codec_.readString());
    if (codec_.incomplete()) return false;
    // The message carries no time of its own, so the accounts are passed on with the local time of
    // their arrival.
    managedAccounts(velmora::getTimestamp(), accounts);
    if (logs(korvanesp::LogLevelHigh)) {
        auto r = record<TWSSocketMsgManagedAccts>(MANAGED_ACCTS, version);
        r->accountsList = accounts;
        notifyRecord(r, ValueTypeTWSSocketMsgManagedAccts);
    }
    return true;
}

bool TWSAPI::getFAData(int32_t version) {
    const int32_t type = codec_.readLong();
    std::string xml(codec_.readString());
    // Checked before FAData is called, so that data arriving in pieces is delivered once and
    // whole.
    if (codec_.incomplete()) return false;
    FAData(type, xml);
    if (logs(korvanesp::LogLevelHigh)) {
        auto r = record<TWSSocketMsgReceiveFa>(RECEIVE_FA, version);
        r->DataType = type;
        r->XMLData = xml;
        notifyRecord(r, ValueTypeTWSSocketMsgReceiveFa);
    }
    return true;
}

bool TWSAPI::getScannerParameters(int32_t) {
    (void)codec_.readString();
    // The text is read and dropped. The result still matters, because a long text can take several
    // reads to arrive.
    return !codec_.incomplete();
}

bool TWSAPI::getScannerData(int32_t) {
    // Read in step and delivered to nobody. Each row is committed as it completes, so that an answer
    // of many rows that comes in pieces is not read again from its start.
    auto& p = scannerParse_;
    // Kept in the engine between calls. Each time the decoder returns false, the next call resumes
    // at the first row that was not complete.
    if (!p.headerRead) {
        (void)codec_.readLong(); // ticker id
        const int32_t elements = codec_.readLong();
        if (codec_.incomplete()) return false;
        // Set together with the commit below. If one were done without the other, the next call
        // would read the header twice or take row data for a header.
        p.headerRead = true;
        p.rowsLeft = elements;
        codec_.commitParsePosition();
    }
    // The count goes down only after a row is committed. When a row is cut short the method
    // returns first, so that row is still counted and is read again in full. With a count of 0 or
    // less the message ends at its header.
    for (; p.rowsLeft > 0; --p.rowsLeft) {
        (void)codec_.readLong(); // rank
        for (int field = 0; field < 3; ++field)
            (void)codec_.readString(); // symbol, security type, expiry
        (void)codec_.readDouble();     // strike
        for (int field = 0; field < 9; ++field)
            (void)codec_.readString(); // right, exchange, currency ... projection
        if (codec_.incomplete()) return false;
        codec_.commitParsePosition();
    }
    // Cleared for the next scanner message, which has to read its own header.
    p = ScannerParseState{};
    return true;
}

// ---- error messages ----

bool TWSAPI::getErrorMsg(int32_t version) {
    // Goes into the error text to show how far decoding got: 100 for the id, 200 for the code, 300
    // for the text. As it is not changed again, 300 also covers failures in reactToError and in
    // the logging.
    int failpoint = 100;
    try {
        const int32_t id = codec_.readLong();
        failpoint = 200;
        const int32_t code = codec_.readLong();
        failpoint = 300;
        std::string text(codec_.readString());
        // Must come before the reaction, which may end requests or release tickers and so has to
        // happen once per message.
        if (codec_.incomplete()) return false;
        reactToError(id, code, text);
        if (logs(korvanesp::LogLevelHigh)) {
            auto r = record<TWSSocketMsgErrMsg>(ERR_MSG, version);
            r->id = id;
            r->errorCode = code;
            r->errorMsg = text;
            notifyRecord(r, ValueTypeTWSSocketMsgErrMsg);
        }
    } catch (const platform::Error& e) {
        rethrowAt("getErrorMsg", failpoint, e);
    }
    return true;
}

// Returns nothing, so that reactToError can leave a case with a single return statement that also
// logs the message.
void TWSAPI::ownerGone(int32_t id, int32_t errorCode, const std::string& errorMsg) {
    logMessage("Error " + std::to_string(errorCode) + " from TWS for id " + std::to_string(id) +
                   ", which nothing here owns: " + errorMsg,
               korvanesp::LogLevelLow);
}

// The id says what kind of request is meant: negative for contract details, then market data,
// depth from MarketDepthIdBase, historical data from HistoricalIdBase, and orders from
// OrderIdBase. Codes with a reaction of their own are handled in the switch, order errors after
// it, and the rest goes to the consumer.
void TWSAPI::reactToError(int32_t id, int32_t errorCode, const std::string& errorMsg) {
    // The owner of a subscription's error, or none: a message about a request that is gone is only logged.
    auto marketDataOwner = [&](int32_t requestId) -> int32_t {
        // The result is -1 for an id of another kind, a slot outside the table or a slot no longer
        // in use, so callers need only test for a negative slot.
        if (requestId < 0 || requestId >= MarketDepthIdBase) return -1;
        const int32_t slot = TickerTable::slotOfMarketDataId(requestId);
        return tickers_.contains(slot) && tickers_[slot].inUse ? slot : -1;
    };
    // The same as above for depth ids. One ticker slot serves both kinds of id, so the two ranges
    // must be mapped back separately.
    auto depthOwner = [&](int32_t requestId) -> int32_t {
        if (requestId < MarketDepthIdBase || requestId >= HistoricalIdBase) return -1;
        const int32_t slot = TickerTable::slotOfDepthId(requestId);
        return tickers_.contains(slot) && tickers_[slot].inUse ? slot : -1;
    };

    switch (errorCode) {
    case 101: {
        const int32_t slot = marketDataOwner(id);
        // The slot holds its reader weakly. A reader that has gone is treated like a slot without
        // an owner.
        auto reader = slot >= 0 ? tickers_[slot].reader.lock() : nullptr;
        if (!reader) return ownerGone(id, errorCode, errorMsg);
        reader->notifyMarketDataError("Maximum number of tickers reached");
        return;
    }
    case 200: {
        if (id < 0) {
            // The end of a contract-details answer: the sentinel's refusal, or the request's own.
            if (!currentContract_) return ownerGone(id, errorCode, errorMsg);
            // After at least one row this means success, and the error text is not passed on.
            // Without rows the text is the reason the requester gets.
            processContractError(errorMsg);
            return;
        }
        if (id < MarketDepthIdBase) {
            const int32_t slot = marketDataOwner(id);
            if (slot < 0) return ownerGone(id, errorCode, errorMsg);
            // The reader is fetched before the slot is released, as the slot's contents cannot be
            // relied on afterwards.
            auto reader = tickers_[slot].reader.lock();
            releaseTicker(slot);
            if (reader) {
                // The reader learns that its slot is gone before it hears of the error, so that
                // its error handling does not still count on the slot.
                reader->marketDataSlotReleased();
                reader->notifyMarketDataError(errorMsg);
            }
            return;
        }
        if (id < HistoricalIdBase) {
            const int32_t slot = depthOwner(id);
            if (slot < 0) return ownerGone(id, errorCode, errorMsg);
            // Only depth is switched off. The slot stays in use, since the same ticker may still
            // carry market data.
            tickers_[slot].marketDepth = false;
            if (auto reader = tickers_[slot].reader.lock()) reader->notifyMarketDepthError(errorMsg);
            return;
        }
        return ownerGone(id, errorCode, errorMsg);
    }
    case 309: {
        const int32_t slot = depthOwner(id);
        auto reader = slot >= 0 ? tickers_[slot].reader.lock() : nullptr;
        if (!reader) return ownerGone(id, errorCode, errorMsg);
        reader->notifyMarketDepthError("Max market depth requests exceeded");
        return;
    }
    case 162:
        return historicalError(id, errorMsg);
    case 165:
        logMessage("Connected to IB Historical Market Data Service", korvanesp::LogLevelLow);
        return;
    case 316:
        reRequestMarketDepth(true);
        return;
    case 317:
        reRequestMarketDepth(false);
        return;
    case 321:
        // This code can concern other kinds of request too. Only ids in the historical range are
        // acted on here; the others are left without a reaction.
        if (id >= HistoricalIdBase && id < OrderIdBase) historicalError(id, errorMsg);
        return;
    case 1100:
        // This is the workstation's own link to IB, not the socket to the workstation, so the
        // connection state and the contract queue are left alone.
        ConnectionToIBClosed();
        logMessage("Connection to IB has been lost", korvanesp::LogLevelLow);
        return;
    case 1101:
    case 1102: {
        const uint64_t generation = generation_;
        // With 1101 the subscriptions were lost and have to be made again; with 1102 they
        // survived. Orders are asked for again in both cases.
        if (errorCode == 1101) {
            reRequestMarketData(false);
            reRequestMarketDepth(true);
        }
        requestOrdersAgain();
        // If the connection went during those requests, no recovery is announced.
        if (generation != generation_) return;
        ConnectionToIBRecovered();
        logMessage(errorCode == 1101 ? "Connection to IB recovered: market data re-established"
                                     : "Connection to IB recovered: no loss of data",
                   korvanesp::LogLevelLow);
        return;
    }
    default:
        break;
    }
    // Status notices about data services, not failures: they are logged and do not reach the
    // consumer as errors.
    if (errorCode >= 2103 && errorCode <= 2108) return logMessage(errorMsg, korvanesp::LogLevelLow);
    // For these codes the id is an order's. The ranges include both ends: 121 is an order error,
    // while 122 goes on to the consumer. A code handled in the switch above does not get this far.
    const bool isOrderError = (errorCode >= 109 && errorCode <= 121) || (errorCode >= 125 && errorCode <= 130) ||
                              errorCode == 132 || errorCode == 137 || errorCode == 140 || errorCode == 141 ||
                              errorCode == 144 || (errorCode >= 152 && errorCode <= 154) || errorCode == 157 ||
                              errorCode == 160 || errorCode == 201 || errorCode == 202 ||
                              (errorCode >= 312 && errorCode <= 315) || errorCode == 325 || errorCode == 328 ||
                              errorCode == 334 || errorCode == 337 || errorCode == 339 || errorCode == 343;
    if (isOrderError) return orderError(id, errorCode, errorMsg);
    // The message's id is not passed on. Without a consumer the error is dropped here.
    if (consumer_) consumer_->ServiceProviderError(errorCode, errorMsg, -1);
}

} // namespace brokerlink
