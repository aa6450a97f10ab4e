/*
 * Turns the ticks of one recording into stored rows. The write methods fill a TickRecord and pass
 * it to write, whose encoder packs it into the row of the current minute; a completed row comes
 * back through a callback to storeRow, which hands it to the accessor that Contract made. The
 * accessor's events travel the other way, to the output and service consumers. Contract has to
 * come before rows can be stored, since it supplies both the accessor and the tick size. Closing,
 * terminating and failing meet in finishNow, after which finished_ turns later ticks away.
 */
#include "providers/infobase/InfobaseTickfileWriter.h"

#include "dataobjects/trading/TickDataAccessor.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/Variant.h"
#include "providers/infobase/InfobaseTickfileServiceProvider.h"
#include "providers/infobase/InstrumentLookup.h"
#include "spinterfaces/EventCodes.h"
#include "spinterfaces/IContractSpecifier.h"
#include "spinterfaces/ReportingErrors.h"
#include "spinterfaces/ServiceProviderBase.h"
#include "spinterfaces/ServiceProviderRoles.h"

#include <exception>
#include <utility>

namespace vaultine {

namespace {
constexpr int32_t LogValueType = 1; // the registry's log listeners
} // namespace

TickfileWriter::TickfileWriter(platform::Passkey<TickfileServiceProvider>, Settings settings)
    : s_(std::move(settings)) {}

// Runs a member's body and sends an error it raises to fail under that member's name.
template <class F> void TickfileWriter::guarded(const char* member, F&& body) {
    // Keeps the writer alive to the end of the call, because the body or the failure can reach
    // forgetMe and so remove the provider's hold on it.
    auto self = shared_from_this();
    korvanesp::reportingErrors(
        body, [&](int32_t number, const std::string& description) { fail(member, number, description); });
}

// Hands failMade the two steps that end this writer: finishNow to store and release, forgetMe to
// leave the provider's list.
void TickfileWriter::fail(const char* member, int32_t number, const std::string& description) {
    korvanesp::failMade(
        s_.serviceConsumer, number, platform::errorSource("Vaultine", "TickfileWriter", member), description, s_.handle,
        [&] { finishNow(); }, [&] { forgetMe(); });
}

// Looks up the instrument, connects a new accessor's events, then gives the encoder its tick size.
// A missing specifier or instrument raises an error inside guarded, so it ends the recording
// through fail.
void TickfileWriter::Contract(const std::shared_ptr<korvanesp::IContract>& value) {
    guarded("ITickfileWriter_Contract", [&] {
        if (value) contract_ = value->Clone();
        if (!contract_ || !contract_->Specifier())
            throw platform::Error(platform::errors::InvalidArgument, "Vaultine.TickfileWriter::Contract",
                                  "A contract must be given");
        auto instrument = findInstrumentBySpecifier(*contract_->Specifier());
        if (!instrument)
            throw platform::Error(platform::errors::InvalidArgument, "Vaultine.TickfileWriter::Contract",
                                  "The specified contract does not exist");
        // Subscriptions to an earlier accessor are dropped before it is replaced, so the list
        // holds only those of the current one.
        connections_.clear();
        accessor_ = instrument->CreateTickDataAccessor();
        // The handlers hold the writer weakly: it owns the accessor and the connections, so a
        // shared pointer here could form a ring that is never freed. Locking keeps the writer
        // alive while a handler runs.
        std::weak_ptr<TickfileWriter> weak = weak_from_this();
        connections_.push_back(accessor_->Ready.connect([weak] {
            if (auto w = weak.lock())
                w->guarded("mTickWriter_Ready", [&] {
                    // The local copy keeps the consumer alive even if one of these calls closes
                    // the writer, which resets s_.outputConsumer.
                    if (auto out = w->s_.outputConsumer) {
                        out->NotifyEvent(korvanesp::TickfileEventConnected, "Connected to data source", w->s_.handle);
                        out->Ready(true);
                        // Tested here because a consumer that closed the writer during the calls
                        // above has made it reset the accessor.
                        if (w->accessor_) out->OutputTickfileCreated(dataStoreName(w->accessor_->connectionString()));
                    }
                });
        }));
        connections_.push_back(accessor_->NotReady.connect([weak] {
            if (auto w = weak.lock())
                w->guarded("mTickWriter_NotReady", [&] {
                    if (auto out = w->s_.outputConsumer) out->Ready(false);
                });
        }));
        connections_.push_back(accessor_->ConnectFailed.connect([weak](int32_t code, const std::string& text) {
            if (auto w = weak.lock())
                w->guarded("mTickWriter_ConnectFailed", [&] {
                    // A failed connection is only an event for the consumer, with a text such as
                    // "error 5: timed out"; the writer is not finished by it.
                    if (auto out = w->s_.outputConsumer)
                        out->NotifyEvent(korvanesp::TickfileEventDataSourceCantConnect,
                                         "error " + std::to_string(code) + ": " + text, w->s_.handle);
                });
        }));
        connections_.push_back(accessor_->Error.connect([weak](int32_t code, const std::string& text) {
            if (auto w = weak.lock())
                w->guarded("mTickWriter_Error", [&] {
                    // Passed on with the accessor's own code and text rather than through fail, so
                    // this handler does not finish the writer.
                    if (auto c = w->s_.serviceConsumer) c->ServiceProviderError(code, text, w->s_.handle);
                });
        }));
        // Price distances are counted in this tick size, and the encoder refuses priced ticks
        // unless it is finite and above zero.
        encoder_.tickSize(contract_->MinimumTick());
    });
}

std::shared_ptr<korvanesp::IContract> TickfileWriter::Contract() const {
    return contract_;
}

// Until finishNow has run, the encoder may still hold an unstored minute, so a draining count of
// zero is not enough by itself.
bool TickfileWriter::recordingStored() const {
    return finished_ && drainingAccessors() == 0;
}

// A repeated close does nothing: finishNow returns at finished_, and forgetMe finds the provider
// link already emptied.
void TickfileWriter::CloseOutputFile() {
    guarded("ITickfileWriter_CloseOutputFile", [&] {
        finishNow();
        forgetMe();
    });
}

void TickfileWriter::write(const TickRecord& record) {
    // A writer that has finished (closed, terminated or failed) has nowhere to store what follows.
    if (finished_) return;
    // The encoder calls back with a completed row's start, base price and bytes; the row still
    // being filled stays in the encoder.
    encoder_.write(record, [this](platform::Date start, double base, const std::vector<uint8_t>& bytes) {
        storeRow(start, base, bytes);
    });
}

void TickfileWriter::storeRow(platform::Date periodStart, double basePrice, const std::vector<uint8_t>& bytes) {
    if (!accessor_)
        throw platform::Error(platform::errors::InvalidState, "Vaultine.TickfileWriter::storeRow",
                              "The writer has no contract");
    accessor_->WriteData(formatId(), periodStart, basePrice, bytes);
    // Counted only after WriteData returns, so a row that raised an error is not in the total.
    totalBytes_ += static_cast<int64_t>(bytes.size());
}

void TickfileWriter::finishNow() {
    if (finished_) return;
    // Set before anything else, so that a consumer closing the writer during the log call below
    // cannot start a second pass.
    finished_ = true;
    auto self = shared_from_this();
    try {
        // No later tick will push out the minute still held, so it is stored here. With no bytes
        // held, no row is written.
        if (!encoder_.bytes().empty()) {
            storeRow(encoder_.periodStart(), encoder_.basePrice(), encoder_.bytes());
            encoder_.startPeriod(encoder_.periodStart());
        }
    } catch (const std::exception&) {
        // The row could not be handed over; the failure that brought us here has been reported.
    }
    // Reached even when the last row could not be stored. The consumers are released only
    // afterwards, because this call needs one of them.
    if (auto consumer = s_.serviceConsumer)
        consumer->NotifyListeners(platform::Variant("Total data written: " + std::to_string(totalBytes_) + " bytes"),
                                  LogValueType, self);
    connections_.clear();
    accessor_.reset(); // the rows given to it are stored all the same
    s_.outputConsumer.reset();
    s_.serviceConsumer.reset();
}

// Unlike CloseOutputFile this does not call forgetMe, so the provider's list is not altered from
// here.
void TickfileWriter::finish(platform::LibraryKey) {
    finishNow();
}

void TickfileWriter::forgetMe() {
    // Once forgotten the provider no longer holds this object: drop the link so nothing reaches back.
    const auto provider = std::exchange(s_.provider, {}).lock();
    // The reference held by guarded keeps this object alive past its removal from the list.
    if (provider) provider->removeWriter(platform::libraryKey, this);
}

// Like its siblings it sets only the fields its record type has; the name given to guarded becomes
// part of the error source.
void TickfileWriter::WriteAsk(platform::Date timestamp, double price, int32_t size) {
    guarded("ITickfileWriter_WriteAsk", [&] {
        TickRecord r;
        r.type = TickRecordAsk;
        r.time = timestamp;
        r.price = price;
        r.size = size;
        write(r);
    });
}

void TickfileWriter::writeBid(platform::Date timestamp, double price, int32_t size) {
    guarded("ITickfileWriter_writeBid", [&] {
        TickRecord r;
        r.type = TickRecordBid;
        r.time = timestamp;
        r.price = price;
        r.size = size;
        write(r);
    });
}

// A close, like a high or a low, is encoded with a price but no size.
void TickfileWriter::writeClose(platform::Date timestamp, double price) {
    guarded("ITickfileWriter_writeClose", [&] {
        TickRecord r;
        r.type = TickRecordClose;
        r.time = timestamp;
        r.price = price;
        write(r);
    });
}

void TickfileWriter::writeHigh(platform::Date timestamp, double price) {
    guarded("ITickfileWriter_writeHigh", [&] {
        TickRecord r;
        r.type = TickRecordHigh;
        r.time = timestamp;
        r.price = price;
        write(r);
    });
}

void TickfileWriter::writeLow(platform::Date timestamp, double price) {
    guarded("ITickfileWriter_writeLow", [&] {
        TickRecord r;
        r.type = TickRecordLow;
        r.time = timestamp;
        r.price = price;
        write(r);
    });
}

// Values outside the encoder's ranges (position 0 to 31, operation 0 to 3, side 0 or 1) are
// refused, and through guarded that ends the recording.
void TickfileWriter::writeMarketDepthData(platform::Date timestamp, int32_t position, const std::string& marketMaker,
                                          int32_t operation, int32_t side, double price, int32_t size) {
    guarded("ITickfileWriter_writeMarketDepthData", [&] {
        TickRecord r;
        r.type = TickRecordMarketDepth;
        r.time = timestamp;
        r.price = price;
        r.size = size;
        r.position = position;
        r.operation = operation;
        r.side = side;
        r.marketMaker = marketMaker;
        write(r);
    });
}

// A reset needs only its time; the record has no body.
void TickfileWriter::writeMarketDepthReset(platform::Date timestamp) {
    guarded("ITickfileWriter_writeMarketDepthReset", [&] {
        TickRecord r;
        r.type = TickRecordMarketDepthReset;
        r.time = timestamp;
        write(r);
    });
}

// The encoder refuses a bad record before adding to the row, so ticks already held are kept.
void TickfileWriter::writeTrade(platform::Date timestamp, double price, int32_t size) {
    // Not guarded: a trade that cannot be encoded is raised to the caller, and the writer goes on.
    TickRecord r;
    r.type = TickRecordTrade;
    r.time = timestamp;
    r.price = price;
    r.size = size;
    write(r);
}

// A volume has a size and no price, so it neither sets nor uses the row's base price.
void TickfileWriter::writeVolume(platform::Date timestamp, int32_t size) {
    guarded("ITickfileWriter_writeVolume", [&] {
        TickRecord r;
        r.type = TickRecordVolume;
        r.time = timestamp;
        r.size = size;
        write(r);
    });
}

void TickfileWriter::WriteOpenInterest(platform::Date timestamp, int32_t size) {
    guarded("ITickfileWriter_WriteOpenInterest", [&] {
        TickRecord r;
        r.type = TickRecordOpenInterest;
        r.time = timestamp;
        r.size = size;
        write(r);
    });
}

} // namespace vaultine
