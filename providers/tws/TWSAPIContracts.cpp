// The engine's contract-details queue: one request on the wire at a time, the end of each answer marked by
// a sentinel request that the workstation refuses, the answers turned into the trading library's contracts
// and the library's own records of what each contract permits.
#include "collections/Queue.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Variant.h"
#include "providers/tws/EnumTexts.h"
#include "providers/tws/TWSAPI.h"
#include "providers/tws/TWSSocketMsg.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IContractSpecifier.h"

#include <cmath>
#include <exception>

namespace brokerlink {

namespace {

// Empty pieces are kept: "AON,,DAY" gives "AON", "" and "DAY", and an empty text gives one empty
// string, not an empty list. Callers have to allow for that.
std::vector<std::string> split(std::string_view text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        out.emplace_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

// What one word of the workstation's order-type list adds when it is not itself an order type:
// bits to be merged into the attribute mask and the time-in-force mask of the contract's record.
struct OrderTypePiece {
    std::string_view text;
    int32_t attributes;
    int32_t tifs;
};

// A sum such as 512 + 134217728 sets two separate bits for one word. Rows with 0 and 0 add
// nothing, but they are needed: a word that is missing here is logged as unknown by
// getContractData.
constexpr OrderTypePiece orderTypePieces[] = {
    {"AON", 16384, 0},
    {"DAY", 0, 1},
    {"DIS", 256, 0},
    {"ELECONLY", 131072, 0},
    {"FIRMONLY", 262144, 0},
    {"GAT", 512 + 134217728, 0},
    {"GTC", 0, 2},
    {"GTD", 1024 + 268435456, 0},
    {"GTT", 1024 + 268435456, 0},
    {"HID", 128, 0},
    {"ICE", 32, 0},
    {"IOC", 0, 4},
    {"RTH", 64 + 2048, 0},
    {"SWEEP", 16, 0},
    {"ALGO", 0, 0},
    {"AVGCOST", 0, 0},
    {"BASKET", 0, 0},
    {"COND", 0, 0},
    {"CONDORDER", 0, 0},
    {"NONALGO", 0, 0},
    {"OCA", 0, 0},
    {"OPG", 0, 0},
    {"OPGREROUT", 0, 0},
    {"TIMEPRIO", 0, 0},
};

// Takes the year from the first four characters, the month from the next two and the day from the
// last two, so "20050318" gives 2005, 3 and 18. A text that is too short or holds a non-digit
// throws. getContractData does not catch this, so it ends up in processMessages as a decoder
// failure.
platform::Date expiryDate(const std::string& expiry) {
    if (expiry.size() < 6) throw platform::Error(platform::vberr::TypeMismatch, "", "Type mismatch");
    // Each character is checked before std::stoi runs, because stoi by itself would accept a
    // leading blank or sign and would stop quietly at the first letter.
    auto digits = [&](size_t pos, size_t len) {
        const std::string part = expiry.substr(pos, len);
        for (char c : part)
            if (c < '0' || c > '9') throw platform::Error(platform::vberr::TypeMismatch, "", "Type mismatch");
        return std::stoi(part);
    };
    return platform::DateSerial(digits(0, 4), digits(4, 2), digits(expiry.size() - 2, 2));
}

} // namespace

// Counts only the waiting requests; the one held in currentContract_ has already left the queue.
// The queue is made on first use, hence the null check.
int32_t TWSAPI::queuedContractRequests() const {
    return contractQueue_ ? contractQueue_->count() : 0;
}

// A request that fails the checks is answered at once through the requester and does not enter the
// queue. A valid one joins the end and goes out straight away if the connection is up and no other
// request is under way.
void TWSAPI::RequestContract(const std::shared_ptr<korvanesp::IContractSpecifier>& contractSpec,
                             const std::shared_ptr<korvanesp::IContracts>& contracts,
                             const std::shared_ptr<ContractDetailsRequester>& requester) {
    // Holds the engine until the call ends, even if a requester's callback lets go of the last
    // other reference to it.
    auto self = shared_from_this();
    korvanesp::reportingErrors(
        [&] {
            auto entry = std::make_shared<TWSContractDetailsRequestQueueEntry>();
            entry->contractSpec = contractSpec;
            entry->korvaneContracts = contracts;
            entry->requester = requester;
            // A null specifier counts as SecTypeNone. The range check relies on that value lying
            // outside Stock to Index, because contractSpec is dereferenced right after it.
            const auto secType = contractSpec ? contractSpec->SecType() : korvanesp::SecTypeNone;
            if (secType < korvanesp::SecTypeStock || secType > korvanesp::SecTypeIndex) {
                if (requester) requester->contractSpecifierInvalid(*entry, "security type must be supplied");
                return;
            }
            if (contractSpec->Symbol().empty() && contractSpec->LocalSymbol().empty()) {
                if (requester)
                    requester->contractSpecifierInvalid(*entry, "either symbol or local symbol must be supplied");
                return;
            }
            // Made only when the first valid request arrives, which is why the other methods test
            // contractQueue_ for null.
            if (!contractQueue_) {
                contractQueue_ = collections::createQueue();
                contractQueue_->initialCapacity(20);
            }
            contractQueue_->addToEnd(platform::Variant(entry));
            // Does nothing while disconnected or while another request is out. The entry then
            // waits until the handshake or the end of the current request makes this call again.
            submitNextContractDetailsRequest();
        },
        fatalAt("RequestContract"));
}

// Keeps the rule of one request on the wire. It is called when a request is queued, when one ends
// and when a handshake completes, and it is harmless to call at other times: with nothing to send
// it returns.
void TWSAPI::submitNextContractDetailsRequest() {
    int failpoint = 0;
    try {
        if (state_ != ConnConnected) return;
        if (currentContract_) {
            // A request whose answer a lost connection cut off goes out again on the new one.
            if (currentContractSent_) return;
            // The repeated request brings its whole answer again, so rows kept from the broken one
            // would be delivered twice. With sentinelSent_ cleared, the first new row sends a
            // fresh sentinel on the new connection.
            currentContract_->localContracts.clear();
            sentinelSent_ = false;
            failpoint = 200;
            sendContractDataRequest();
            return;
        }
        if (!contractQueue_ || contractQueue_->count() == 0) return;
        failpoint = 100;
        // currentContract_ must be set before the send, which reads the request from there. From
        // here on the entry is no longer in the queue, so only this member keeps it.
        currentContract_ = std::dynamic_pointer_cast<TWSContractDetailsRequestQueueEntry>(
            contractQueue_->removeFromFront().objectValue());
        currentContract_->localContracts.clear();
        sentinelSent_ = false;
        failpoint = 200;
        sendContractDataRequest();
    } catch (const platform::Error& e) {
        // Number and source stay as they were and only the text grows. As this method and
        // processContractError can call each other, one failure may carry several such prefixes,
        // the outermost first.
        throw platform::Error(e.number(), e.source(),
                              "TWSAPI::submitNextContractDetailsRequest(failpoint=" + std::to_string(failpoint) +
                                  "): " + e.description());
    }
}

void TWSAPI::sendContractDataRequest() {
    const auto& spec = currentContract_->contractSpec;
    spec->Locked(true);
    // Set before anything is written, so that a further call of submitNextContractDetailsRequest
    // sees the request as out and does not send it twice.
    currentContractSent_ = true;
    const std::string exchange = spec->Exchange();
    // An empty exchange is allowed and is sent as it is. A bad one is answered here without using
    // the wire.
    if (!exchange.empty() && !isValidExchange(exchange)) {
        // This lets go of the current entry and may already start the next one. spec is a
        // reference into the old entry, so it must not be used after this call.
        processContractError("invalid exchange");
        return;
    }
    codec_.writeStringField(REQ_CONTRACT_DATA);
    codec_.writeStringField(1);
    codec_.writeStringField(spec->Symbol());
    codec_.writeStringField(secTypeToString(spec->SecType()));
    // Only year and month are sent: "20050318" goes out as "200503". A shorter or empty expiry
    // goes out unchanged.
    codec_.writeStringField(spec->Expiry().substr(0, 6));
    codec_.writeDoubleField(spec->Strike());
    codec_.writeStringField(optionRightToString(spec->Right()));
    codec_.writeStringField(exchange);
    codec_.writeStringField(spec->CurrencyCode());
    codec_.writeStringField(spec->LocalSymbol());
    codec_.sendMessage();
}

// Ends the current request, in success as well as in failure, because a finished answer also
// arrives as an error message. The collected rows decide: with at least one row the requester gets
// contractsLoaded and the message is ignored, with none it gets contractSpecifierInvalid and the
// message.
void TWSAPI::processContractError(const std::string& message) {
    int failpoint = 0;
    try {
        // The request is taken out and the flags are cleared before the requester is called. If
        // its callback asks for another contract, that request finds the wire free and can go out
        // at once; the submit call at the end then sees it and returns.
        auto request = std::move(currentContract_);
        currentContract_.reset();
        sentinelSent_ = false;
        currentContractSent_ = false;
        if (request) {
            // The requester is held weakly. If it is gone, its answer is dropped and the queue
            // still moves on.
            if (auto requester = request->requester.lock()) {
                if (!request->localContracts.empty()) {
                    failpoint = 100;
                    requester->contractsLoaded(*request);
                } else {
                    failpoint = 200;
                    requester->contractSpecifierInvalid(*request, message);
                }
            }
        }
        failpoint = 300;
        submitNextContractDetailsRequest();
    } catch (const platform::Error& e) {
        throw platform::Error(e.number(), e.source(),
                              "TWSAPI::processContractError(failpoint=" + std::to_string(failpoint) +
                                  "): " + e.description());
    }
}

// Everything is gathered in a local list before the first callback runs. A requester that queues a
// new request from cancelRequest therefore adds to an emptied queue, and this loop does not cancel
// it.
void TWSAPI::cancelContractDetailsRequests(const std::string& reason) {
    // The current request too: no answer to it can come on a connection that will not be made again.
    std::vector<std::shared_ptr<TWSContractDetailsRequestQueueEntry>> gone;
    if (currentContract_) gone.push_back(std::move(currentContract_));
    currentContract_.reset();
    sentinelSent_ = false;
    currentContractSent_ = false;
    while (contractQueue_ && contractQueue_->count() > 0)
        gone.push_back(std::dynamic_pointer_cast<TWSContractDetailsRequestQueueEntry>(
            contractQueue_->removeFromFront().objectValue()));
    for (const auto& entry : gone)
        if (auto requester = entry->requester.lock()) requester->cancelRequest(*entry, reason);
}

// Returns false if the message has not fully arrived; processMessages then rewinds and calls again
// with more data. So no state may change before the incomplete check, or it would change once per
// attempt.
bool TWSAPI::getContractData(int32_t version) {
    std::string symbol(codec_.readString());
    std::string secType(codec_.readString());
    std::string expiry(codec_.readString());
    const double strike = codec_.readDouble();
    std::string right(codec_.readString());
    std::string exchange(codec_.readString());
    std::string currency(codec_.readString());
    std::string localSymbol(codec_.readString());
    std::string marketName(codec_.readString());
    std::string tradingClass(codec_.readString());
    const int32_t contractId = codec_.readLong();
    const double minimumTick = codec_.readDouble();
    const int32_t multiplier = codec_.readLong();
    std::string orderTypes(codec_.readString());
    std::string validExchanges(codec_.readString());
    // The field exists from version 2 on. Reading it for version 1 would eat into the next
    // message; the 0 is replaced further down.
    int32_t magnifier = version >= 2 ? codec_.readLong() : 0;
    if (codec_.incomplete()) return false;
    if (!consumer_) return true;

    auto record = std::make_shared<Contract>();
    auto contract = consumer_->NewContract();
    auto spec = consumer_->NewContractSpecifier();
    if (!contract || !spec) return true; // a consumer that makes none takes no contracts
    spec->Symbol(symbol);
    spec->SecType(secTypeFromString(secType));
    spec->Expiry(expiry);
    spec->Strike(strike);
    spec->Right(optionRightFromString(right));
    spec->Exchange(exchange);
    spec->CurrencyCode(currency);
    spec->LocalSymbol(localSymbol);
    contract->Specifier(spec);
    if (!expiry.empty()) contract->ExpiryDate(expiryDate(expiry));
    contract->MarketName(marketName);
    contract->TradingClass(tradingClass);
    contract->ContractID(contractId);

    // Each word is tried as an order type first and looked up in the table only if it is none.
    // From the table, "AON" adds attribute 16384 and "IOC" adds time in force 4.
    for (const auto& piece : split(orderTypes)) {
        const auto type = orderTypeFromString(piece);
        if (type != korvanesp::OrderTypeNone) {
            record->permittedOrderTypes |= type;
            continue;
        }
        bool known = false;
        for (const auto& p : orderTypePieces) {
            if (p.text != piece) continue;
            record->permittedOrderAttributes |= p.attributes;
            record->permittedOrderTifs |= p.tifs;
            known = true;
            break;
        }
        if (!known && !piece.empty())
            logMessage("Unknown order type " + piece + " received from TWS", korvanesp::LogLevelLow);
    }
    contract->ValidExchanges(split(validExchanges));

    // Version 1 sends no magnifier, so it is derived from the currency: 100 for GBP and 1 for
    // everything else.
    if (version < 2) magnifier = spec->CurrencyCode() == "GBP" ? 100 : 1;
    // A magnifier the workstation cannot mean (0 or less) would fail the division and end the shared
    // connection: it counts as 1.
    if (magnifier <= 0) magnifier = 1;
    record->priceMagnifier = magnifier;
    // Multiplier and tick are scaled in opposite directions, so that tick times multiplier keeps
    // its value. With magnifier 100, a multiplier of 1000 becomes 10 and a tick of 0.005 becomes
    // 0.5.
    contract->Multiplier(static_cast<int32_t>(std::nearbyint(static_cast<double>(multiplier) / magnifier)));
    contract->MinimumTick(minimumTick * magnifier);
    record->korvaneContract = contract;

    if (currentContract_) {
        // The sentinel goes out with the first row and not with the request. A request refused
        // outright sends no rows and ends by its own error; a sentinel sent up front would then
        // bring a second error, which would end the next request in the queue.
        if (!sentinelSent_) {
            sentinelSent_ = true;
            // The same ten fields in the same order as in sendContractDataRequest. A change to the
            // layout there has to be made here too.
            for (const char* field : {"9", "1", "ES", "FUT", "200501", "0", "", "LIFFE", "GBP", ""})
                codec_.writeStringField(field);
            codec_.sendMessage();
        }
        currentContract_->localContracts.push_back(record);
    }

    // The record holds tick and multiplier as received, before the magnifier was applied, so they
    // can differ from the values on the contract.
    if (logs(korvanesp::LogLevelHigh)) {
        auto r = std::make_shared<TWSSocketMsgContractData>();
        r->msgType = CONTRACT_DATA;
        r->version = version;
        r->symbol = spec->Symbol();
        r->sectype = std::to_string(static_cast<int32_t>(spec->SecType()));
        r->expiry = spec->Expiry();
        r->strike = spec->Strike();
        r->right = std::to_string(static_cast<int32_t>(spec->Right()));
        r->exchange = spec->Exchange();
        r->currencyCode = spec->CurrencyCode();
        r->localSymbol = spec->LocalSymbol();
        r->marketName = marketName;
        r->tradingClass = tradingClass;
        r->contractID = contractId;
        r->minimumTick = minimumTick;
        r->multiplier = multiplier;
        r->orderTypes = orderTypes;
        r->validExchanges = validExchanges;
        notifyRecord(r, ValueTypeTWSSocketMsgContractData);
    }
    return true;
}

bool TWSAPI::getBondContractData(int32_t) {
    // Three texts, a Double, five texts, three Booleans, five texts, a Long, a Double and two texts.
    for (int i = 0; i < 3; ++i)
        (void)codec_.readString();
    (void)codec_.readDouble();
    for (int i = 0; i < 5; ++i)
        (void)codec_.readString();
    for (int i = 0; i < 3; ++i)
        (void)codec_.readBoolean();
    for (int i = 0; i < 5; ++i)
        (void)codec_.readString();
    (void)codec_.readLong();
    (void)codec_.readDouble();
    for (int i = 0; i < 2; ++i)
        (void)codec_.readString();
    // Tested before the request is ended. Otherwise a message that comes in pieces would be
    // handled on each attempt and could end the following request as well.
    if (codec_.incomplete()) return false;
    // Bonds are not supported: the request ends here, so that it gets its one answer and the queue moves
    // on. A second bond message of the same answer finds no request and is dropped.
    if (currentContract_ && currentContract_->localContracts.empty()) processContractError("bonds not yet supported");
    return true;
}

} // namespace brokerlink
